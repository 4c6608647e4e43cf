#include "GraphIndex.h"

#include <cstdlib>

#include "DeBruijnGraph.h"

GraphIndex::GraphIndex(const std::vector<DBG *> &graphs, int k)
    : graph_count(static_cast<int>(graphs.size())),
      k(k),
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
  // Every seed owns one block of the seed table; a graph has one distinct
  // seed per block in which it occurs.
  std::vector<uint64_t> last_block(graph_count, 0);
  uint64_t block = 0;
  for (const HashEntry *e = HashFirstBucket(seeds_count); e; e = HashNextBucket(seeds_count)) {
    block++;
    const couple *c = seed_table + seed_info_offset(e->value);
    for (const couple *end = c + seed_info_count(e->value); c < end; c++) {
      const int g = node_graph[c->seq];
      figures[g].windows++;
      if (last_block[g] != block) {
        last_block[g] = block;
        figures[g].distinct++;
      }
    }
  }
  return figures;
}
