// The merge's readers of partial files on damaged partials: a valid partial
// of each program (made once, in memory, by the shard writers) is patched as
// the fuzz input says, its checksum optionally made right again so that the
// records are read too, cut short or not, and handed to the checks and
// readers of a merge. A partial is either refused with a message or read
// into counters within the limits of its layout.
//
// Input: byte 0 selects the program (bit 0), fixes the checksum after the
// patches (bit 1) and cuts the file (bit 2: byte 1 is the number of bytes
// cut); then groups of three bytes, one patch each: a 16-bit offset
// (little-endian, modulo the length) and the byte to write there.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void release(std::vector<starter *> &records, int sets) {
  for (starter *s : records) free_starter(s, sets);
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
  for (DBG *g : all) g->alloc_coverage_quality(sets);
  return all;
}

void release(std::vector<DBG *> &all) {
  for (DBG *g : all) delete g;
  all.clear();
}

std::string valid_checker_partial() {
  std::vector<starter *> records = checker_records(kSets);
  const std::string path = scratch_dir() + "/valid_checker.part";
  write_checker_partial(path.c_str(), checker_identity(), true, records.data(), kFragments, kSets, 1, kSets);
  release(records, kSets);
  return read_back(path);
}

std::string valid_graph_partial() {
  std::vector<DBG *> all = graphs(kSets);
  for (DBG *g : all)
    for (Node_dbg *n : g->nodes) {
      for (int j = 0; j < kSets; j++)
        for (int p = 0; p < n->fragment.length; p++)
          g->counters.set_position(j, n->fragment.counters_at + static_cast<uint64_t>(p), static_cast<uint8_t>(p + j));
      for (Edge_dbg *e : n->edges) g->counters.set_edge(1, e->counter, 9);
    }
  const std::string path = scratch_dir() + "/valid_graph.part";
  write_graph_partial(path.c_str(), graph_identity(), all, {5, 0}, kSets, 1, kSets);
  release(all);
  return read_back(path);
}

std::string checker_base, graph_base;

void merge_checker(char *path) {
  bool quality = false;
  int sets = 0;
  try {
    sets = check_checker_partials(&path, 1, checker_identity(), kFragments, quality);
  } catch (const fatal_stop &) {
    return;
  }
  // The length check bounds the read sets by the file's bytes.
  if (sets < 1 || sets > 1 << 16) invariant_failed(kName, "checked partial sized a run beyond its bytes");
  std::vector<starter *> records = checker_records(sets);
  try {
    read_checker_partials(&path, 1, records.data(), kFragments);
    for (const starter *s : records)
      for (int j = 0; j < sets; j++)
        if (s->number_mapped_reads[j] < 0 || s->read_coherent[j] > 1) invariant_failed(kName, "record out of range");
  } catch (const fatal_stop &) {
  }
  release(records, sets);
}

void merge_graph(char *path) {
  std::vector<DBG *> all = graphs(0);
  int sets = 0;
  try {
    sets = check_graph_partials(&path, 1, graph_identity(), all);
  } catch (const fatal_stop &) {
    release(all);
    return;
  }
  if (sets < 1 || sets > 1 << 16) invariant_failed(kName, "checked partial sized a run beyond its bytes");
  for (DBG *g : all) g->alloc_coverage_quality(sets);
  try {
    const std::vector<long> mapped = read_graph_partials(&path, 1, all);
    if (mapped.size() != all.size() || mapped[0] < 0) invariant_failed(kName, "mapped reads");
  } catch (const fatal_stop &) {
  }
  release(all);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  checker_base = valid_checker_partial();
  graph_base = valid_graph_partial();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const bool graph = data[0] & 1;
  std::string bytes = graph ? graph_base : checker_base;
  for (size_t i = 2; i + 3 <= size; i += 3) {
    const size_t at = (data[i] | static_cast<size_t>(data[i + 1]) << 8) % bytes.size();
    bytes[at] = static_cast<char>(data[i + 2]);
  }
  if (data[0] & 2) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
    for (int b = 0; b < 4; b++) bytes[bytes.size() - 4 + b] = static_cast<char>(crc >> (8 * b));
  }
  if (data[0] & 4) bytes.resize(bytes.size() - data[1] % bytes.size());
  std::string path = write_scratch_file("p.part", reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  if (graph)
    merge_graph(&path[0]);
  else
    merge_checker(&path[0]);
  return 0;
}
