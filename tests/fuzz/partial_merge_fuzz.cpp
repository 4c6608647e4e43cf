// The merge's readers of partial files on damaged partials: the two valid
// shard partials of each program (read set 1 and read set 2 of a run of two,
// made once, in memory, by the shard writers) are merged, the first patched
// as the fuzz input says, its checksum optionally made right again so that
// the records are read too, cut short or not, and optionally written over in
// place, between the merge's check of the partials and the reading of their
// records, by the same patches summed right. A partial is either refused
// with a message or read into counters within the limits of its layout.
//
// Input: byte 0 selects the program (bit 0), fixes the checksum after the
// patches (bit 1), cuts the file (bit 2: byte 1 is the number of bytes cut)
// and writes the file over after the check (bit 3); then groups of three
// bytes, one patch each: a 16-bit offset (little-endian, modulo the length)
// and the byte to write there.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "PartialCoverage.h"
#include "fuzz_util.h"
#include "nucleotide.h"
#include "partial_results.h"
#include "run_settings.h"
#include "starter_index.h"

namespace {

const char *const kName = "partial_merge_fuzz";
constexpr int kFragments = 3, kSets = 2;

std::string read_back(const std::string &path) {
  std::string bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) abort();
  for (int c; (c = fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  fclose(f);
  return bytes;
}

checker_run checker_identity() {
  checker_run run;
  run.program_version = "fuzz version";
  run.file_to_check = "check.fa";
  run.file_to_check_id.size = 1234;
  run.file_to_check_id.crc = 0xabcdef;
  run.settings.k = 11;
  return run;
}

graph_run graph_identity() {
  graph_run run;
  run.program_version = "fuzz version";
  run.graph_file.size = 99;
  run.graph_file.crc = 7;
  run.k = 5;
  run.multi = true;
  return run;
}

// Records for `sets` read sets, with counts and flags of their own.
std::vector<starter *> checker_records(int sets) {
  static const char *const sequences[kFragments] = {"ACGTACGTACGT", "GGGTTTAAACC", "ACGT"};
  std::vector<starter *> records;
  for (int f = 0; f < kFragments; f++) {
    starter *s = static_cast<starter *>(calloc(1, sizeof(starter)));
    s->sequence = strdup(sequences[f]);
    s->comment = strdup("c");
    s->length = static_cast<int>(strlen(s->sequence));
    allocate_read_set_results(s, sets, false);
    for (int j = 0; j < sets; j++) {
      s->number_mapped_reads[j] = 3 * f + j;
      s->quality_figures[j] = 40 + f;
      s->read_coherent[j] = (f + j) & 1;
    }
    records.push_back(s);
  }
  return records;
}

void release(std::vector<starter *> &records) {
  for (starter *s : records) free_starter(s);
  records.clear();
}

// Two graphs: a node pair joined by an edge and its reverse, and a lone node.
std::vector<DBG *> graphs(int sets) {
  DBG *a = new DBG(), *b = new DBG();
  a->nodes.push_back(new Node_dbg("ACGTAC", 1));
  a->nodes.push_back(new Node_dbg("GTACGG", 2));
  a->nodes[0]->add_child(a->nodes[1], FF);
  a->nodes[1]->add_child(a->nodes[0], RR);
  b->nodes.push_back(new Node_dbg("TTTTTTT", 3));
  std::vector<DBG *> all{a, b};
  for (DBG *g : all) g->alloc_coverage(sets);
  return all;
}

void release(std::vector<DBG *> &all) {
  for (DBG *g : all) delete g;
  all.clear();
}

std::string valid_checker_partial(uint32_t first_set) {
  std::vector<starter *> records = checker_records(1);
  const std::string path = scratch_dir() + "/valid_checker.part";
  const read_set_label label{"reads.fq", "set " + std::to_string(first_set)};
  const read_set_tally tally{12, 7};
  write_checker_partial(path.c_str(), checker_identity(), true, records.data(), kFragments,
                        partial_range{first_set, 1, kSets}, &label, first_set == 1, &tally);
  release(records);
  return read_back(path);
}

std::string valid_graph_partial(uint32_t first_set) {
  std::vector<DBG *> all = graphs(1);
  for (DBG *g : all)
    for (Node_dbg *n : g->nodes) {
      for (int p = 0; p < n->fragment.length; p++)
        g->counters.set_position(0, n->fragment.counters_at + static_cast<uint64_t>(p), static_cast<uint8_t>(p + first_set));
      for (Edge_dbg *e : n->edges) g->counters.set_edge(0, e->counter, static_cast<uint8_t>(9 * first_set));
    }
  const std::string path = scratch_dir() + "/valid_graph.part";
  const graph_read_sets read_sets{{{"reads.fa", "set " + std::to_string(first_set)}}, {9}, {5, 0}};
  write_graph_partial(path.c_str(), graph_identity(), all, {5, 0}, partial_range{first_set, 1, kSets}, read_sets,
                      first_set == 1);
  release(all);
  return read_back(path);
}

std::string checker_base, checker_second, graph_base, graph_second;

// The run a checked merge sizes is bounded by the bytes of its files.
void check_sets(int sets) {
  if (sets < 1 || sets > 1 << 16) invariant_failed(kName, "checked partials sized a run beyond their bytes");
}

void merge_checker(char **paths, const std::function<void()> &meanwhile) {
  bool quality = false;
  int sets = 0;
  std::vector<starter *> records;
  try {
    checker_read_sets read_sets;
    partial_merge merged = check_checker_partials(paths, 2, checker_identity(), kFragments, quality, read_sets);
    sets = merged.sets_in_run();
    check_sets(sets);
    if (read_sets.labels.size() != static_cast<size_t>(sets) || read_sets.tallies.size() != read_sets.labels.size())
      invariant_failed(kName, "read sets of the partials");
    for (const read_set_tally &t : read_sets.tallies)
      if (t.reads_accepted < 0 || t.reads_accepted > t.reads_read) invariant_failed(kName, "read counts");
    records = checker_records(sets);
    meanwhile();
    read_checker_partials(merged, records.data(), kFragments);
    for (const starter *s : records)
      for (int j = 0; j < sets; j++)
        if (s->number_mapped_reads[j] < 0 || s->read_coherent[j] > 1 || s->central_reads[j] < 0 ||
            s->central_reads[j] > s->number_mapped_reads[j])
          invariant_failed(kName, "record out of range");
  } catch (const fatal_stop &) {
  }
  release(records);
}

void merge_graph(char **paths, const std::function<void()> &meanwhile) {
  std::vector<DBG *> all = graphs(0);
  try {
    std::vector<long> mapped;
    graph_read_sets read_sets;
    partial_merge merged = check_graph_partials(paths, 2, graph_identity(), all, mapped, read_sets);
    check_sets(merged.sets_in_run());
    const size_t sets = static_cast<size_t>(merged.sets_in_run());
    if (read_sets.labels.size() != sets || read_sets.reads_tested.size() != sets ||
        read_sets.reads_mapped.size() != sets * all.size())
      invariant_failed(kName, "read sets of the partials");
    if (mapped.size() != all.size() || mapped[0] < 0 || mapped[1] < 0) invariant_failed(kName, "mapped reads");
    for (DBG *g : all) g->alloc_coverage(merged.sets_in_run());
    meanwhile();
    read_graph_partials(merged, all);
  } catch (const fatal_stop &) {
  }
  release(all);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  checker_base = valid_checker_partial(1);
  checker_second = valid_checker_partial(2);
  graph_base = valid_graph_partial(1);
  graph_second = valid_graph_partial(2);
  return 0;
}

namespace {

std::string summed_right(std::string bytes) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
  for (int b = 0; b < 4; b++) bytes[bytes.size() - 4 + b] = static_cast<char>(crc >> (8 * b));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const bool graph = data[0] & 1;
  std::string bytes = graph ? graph_base : checker_base;
  for (size_t i = 2; i + 3 <= size; i += 3) {
    const size_t at = (data[i] | static_cast<size_t>(data[i + 1]) << 8) % bytes.size();
    bytes[at] = static_cast<char>(data[i + 2]);
  }
  const std::string later = summed_right(bytes);
  if (data[0] & 2) bytes = summed_right(bytes);
  if (data[0] & 4) bytes.resize(bytes.size() - data[1] % bytes.size());
  std::string first = write_scratch_file("p1.part", reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  const std::string &second_bytes = graph ? graph_second : checker_second;
  std::string second =
      write_scratch_file("p2.part", reinterpret_cast<const uint8_t *>(second_bytes.data()), second_bytes.size());
  char *paths[] = {&first[0], &second[0]};
  // Written over in place: the same file, open in the merge, changes.
  const std::function<void()> meanwhile = [&] {
    if (data[0] & 8) write_scratch_file("p1.part", reinterpret_cast<const uint8_t *>(later.data()), later.size());
  };
  if (graph)
    merge_graph(paths, meanwhile);
  else
    merge_checker(paths, meanwhile);
  return 0;
}
