// End to end run of verilap in memory: the fuzz input gives the sequences to
// check (single sequences, bubble couples with lower-case flanks, or
// inversion quadruplets) and one read set (pieces of the sequences with a
// substitution, FASTA or FASTQ); the file to check is counted and indexed,
// the reads are mapped and the results written. Every counter must stay
// within what the reads can give and every event must be written once.
//
// Input: byte 0 and byte 1 hold the settings; then the sequence letters (one
// byte each, 0xFE starts the next sequence) up to a 0xFF byte; then groups of
// four bytes, one read each: start, length, substitution, quality.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "nucleotide.h"
#include "read_coherence.h"
#include "result_writer.h"
#include "run_settings.h"
#include "seed_index.h"
#include "file_to_check.h"
#include "starter_index.h"

namespace {

std::string reverse_complement(const std::string &s) {
  std::string r(s.rbegin(), s.rend());
  for (char &c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return r;
}

struct memory_stream {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  ~memory_stream() {
    if (f) fclose(f);
    free(text);
  }
  size_t lines() {
    fflush(f);
    size_t n = 0;
    for (size_t i = 0; i < size; i++) n += text[i] == '\n';
    return n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const int mode = data[0] % 3;  // single sequences, bubbles, inversions
  const int per_event = mode == 0 ? 1 : mode == 1 ? 2 : 4;
  const bool bubbles = mode == 1;
  const bool fastq = data[0] & 4;
  const bool standard_fasta = data[0] & 8;
  const int k = (data[0] & 16) ? 7 : 5;
  const int max_substitutions = data[1] % 3;
  const int min_coverage = 1 + (data[1] >> 2) % 3;
  const int index_stride = 1 + (data[1] >> 4) % 3;
  const bool with_align_file = data[1] & 64;

  // Sequences to check; in bubble mode only upper-case letters are mapped on.
  std::vector<std::string> sequences(1);
  size_t i = 2;
  for (; i < size && data[i] != 0xFF && sequences.size() <= 16; i++) {
    if (data[i] == 0xFE) {
      sequences.emplace_back();
      continue;
    }
    if (sequences.back().size() >= 120) continue;
    const int v = data[i] & 0x7f;
    char c = "ACGTN"[v < 120 ? v & 3 : 4];
    if (bubbles && (data[i] & 0x80)) c = static_cast<char>(c - 'A' + 'a');
    sequences.back() += c;
  }
  std::string check_text, mapped;
  int records = 0;
  for (std::string &s : sequences) {
    bool upper = false;
    for (char c : s) upper |= c >= 'A' && c <= 'Z';
    if (!upper) s += 'A';
    check_text += ">s" + std::to_string(records++) + " e\n" + s + "\n";
    for (char c : s)
      if (c >= 'A' && c <= 'Z') mapped += c;
  }
  const int events = records / per_event;
  if (events == 0) return 0;

  std::string reads_text;
  long long reads = 0;
  for (i++; i + 4 <= size && reads < 64; i += 4, reads++) {
    const size_t start = data[i] % mapped.size();
    std::string read = mapped.substr(start, 1 + data[i + 1] % 40);
    if (data[i + 2] & 1) read[(data[i + 2] >> 1) % read.size()] = "ACGTN"[(data[i + 2] >> 4) % 5];
    if (data[i + 3] & 128) read = reverse_complement(read);
    const std::string name = "r" + std::to_string(reads);
    if (fastq)
      reads_text += "@" + name + "\n" + read + "\n+\n" + std::string(read.size(), static_cast<char>('!' + data[i + 3] % 64)) + "\n";
    else
      reads_text += ">" + name + "\n" + read + "\n";
  }
  const std::string check_path = write_scratch_file(
      "check.fa", reinterpret_cast<const uint8_t *>(check_text.data()), check_text.size());
  const std::string reads_path = write_scratch_file(
      fastq ? "reads.fq" : "reads.fa", reinterpret_cast<const uint8_t *>(reads_text.data()), reads_text.size());

  std::string reads_name = reads_path;
  char *read_files[] = {&reads_name[0]};
  run_options options;
  options.k = k;
  options.read_files = read_files;
  options.read_sets = 1;
  options.quality = fastq;
  options.min_coverage = min_coverage;
  options.max_substitutions = max_substitutions;
  options.index_stride = index_stride;
  options.sequences_per_event = per_event;
  options.central_position_mode = bubbles;
  file_to_check file(check_path.c_str());
  if (!file.open()) abort();
  try {
    const int number_of_starters = file.read(bubbles);
    check(number_of_starters == records, "records counted");
    starter_index index(k);
    starter **all_starters = index_starters_from_input_file(file, options, events, index);
    memory_stream align;
    const read_set_tally tally = read_coherence(index, options, all_starters, 0, with_align_file ? align.f : nullptr);

    const int fragments = events * per_event;
    long long mapped_total = 0;
    for (int f = 0; f < fragments; f++) {
      const starter *s = all_starters[f];
      check(s->read_coherent[0] <= 1, "coherence flag");
      check(s->number_mapped_reads[0] >= 0 && s->number_mapped_reads[0] <= 2 * reads, "reads mapped on a fragment");
      mapped_total += s->number_mapped_reads[0];
      check(s->central_reads[0] >= 0 && s->central_reads[0] <= s->number_mapped_reads[0], "central count");
      for (int p = 0; p < s->length; p++)
        check(s->read_coherent_positions[0][p] <= 2 * reads, "position coverage above the reads");
      if (s->length <= k) check(s->read_coherent[0] == 1, "a fragment no longer than k is coherent");
    }
    check(tally.reads_read <= reads && tally.reads_accepted >= 0 && tally.reads_accepted <= tally.reads_read,
          "read tally");
    check((tally.reads_accepted > 0) == (mapped_total > 0), "accepted reads and mappings");
    if (with_align_file) check(align.lines() == static_cast<size_t>(mapped_total), "one mapping line per mapping");

    memory_stream coherent_out, uncoherent_out;
    if (fastq) settle_quality_figures(all_starters, fragments, 1, per_event == 2, k);
    const record_form form{fastq, standard_fasta};
    if (per_event == 2)
      print_results_2_paths_per_event(coherent_out.f, uncoherent_out.f, all_starters, 1, events, form);
    else if (per_event == 4)
      print_results_invs(coherent_out.f, uncoherent_out.f, all_starters, 1, events, form);
    else
      print_generic_results(coherent_out.f, uncoherent_out.f, all_starters, 1, events, form);
    const size_t per_record = standard_fasta ? 2 * static_cast<size_t>(per_event) : 1;
    check(coherent_out.lines() + uncoherent_out.lines() == static_cast<size_t>(events) * per_record,
          "every event written once");
    free_starters(all_starters, fragments);
  } catch (const fatal_stop &) {
    check(false, "fatal stop on well-formed input");
  }
  return 0;
}
