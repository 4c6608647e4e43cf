// Partial results of the graph mapper: the coverage counters that a run over
// some read sets (a shard) of a larger run raised on every graph, and their
// merge into the counters of the whole run. A shard maps its reads and stops
// before any editing, so its counters describe the graphs as loaded.
//
// Layout, little-endian, in the frame of partial_file.h (magic "VLGPART" and a
// NUL, layout version 4; the input file is the graph file; the settings: seed
// length k, min_coverage -c, max_substitutions -d, mode 0 coverage (-t c) or
// 1 modify (-t m), 1 with -M (multi-graph input) else 0, counters 0 8-bit or
// 1 16-bit (--wide-counters)), after the settings:
//
//   size  field
//      4  number of graphs G (u32)
//   32·G  per graph, in load order: u32 nodes, u32 zero, u64 node positions
//         (the sum of the node lengths), u64 edges, i64 reads the shard
//         mapped on it with a unique best match
//      …  the read files of the shard's S read sets (write_read_set_names)
//      …  per read set: the name --names gave it (a text, empty without),
//         i64 reads tested, then per graph i64 reads with a unique best
//         placement on it (what --summary counts)
//    S·R  one record per read set of the shard, R bytes each: for every
//         graph in order, the node counters (node by node, position by
//         position), then the edge counters (node by node, each node's
//         edges in order), each a byte, or a u16 with 16-bit counters; R is
//         the counter width times the sum over the graphs of positions + edges
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "partial_file.h"
#include "read_set_names.h"

// What ties a partial to its run.
struct graph_run {
  const char *program_version;
  file_identity graph_file;
  int k = 25;
  int min_coverage = 2;
  int max_substitutions = 1;
  bool modify = false;
  bool multi = false;
  bool wide = false;  // 16-bit counters
};

// What the partials tell of each read set of the whole run: its read file
// and the name it was given (empty without), the reads tested and, per graph
// g, those with a unique best placement on it (reads_mapped[g * sets + j]).
struct graph_read_sets {
  std::vector<read_set_label> labels;
  std::vector<long long> reads_tested;
  std::vector<long long> reads_mapped;
};

// Writes the counters of the shard's range.sets read sets (rows 0 ..
// range.sets - 1); mapped[g] is the number of reads mapped on graph g;
// `read_sets` the labels, with the names given by --names (`given_names`,
// else empty ones), and the read counts of the shard's read sets.
void write_graph_partial(const char *path, const graph_run &run, const std::vector<DBG *> &graphs,
                         const std::vector<long> &mapped, const partial_range &range,
                         const graph_read_sets &read_sets, bool given_names);

// Opens the partials once each, in the order given, and checks their heads
// against the run, the loaded graphs and each other; ends the run with a
// message naming the first that does not belong (or whose count of mapped
// reads takes a graph's total beyond a count). mapped[g] becomes the number
// of reads mapped on graph g over all partials, `read_sets` what the partials
// tell of the whole run's read sets.
partial_merge check_graph_partials(char **paths, int count, const graph_run &run, const std::vector<DBG *> &graphs,
                                   std::vector<long> &mapped, graph_read_sets &read_sets);

// Reads the counters of the partials (checked above, from the same open
// files) into the graphs, whose counters are allocated for
// partials.sets_in_run() read sets. A partial that changed meanwhile ends the
// run with a message naming it.
void read_graph_partials(partial_merge &partials, const std::vector<DBG *> &graphs);
