// --tsv: the per-read-set coverage of every node as one tab-separated table
// in long form, for R or pandas: a header line, then one row per graph, node
// and read set, graphs in load order, nodes in graph order.
//
//   graph  node  length  read_set  read_set_name  average_coverage  positions_covered  reads_on_edges
//
// graph from 0 (as the progress text and --summary number them); node the id
// as written in the output graph ("n12"); read_set from 1; average_coverage
// as the graph JSON writes it (two decimals); positions_covered the positions
// at least one read of the set covers; reads_on_edges the sum of the counters
// of the node's outgoing edges. A node merged with its neighbour in modify
// mode no longer has per-position counters: its two coverage fields are empty.
#pragma once

#include <cstdio>
#include <vector>

class DBG;

void write_node_table(FILE *out, const std::vector<DBG *> &graphs, int read_sets, const char *const *read_set_names);
