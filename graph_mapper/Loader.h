// Loading graph files: a single graph, or the many independent graphs of a
// Fanbrook output under "extremGraphs". The file is read whole through the
// byte source (plain or gzip-compressed, "-" for standard input) and walked
// over its parse tree, driven by member names: a name raises a flag, and
// scalars and the closing of containers act on the raised flags.
#pragma once

#include <vector>

#include "DeBruijnGraph.h"
#include "partial_file.h"

// What a load keeps of the file besides its graphs: the identity of the bytes
// loaded (a pipe cannot be read twice) and, when asked, the text as loaded
// (the writer of -M rewrites the file around the edited graphs).
struct graph_file_bytes {
  file_identity identity;
  std::vector<char> text;  // NUL-terminated; empty unless keep_text
  bool keep_text = false;
};

// Nodes are made without counters; the run sizes them per read set once the
// graphs are loaded (DBG::alloc_coverage).
DBG *load_json(const char *path, graph_file_bytes *bytes = nullptr);
std::vector<DBG *> load_fanbrook_json(const char *path, graph_file_bytes *bytes = nullptr);
