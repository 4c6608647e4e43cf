// Loading graph files: a single graph, or the many independent graphs of a
// Fanbrook output under "extremGraphs". The walk over the parse tree is driven
// by member names: a name raises a flag, and scalars and the closing of
// containers act on the raised flags.
#pragma once

#include <vector>

#include "DeBruijnGraph.h"
#include "json.h"

// Nodes are made without counters; the run sizes them per read set once the
// graphs are loaded (DBG::alloc_coverage_quality).
DBG *load_json(const char *path);
std::vector<DBG *> load_fanbrook_json(const char *path);

// The walks over a parse tree, depth first in document order.
void load_json_rec_global(json_value *value);
void load_json_rec_global_multiple(json_value *value);
