// Partial results of the graph mapper: the coverage counters that a run over
// some read sets (a shard) of a larger run raised on every graph, and their
// merge into the counters of the whole run. A shard maps its reads and stops
// before any editing, so its counters describe the graphs as loaded.
//
// Layout, little-endian, after the common frame of partial_file.h (magic
// "VLGPART" and a NUL, layout version 1; the input file is the graph file):
//
//   offset  size  field
//       68     4  seed length k (i32)
//       72     4  min_coverage, -c (i32)
//       76     4  max_substitutions, -d (i32)
//       80     1  mode: 0 coverage (-t c), 1 modify (-t m)
//       81     1  1 with -M (multi-graph input), else 0
//       82     1  counters: 0 8-bit, 1 16-bit (--wide-counters)
//       83     1  zero
//       84     4  number of graphs G (u32)
//       88  32·G  per graph, in load order: u32 nodes, u32 zero, u64 node positions
//                 (the sum of the node lengths), u64 edges, i64 reads the shard
//                 mapped on it with a unique best match
//        …  S·R   one record per read set of the shard, R bytes each: for every
//                 graph in order, the node counters (node by node, position by
//                 position), then the edge counters (node by node, each node's
//                 edges in order), each of the counter width (u16 when 2); R is
//                 the width times the sum over the graphs of positions + edges
//    end-4     4  CRC-32 (frame)
#pragma once

#include <cstdint>
#include <vector>

#include "DeBruijnGraph.h"
#include "partial_file.h"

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

// Writes the counters of the shard's `sets` read sets (rows 0 .. sets - 1),
// the first of which is read set `first_set` (from 1) of a run of
// `sets_in_run` read sets; mapped[g] is the number of reads mapped on graph g.
void write_graph_partial(const char *path, const graph_run &run, const std::vector<DBG *> &graphs,
                         const std::vector<long> &mapped, int sets, uint32_t first_set, uint32_t sets_in_run);

// Checks the heads of the partials, in the order given, against the run, the
// loaded graphs and each other; ends the run with a message naming the first
// that does not belong. Returns the number of read sets of the whole run.
int check_graph_partials(char **paths, int count, const graph_run &run, const std::vector<DBG *> &graphs);

// Reads the counters of the partials (checked above) into the graphs, whose
// counters are allocated for the whole run; returns the reads mapped on each
// graph over all partials. A truncated or corrupt partial ends the run with a
// message naming it.
std::vector<long> read_graph_partials(char **paths, int count, const std::vector<DBG *> &graphs);
