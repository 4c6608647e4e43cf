// Reads any bytes with the readers of verilap_gfa: the first byte picks a GFA
// file (k from its first link, or k = 5) or a graph JSON. What is read must be
// a well-formed graph; a GFA graph is also written as graph JSON and read
// back, and must come back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "bridge_graph.h"
#include "fuzz_util.h"
#include "gfa_reader.h"
#include "graph_writers.h"
#include "json_graph_reader.h"

namespace {

void check_graph(const bridge_graph &g) {
  const size_t n = g.node_count();
  // Node i owns the letters from sequence_start[i] up to sequence_start[i + 1], so two nodes of 3
  // and 2 letters give 0, 3, 5. The size test comes first and keeps back() off an empty vector.
  check(g.sequence_start.size() == n + 1 && g.sequence_start.back() == g.letters.size(), "sequence bounds");
  for (size_t i = 0; i < n; i++) check(g.sequence_start[i] <= g.sequence_start[i + 1], "sequence order");
  for (unsigned char c : g.letters) check(sequence_letter(c), "not a letter in a sequence");
  for (const bridge_edge &e : g.edges) check(e.source < n && e.target < n && e.label <= RF, "edge out of the graph");
  // Coverage is expected only when there are read sets, with one value per node or edge and set: 3
  // nodes and 2 sets make 6 node values.
  if (g.read_sets) {
    check(g.node_coverage.size() == n * static_cast<size_t>(g.read_sets), "node coverage size");
    check(g.edge_coverage.size() == g.edges.size() * static_cast<size_t>(g.read_sets), "edge coverage size");
  }
  edge_pair_set pairs(g.edges.size());
  for (const bridge_edge &e : g.edges) check(pairs.insert(e), "an edge pair kept twice");
}

std::string written(const bridge_graph &g, bool gfa, int k) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  if (!out) abort();
  if (gfa)
    write_gfa(out, g, k, coverage_choice());
  else
    write_graph_json(out, g);
  // Closing flushes the stream and settles text and size, so the copy must come after it; the
  // memory then belongs to this function and is freed once copied.
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const std::string path = write_scratch_file(mode == 2 ? "graph.json" : "graph.gfa", data + 1, size - 1);
  bridge_graph g;
  std::deque<std::string> names;
  // Any bytes may be refused here, so a fatal stop just ends this input.
  try {
    if (mode == 2) {
      read_graph_json(path.c_str(), g);
    } else {
      // A k of 0 asks the reader to take k from the first link; mode 1 imposes 5.
      read_gfa(path.c_str(), mode == 0 ? 0 : 5, g, names);
      check(names.size() == g.node_count(), "one name per segment");
    }
  } catch (const fatal_stop &) {
    return 0;
  }
  check_graph(g);
  if (mode == 2) {
    // A JSON graph is written as GFA only if it has edges, carries no coverage and all its edges
    // fit one overlap. That overlap is k - 1, so 4 gives k = 5. The text is dropped: the call only
    // exercises the writer, and a fatal stop in it would escape as a crash.
    if (g.read_sets == 0 && !g.edges.empty()) {
      const uint64_t overlap = shared_overlap(g);
      if (overlap > 0 && first_edge_not_overlapping(g, overlap) == g.edges.size())
        written(g, true, static_cast<int>(overlap + 1));
    }
    return 0;
  }
  const std::string json = written(g, false, 0);
  const std::string again = write_scratch_file("again.json", reinterpret_cast<const uint8_t *>(json.data()), json.size());
  bridge_graph back;
  // Unlike the first reading, a fatal stop here is a failure, because the text comes from our own
  // writer and a graph that passed check_graph.
  try {
    read_graph_json(again.c_str(), back);
  } catch (const fatal_stop &) {
    check(false, "the graph JSON written from a GFA graph does not read back");
  }
  // Equal ids, letters and bounds together mean the same nodes in the same order; edges are
  // compared by number.
  check(back.ids == g.ids && back.letters == g.letters && back.sequence_start == g.sequence_start,
        "nodes differ after the round trip");
  check(back.edges.size() == g.edges.size(), "edge count differs after the round trip");
  return 0;
}
