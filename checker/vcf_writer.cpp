/*
 * Turns bubbles, each a pair of neighbouring entries in all_starters, into VCF or BCF records
 * through htslib. The writer opens its target, derives one unique contig name per event, builds
 * the header from those names and the run's facts, then fills and writes a single reused record
 * per event. The header must be complete before the first record, because contigs, filters and
 * tags are looked up in it by name. Per-sample figures come from the central_reads and
 * read_coherent entries of the two paths. An htslib failure that is detected ends the writing with
 * false.
 */
#include "vcf_writer.h"

#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "event_figures.h"
#include "genotype_likelihoods.h"
#include "project_version.h"

namespace {

// The length test comes first so that text + n - m cannot point before the start of a text shorter
// than the tail.
bool ends_with(const char *text, const char *tail) {
  const size_t n = strlen(text), m = strlen(tail);
  return n >= m && strcmp(text + n - m, tail) == 0;
}

// The letter of a path at its central position, as a VCF allele: N for
// anything but A, C, G, T, and for a path without upper-case letters.
char central_letter(const starter *path) {
  if (path->length == 0) return 'N';
  const char c = path->sequence[path->length / 2];
  return c == 'A' || c == 'C' || c == 'G' || c == 'T' ? c : 'N';
}

// Bytes of 128 and above are refused whether char is signed (negative, so not above ' ') or
// unsigned (not below 127). The range test also keeps a zero byte from strchr, which would match
// its terminator.
bool allowed_in_contig_name(char c, bool first) {
  if (c == '*' || c == '=') return !first;
  return c > ' ' && c < 127 && !strchr(",\"'`()[]{}<>\\", c);
}

// The IDs, types and Number values must agree with the bcf_update calls of write_bubble_vcf, since
// htslib refuses a tag the header does not define. With two alleles and diploid genotypes, R means
// 2 values per sample and G means 3.
const char *const kHeaderLines[] = {
    "##FILTER=<ID=not_coherent,Description=\"The bubble is not read-coherent: a path is read-coherent with no "
    "read set\">",
    "##INFO=<ID=RANK,Number=1,Type=Float,Description=\"Rank of the bubble: phi coefficient of the read counts of "
    "its two paths over the read sets\">",
    "##INFO=<ID=CO,Number=0,Type=Flag,Description=\"The bubble is read-coherent: each path is read-coherent with "
    "at least one read set\">",
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype, the most likely from AD\">",
    "##FORMAT=<ID=AD,Number=R,Type=Integer,Description=\"Reads covering the central position of each path\">",
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Reads covering the central position of either path\">",
    "##FORMAT=<ID=RC,Number=R,Type=Integer,Description=\"Read-coherence of each path with this read set (1 "
    "coherent, 0 not)\">",
    "##FORMAT=<ID=PL,Number=G,Type=Integer,Description=\"Phred-scaled genotype likelihoods from AD with the "
    "per-read error rate, normalised so that the best is 0\">",
    "##FORMAT=<ID=GQ,Number=1,Type=Integer,Description=\"Genotype quality: the phred-scaled likelihood of the "
    "second most likely genotype against the most likely, at most 99\">",
};

// Closes the file on the early returns; the successful path releases it first and checks the close
// itself.
struct hts_file_closer {
  void operator()(htsFile *f) const { hts_close(f); }
};
struct header_destroyer {
  void operator()(bcf_hdr_t *h) const { bcf_hdr_destroy(h); }
};
struct record_destroyer {
  void operator()(bcf1_t *r) const { bcf_destroy(r); }
};

bool build_header(bcf_hdr_t *header, const std::vector<std::string> &contigs, starter **all_starters,
                  const vcf_header_facts &facts) {
  for (const char *line : kHeaderLines)
    if (bcf_hdr_append(header, line) < 0) return false;
  if (bcf_hdr_printf(header, "##verilap_error_rate=%g", facts.error_rate) < 0) return false;
  for (size_t e = 0; e < contigs.size(); e++) {
    // Entry 2 * e is the first path of event e. An empty sequence is declared with length 1, which
    // still holds its record's position 0.
    const int length = all_starters[2 * e]->length;
    if (bcf_hdr_printf(header, "##contig=<ID=%s,length=%d>", contigs[e].c_str(), length > 0 ? length : 1) < 0)
      return false;
  }
  if (bcf_hdr_printf(header, "##source=verilap %s", project_version) < 0) return false;
  std::string command = facts.command_line;
  // A header entry is one line, so a line break inside an argument would split it.
  for (char &c : command)
    if (c == '\n' || c == '\r') c = ' ';
  if (bcf_hdr_printf(header, "##verilapCommand=%s", command.c_str()) < 0) return false;
  for (const char *name : facts.sample_names)
    if (bcf_hdr_add_sample(header, name) < 0) return false;
  // Samples and header lines added by hand take effect in htslib's lookup tables only after this
  // sync.
  return bcf_hdr_sync(header) == 0;
}

}  // namespace

vcf_form vcf_form_of(const char *path) {
  if (ends_with(path, ".vcf.gz")) return vcf_form::bgzf;
  if (ends_with(path, ".bcf")) return vcf_form::bcf;
  return vcf_form::plain;
}

// Names must be distinct because records find their contig by name. Comments "a|x", "a|y" and
// "a_2" give "a", "a_2" and "a_2_2": the third is already taken, so it gets a suffix too.
std::vector<std::string> vcf_contig_names(starter **all_starters, int number_of_events) {
  std::vector<std::string> names(static_cast<size_t>(number_of_events));
  std::unordered_set<std::string> taken;
  for (int e = 0; e < number_of_events; e++) {
    const char *comment = all_starters[2 * static_cast<size_t>(e)]->comment;
    std::string name(comment, strcspn(comment, "|"));
    for (size_t i = 0; i < name.size(); i++)
      if (!allowed_in_contig_name(name[i], i == 0)) name[i] = '_';
    if (name.empty()) name = "bubble_" + std::to_string(e + 1);
    std::string unique = name;
    for (int n = 2; taken.count(unique); n++) unique = name + "_" + std::to_string(n);
    taken.insert(unique);
    names[static_cast<size_t>(e)] = std::move(unique);
  }
  return names;
}

bool write_bubble_vcf(const vcf_target &target, starter **all_starters, int number_of_events,
                      const vcf_header_facts &facts) {
  const vcf_form form = target.form;
  const char *mode = form == vcf_form::bgzf ? "wz" : form == vcf_form::bcf ? "wb" : "w";
  std::unique_ptr<htsFile, hts_file_closer> file;
  if (target.fd >= 0) {
    hFILE *stream = hdopen(target.fd, "w");
    if (!stream) {
      // Without a stream the descriptor is still ours to close; once hdopen succeeds, the stream
      // owns it.
      close(target.fd);
      return false;
    }
    file.reset(hts_hopen(stream, "-", mode));
    // A failed hts_hopen leaves the stream with the caller.
    if (!file) hclose_abruptly(stream);
  } else {
    file.reset(hts_open(target.path, mode));
  }
  if (!file) return false;
  std::unique_ptr<bcf_hdr_t, header_destroyer> header(bcf_hdr_init("w"));
  std::unique_ptr<bcf1_t, record_destroyer> record(bcf_init());
  if (!header || !record) return false;
  const std::vector<std::string> contigs = vcf_contig_names(all_starters, number_of_events);
  if (!build_header(header.get(), contigs, all_starters, facts)) return false;
  if (bcf_hdr_write(file.get(), header.get()) != 0) return false;
  // Indexing starts after the header is written and before the first record; the positive shift 14
  // selects CSI with smallest bins of 2^14 bases.
  if (form == vcf_form::bgzf && bcf_idx_init(file.get(), header.get(), 14, target.index_path) != 0) return false;

  bcf_hdr_t *h = header.get();
  bcf1_t *r = record.get();
  const int sets = static_cast<int>(facts.sample_names.size());
  const size_t n = static_cast<size_t>(sets);
  std::vector<int32_t> gt(2 * n), ad(2 * n), dp(n), rc(2 * n), pl(3 * n), gq(n), rows;
  int pass = bcf_hdr_id2int(h, BCF_DT_ID, "PASS"), not_coherent = bcf_hdr_id2int(h, BCF_DT_ID, "not_coherent");
  char alleles[4] = {'N', ',', 'N', '\0'};
  for (int e = 0; e < number_of_events; e++) {
    starter *const *paths = all_starters + 2 * static_cast<size_t>(e);
    // Empties the reused record, so a RANK or CO of the previous bubble cannot linger when this
    // one sets none.
    bcf_clear(r);
    const std::string &name = contigs[static_cast<size_t>(e)];
    r->rid = bcf_hdr_name2id(h, name.c_str());
    // htslib positions count from 0: length 5 gives 2, printed as POS 3.
    r->pos = paths[0]->length / 2;
    bcf_float_set_missing(r->qual);
    alleles[0] = central_letter(paths[0]);
    alleles[2] = central_letter(paths[1]);
    const bool coherent = event_coherent(paths, 2, sets);
    const float rank = event_rank(paths, 2, sets, rows);
    if (bcf_update_id(h, r, name.c_str()) < 0 || bcf_update_alleles_str(h, r, alleles) < 0 ||
        bcf_update_filter(h, r, coherent ? &pass : &not_coherent, 1) < 0)
      return false;
    if (!std::isnan(rank) && bcf_update_info_float(h, r, "RANK", &rank, 1) < 0) return false;
    if (coherent && bcf_update_info_flag(h, r, "CO", nullptr, 1) < 0) return false;
    for (size_t s = 0; s < n; s++) {
      const int32_t a = paths[0]->central_reads[s], b = paths[1]->central_reads[s];
      const genotype_call call = call_genotype(a, b, facts.error_rate);
      // Genotype 0 becomes 0/0, 1 becomes 0/1, 2 becomes 1/1, and a negative one ./. with both
      // alleles missing.
      gt[2 * s] = call.genotype < 0 ? bcf_gt_missing : bcf_gt_unphased(call.genotype == 2 ? 1 : 0);
      gt[2 * s + 1] = call.genotype < 0 ? bcf_gt_missing : bcf_gt_unphased(call.genotype == 0 ? 0 : 1);
      ad[2 * s] = a;
      ad[2 * s + 1] = b;
      dp[s] = a + b;
      rc[2 * s] = paths[0]->read_coherent[s] == 1;
      rc[2 * s + 1] = paths[1]->read_coherent[s] == 1;
      for (int g = 0; g < 3; g++) pl[3 * s + static_cast<size_t>(g)] = call.likelihoods[g];
      gq[s] = call.quality;
    }
    // Counts are totals over all samples; htslib divides them by the header's sample count to get
    // the values per sample.
    if (bcf_update_genotypes(h, r, gt.data(), 2 * sets) < 0 ||
        bcf_update_format_int32(h, r, "AD", ad.data(), 2 * sets) < 0 ||
        bcf_update_format_int32(h, r, "DP", dp.data(), sets) < 0 ||
        bcf_update_format_int32(h, r, "RC", rc.data(), 2 * sets) < 0 ||
        bcf_update_format_int32(h, r, "PL", pl.data(), 3 * sets) < 0 ||
        bcf_update_format_int32(h, r, "GQ", gq.data(), sets) < 0)
      return false;
    if (bcf_write(file.get(), h, r) != 0) return false;
  }
  // The index lives in the open file handle, so it is saved before the close.
  if (form == vcf_form::bgzf && bcf_idx_save(file.get()) != 0) return false;
  // Releasing avoids a second close by the deleter, and the result reveals errors from the final
  // flush.
  return hts_close(file.release()) == 0;
}
