#include "GraphIndex.h"

#include <cstdlib>

#include "DeBruijnGraph.h"
#include "nucleotide.h"

GraphIndex::GraphIndex(const std::vector<DBG *> &graphs)
    : graph_count(static_cast<int>(graphs.size())),
      seed_table(nullptr),
      total_seeds(0),
      seeds_count(hash_create_binarykey(100000)) {
  for (size_t g = 0; g < graphs.size(); g++) {
    nodes.insert(nodes.end(), graphs[g]->nodes.begin(), graphs[g]->nodes.end());
    node_graph.resize(nodes.size(), static_cast<int>(g));
  }
}

GraphIndex::~GraphIndex() {
  free(seed_table);
  FreeHashTable(seeds_count);
  filter.release();
}

std::vector<GraphIndex::graph_seeds> GraphIndex::seeds_per_graph() const {
  std::vector<graph_seeds> figures(graph_count);
  // Every seed owns one block of the seed table, so a block ends where the
  // code of the window changes; a graph has one distinct seed per block in
  // which it occurs.
  std::vector<uint64_t> last_block(graph_count, 0);
  uint64_t block = 0, previous = 0;
  for (uint64_t i = 0; i < total_seeds; i++) {
    const couple &c = seed_table[i];
    const uint64_t code = codeSeed_uint64_t(nodes[c.seq]->fragment.sequence + c.pos);
    if (i == 0 || code != previous) block++;
    previous = code;
    const int g = node_graph[c.seq];
    figures[g].windows++;
    if (last_block[g] != block) {
      last_block[g] = block;
      figures[g].distinct++;
    }
  }
  return figures;
}
