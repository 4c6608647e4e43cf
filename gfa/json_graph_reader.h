// Reads a graph JSON into a bridge_graph: the single-graph input of
// verilap_graph (integer ids) or its output (ids "n%d", and in coverage mode
// per-read-set "coverage" lists of nodes and edges).
#pragma once

#include "bridge_graph.h"

// Reads the plain or gzip-compressed file at `path` with the project's JSON
// reader. Each pair of reverse edges is kept once, with the coverage of the
// first of its edges listed. Bad input ends the run with a message naming the
// file and the record, status 1.
void read_graph_json(const char *path, bridge_graph &graph);
