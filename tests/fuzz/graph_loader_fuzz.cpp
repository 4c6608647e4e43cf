// Loads any bytes as a single-graph file or, when the first byte is odd, as a
// multi-graph file, then checks the graphs and writes them back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "Loader.h"
#include "fuzz_util.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

const char *const kName = "graph_loader_fuzz";

// What the loader guarantees whatever the file: every edge leads to a node
// of the same graph, every node owns its own sequence.
void check_graph(const DBG *g) {
  for (const Node_dbg *x : g->nodes) {
    if (!x || !x->fragment.sequence) invariant_failed(kName, "node without sequence");
    if (static_cast<int>(strlen(x->fragment.sequence)) != x->fragment.length)
      invariant_failed(kName, "sequence length out of step");
    for (const Edge_dbg *e : x->edges) {
      if (e->label > RF) invariant_failed(kName, "edge label");
      bool found = false;
      for (const Node_dbg *y : g->nodes) found |= y == e->target_node;
      if (!found) invariant_failed(kName, "edge to a node out of the graph");
    }
  }
}

// Writing into memory exercises the writer on whatever was loaded.
void write_back(const std::vector<char> &input, bool multi, const std::vector<DBG *> &graphs) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  if (!out) abort();
  try {
    if (multi) {
      DBG::output_graphs(input, out, 1, true, graphs, 1);
    } else {
      int edge_counter = 0;
      graphs[0]->output_graph(out, 1, edge_counter, true, true, 1);
    }
  } catch (const fatal_stop &) {
  }
  fclose(out);
  free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool multi = data[0] & 1;
  const std::string path = write_scratch_file("graph.json", data + 1, size - 1);
  std::vector<DBG *> graphs;
  graph_file_bytes bytes;
  bytes.keep_text = multi;
  try {
    if (multi)
      graphs = load_fanbrook_json(path.c_str(), &bytes);
    else
      graphs.push_back(load_json(path.c_str(), &bytes));
  } catch (const fatal_stop &) {
    return 0;
  }
  for (DBG *g : graphs) {
    check_graph(g);
    g->alloc_coverage(1);
  }
  if (!graphs.empty()) write_back(bytes.text, multi, graphs);
  for (DBG *g : graphs) delete g;
  return 0;
}
