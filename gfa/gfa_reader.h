// Reads a GFA 1 graph (plain or gzip) into a bridge_graph.
#pragma once

#include <deque>
#include <string>

#include "bridge_graph.h"
#include "node_id.h"

// Reads the S and L records of the GFA file at `path`; H lines, comments,
// other record types and all tags are skipped. Segments become nodes in file
// order: a name that is a plain decimal integer keeps its number as id, the
// other names are numbered in file order after the largest such integer.
// Every L line becomes an edge pair (a link listed in both directions counts
// once). Links must overlap by k-1 matches ("(k-1)M"), with k = `k`, or when
// `k` is 0 with k taken from the first link. Malformed input ends the run
// with a message naming the line and the rule broken, status 1.
// `names` receives the segment names by node number.
void read_gfa(const char *path, int k, bridge_graph &graph, std::deque<std::string> &names);

