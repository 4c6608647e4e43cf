// Loading graph files: a single graph, or the many independent graphs of a
// Fanbrook output under "extremGraphs", read by the core graph JSON reader
// (plain or gzip-compressed, "-" for standard input, a pipe read once).
#pragma once

#include <vector>

#include "DeBruijnGraph.h"
#include "partial_file.h"

// What a load keeps of the file besides its graphs: the identity of the bytes
// loaded (a pipe cannot be read twice) and, when asked, the text as loaded
// (the writer of -M rewrites the file around the edited graphs).
struct graph_file_bytes {
  file_identity identity;  // when identify
  std::vector<char> text;  // NUL-terminated; empty unless keep_text
  bool identify = false;
  bool keep_text = false;
};

// Nodes are made without counters; the run sizes them per read set once the
// graphs are loaded (DBG::alloc_coverage).
DBG *load_json(const char *path, graph_file_bytes *bytes = nullptr);
std::vector<DBG *> load_fanbrook_json(const char *path, graph_file_bytes *bytes = nullptr);
