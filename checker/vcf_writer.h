// SNP bubbles as VCF 4.2, written with htslib: one record per bubble, in
// input order, on a contig of its own named after the bubble.
//
//   CHROM, ID  the bubble's name (vcf_contig_names); one ##contig line per
//              bubble, its length that of path 1's upper-case sequence L
//   POS        L / 2 + 1, the central position; REF, ALT the letters of
//              path 1 and path 2 there
//   QUAL .     FILTER PASS when the bubble is read-coherent, else not_coherent
//   INFO       RANK (absent when not a number), CO (flag: read-coherent)
//   FORMAT     per read set, in read-set order: GT:AD:DP:RC:PL:GQ, AD the
//              central reads of each path, RC the read-coherence of each path,
//              PL, GQ and GT from AD (genotype_likelihoods.h)
//
// The form follows the file name: ".vcf.gz" BGZF with a CSI index beside it
// (name + ".csi"), ".bcf" BCF, anything else plain VCF; "-" is standard output.
#pragma once

#include <string>
#include <vector>

#include "starter.h"

enum class vcf_form { plain, bgzf, bcf };
vcf_form vcf_form_of(const char *path);

// What the header says of the run besides the records.
struct vcf_header_facts {
  std::string command_line;
  double error_rate = 0.01;
  std::vector<const char *> sample_names;  // one per read set, distinct
};

// The CHROM of each bubble: path 1's comment up to its first '|', characters
// a contig name cannot hold (blanks, commas, quotes, brackets, a leading '*'
// or '=') replaced by '_', an empty name "bubble_<event number>", and a name
// met before followed by "_2", "_3", ... until it is new.
std::vector<std::string> vcf_contig_names(starter **all_starters, int number_of_events);

// Where the VCF goes: a file by name (with its index for the BGZF form), or
// an open descriptor, which the writer closes.
struct vcf_target {
  vcf_form form = vcf_form::plain;
  const char *path = nullptr;
  const char *index_path = nullptr;
  int fd = -1;
};

// Writes the VCF of the bubbles (all_starters: two paths per event). False
// when htslib fails; the caller names the file.
bool write_bubble_vcf(const vcf_target &target, starter **all_starters, int number_of_events,
                      const vcf_header_facts &facts);
