// Settings of one checker run: set by main from the command line, then only
// read, passed by const reference to whatever needs them.
#pragma once

struct run_options {
  const char *file_to_check = nullptr;
  char **read_files = nullptr;      // read set s is read_files[s]
  int read_sets = 0;                // read files given
  int k = 25;                       // -k: seed length
  int min_coverage = 2;             // -c
  int max_substitutions = 1;        // -d
  int index_stride = 1;             // -i
  int sequences_per_event = 1;      // 2 with -n, 4 with -I
  bool central_position_mode = false;  // -n: no substitution on a bubble's central position
  bool bubbles = false;             // -n
  bool inversions = false;          // -I
  bool quality = false;             // every read-file name marks FASTQ: qualities are used
  bool silent = false;              // -s
  bool verbose = false;             // -v; nothing reads it
  bool standard_fasta = false;      // -f: FASTA-shaped results
  int max_threads = 1;              // -t: mapping threads
  int first_set_shift = 0;          // a shard's read set s is read set s + 1 + this of the whole run
  double error_rate = 0.01;         // --error-rate: per-read error of the genotype likelihoods (--vcf)
};
