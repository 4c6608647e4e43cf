// Writers of a bridge_graph: the single-graph JSON that verilap_graph reads,
// the segment-name table, and GFA 1.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "bridge_graph.h"

// Nodes with integer "id" and "sequence", then every edge pair as its two
// edges (an edge that is its own reverse, a FR or RF loop, once), ordered by
// source node, target node and label.
void write_graph_json(FILE *out, const bridge_graph &graph);

// One line "name\tid\n" per segment, in node order.
void write_segment_names(FILE *out, const std::deque<std::string> &names, const bridge_graph &graph);

// How node depth (DP) and edge counts (RC) are taken from the coverage.
struct coverage_choice {
  int read_set = 1;  // from 1
  bool sum = false;  // sum over all read sets instead
};

// Read sets that get a tag of their own: c1-c9, cA-cZ, ca-cz (GFA tag names
// have two characters).
const int max_tagged_read_sets = 61;

// "H\tVN:Z:1.0", one S line per node (LN, and with coverage DP and one tag
// per read set), one L line per edge pair with a (k-1)M overlap (and RC with
// coverage). k matters only when there are edges.
void write_gfa(FILE *out, const bridge_graph &graph, int k, coverage_choice choice);
