#include "Loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "fatal.h"

namespace {

// Walk state. The flags are cleared at the start of every load; the pending
// values are not, so a record lacking one of these members takes the value
// read last (0 when never read in the run).
bool in_nodes, in_edges, in_data, in_id, in_sequence, in_source, in_target, in_direction, in_extremGraphs;
int node_id = 0, source = 0, target = 0;
uint8_t edge_direction = FF;
char *pending_sequence = nullptr;
bool node_id_given;     // the node record being read has its own "id"
bool nodes_list_found;  // the graph being read has a "nodes" list
int graphs_begun;       // multi-graph files: graphs met so far
bool extrem_graphs_found;  // multi-graph files: the "extremGraphs" list is there

const char *graph_path = "";
DBG *single_dbg = nullptr;               // the graph of load_json
std::vector<DBG *> global_multiple_dbg;  // the graphs of load_fanbrook_json; the last is current

// Id -> position of the first node with that id in the graph being filled:
// the answer of node_id_to_node_number without its scan per edge.
std::unordered_map<int, int> node_positions;

void clear_flags() {
  in_nodes = in_edges = in_data = in_id = in_sequence = in_source = in_target = in_direction = in_extremGraphs = false;
  node_id_given = nodes_list_found = extrem_graphs_found = false;
  graphs_begun = 0;
}

void set_pending_sequence(const char *text) {
  free(pending_sequence);
  const size_t len = strlen(text);
  pending_sequence = static_cast<char *>(xmalloc(len + 1, "sequence"));
  memcpy(pending_sequence, text, len + 1);
}

void set_direction(const char *text) {
  if (!direction_label(text, edge_direction)) fatal(0, "Unrecognized direction %s\n", text);
}

void make_node(DBG *graph) {
  if (!pending_sequence)
    fatal(1, "Error in graph file %s: node record (id %d) without \"sequence\"; exit\n", graph_path, node_id);
  if (!node_positions.emplace(node_id, static_cast<int>(graph->nodes.size())).second) {
    if (!node_id_given)
      fatal(1, "Error in graph file %s: a node record without \"id\" takes id %d, already a node's; exit\n",
            graph_path, node_id);
    fatal(1, "Error in graph file %s: node id %d given twice; exit\n", graph_path, node_id);
  }
  node_id_given = false;
  graph->nodes.push_back(new Node_dbg(pending_sequence, node_id));
  free(pending_sequence);
  pending_sequence = nullptr;
}

int node_position(int id) {
  const auto found = node_positions.find(id);
  if (found == node_positions.end()) fatal(1, "cannot find node with id %d in the graph; exit\n", id);
  return found->second;
}

void make_edge(DBG *graph) {
  const int s = node_position(source);
  const int t = node_position(target);
  graph->nodes[static_cast<size_t>(s)]->add_child(graph->nodes[static_cast<size_t>(t)], edge_direction);
}

// The graph that multi-graph records go to; records before any graph's
// "data" member have none.
DBG *current_graph(const char *record) {
  if (global_multiple_dbg.empty())
    fatal(1, "Error in graph file %s: %s record before any graph's \"data\"; exit\n", graph_path, record);
  return global_multiple_dbg.back();
}

bool is_container(const json_value *v) { return v->type == JSON_OBJECT || v->type == JSON_ARRAY; }

// Depth-first walk in document order without recursion (the nesting of a
// damaged file can be deeper than the call stack): enter(v) for every value on
// the way down, leave(v) for every container once its children are walked.
template <typename Enter, typename Leave>
void walk(json_value *root, Enter enter, Leave leave) {
  std::vector<json_value *> open;
  json_value *v = root;
  while (v) {
    enter(v);
    if (is_container(v) && v->first_child) {
      open.push_back(v);
      v = v->first_child;
      continue;
    }
    if (is_container(v)) leave(v);
    while (!v->next_sibling && !open.empty()) {
      v = open.back();
      open.pop_back();
      leave(v);
    }
    v = open.empty() ? nullptr : v->next_sibling;
  }
}

// Number read from the second character on ("n7" gives 7), like atoi.
int id_number(const char *text) { return text[0] ? atoi(text + 1) : 0; }

// Reads and parses the file; the caller owns the returned buffer and frees it
// after the walk (the tree points into it).
json_value *read_graph_file(const char *path, block_allocator *allocator, char **buffer, bool with_text) {
  graph_path = path;
  *buffer = populate_sources(path);
  if (!*buffer) fatal(1, "Cannot open the graph file %s; exit\n", path);
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  json_value *root = json_parse(*buffer, &error_pos, &error_desc, &error_line, allocator);
  if (!root) {
    if (with_text)
      fatal(1, "Error loading the de bruijn graph in %s at line %d: %s\n%s\n\n", path, error_line,
            error_desc ? error_desc : "", error_pos ? error_pos : "");
    fatal(1, "Error loading the de bruijn graph in %s at line %d: %s\n", path, error_line, error_desc ? error_desc : "");
  }
  return root;
}

// A single graph names its nodes by integers: any other id is refused, with
// a hint at -M for the string ids of multi-graph files (and of this
// program's own output).
void require_integer_id(const json_value *value, const char *what) {
  if (value->type == JSON_INT) return;
  if (value->type == JSON_STRING)
    fatal(1,
          "Error in graph file %s: %s \"%s\" is not an integer; string ids are read from multi-graph files, with "
          "-M; exit\n",
          graph_path, what, value->string_value);
  fatal(1, "Error in graph file %s: %s is not an integer; exit\n", graph_path, what);
}

// Single-graph walk: a member name raises its flag, scalars and closed
// containers act on the raised flags.
void enter_single(json_value *value) {
  if (value->name) {
    const char *n = value->name;
    if (!strcmp(n, "nodes")) {
      in_nodes = true;
      nodes_list_found = nodes_list_found || value->type == JSON_ARRAY;
    } else if (!strcmp(n, "edges")) in_edges = true;
    else if (!strcmp(n, "data")) in_data = true;
    else if (!strcmp(n, "id")) {
      // Elsewhere than in a node record (an edge's id, say) an id names
      // nothing: an integer one is still taken as the pending node id, any
      // other is passed over.
      if (in_nodes && !in_edges) require_integer_id(value, "node id");
      in_id = value->type == JSON_INT;
    } else if (!strcmp(n, "sequence")) in_sequence = true;
    else if (!strcmp(n, "source")) {
      if (in_edges) require_integer_id(value, "edge source");
      in_source = true;
    } else if (!strcmp(n, "target")) {
      if (in_edges) require_integer_id(value, "edge target");
      in_target = true;
    } else if (!strcmp(n, "direction")) in_direction = true;
  }
  switch (value->type) {
    case JSON_STRING:
      if (in_sequence) {
        printf("adding node %s = %d\n", value->string_value, static_cast<int>(single_dbg->nodes.size()));
        set_pending_sequence(value->string_value);
        in_sequence = false;
      } else if (in_direction) {
        set_direction(value->string_value);
        in_direction = false;
      }
      break;
    case JSON_INT:
      if (in_id) {
        node_id = value->int_value;
        node_id_given = in_nodes && !in_edges;
        in_id = false;
      } else if (in_source) {
        source = value->int_value;
        in_source = false;
      } else if (in_target) {
        target = value->int_value;
        in_target = false;
      }
      break;
    default: break;
  }
}

void leave_single(json_value *value) {
  if (in_data) {
    if (in_nodes) make_node(single_dbg);
    if (in_edges) make_edge(single_dbg);
    in_data = false;
  } else if (value->type == JSON_ARRAY) {
    if (in_nodes) in_nodes = false;
    else if (in_edges) in_edges = false;
  }
}

// Every graph needs a "nodes" list. In a multi-graph file each graph is
// checked when the next one begins and, for the last, at the end of the file.
void require_nodes_list(int graph) {
  if (!nodes_list_found)
    fatal(1, "Error in graph file %s: graph %d has no \"nodes\" list; exit\n", graph_path, graph);
}

// A multi-graph file names its nodes by strings such as "n12".
void require_string_id(const json_value *value, const char *what) {
  if (value->type != JSON_STRING)
    fatal(1, "Error in graph file %s: %s is not a string such as \"n12\", as multi-graph files (-M) give; exit\n",
          graph_path, what);
}

// Multi-graph walk: names count only in their section ("extremGraphs",
// then "nodes" or "edges"); a graph's "data" member starts a new graph.
void enter_multiple(json_value *value) {
  if (value->name) {
    const char *n = value->name;
    if (!strcmp(n, "nodes")) {
      if (in_extremGraphs) in_nodes = true;
      if (in_extremGraphs && value->type == JSON_ARRAY) nodes_list_found = true;
    } else if (!strcmp(n, "edges")) {
      if (in_extremGraphs) in_edges = true;
    } else if (!strcmp(n, "data")) {
      if (in_nodes || in_edges) in_data = true;
      else if (in_extremGraphs) {
        if (graphs_begun > 0) require_nodes_list(graphs_begun - 1);
        global_multiple_dbg.push_back(new DBG());
        node_positions.clear();
        graphs_begun++;
        nodes_list_found = false;
      }
    } else if (!strcmp(n, "id")) {
      if (in_nodes && in_extremGraphs) require_string_id(value, "node id");
      if (in_nodes) in_id = true;
    } else if (!strcmp(n, "sequence")) {
      if (in_nodes) in_sequence = true;
    } else if (!strcmp(n, "source")) {
      if (in_edges) require_string_id(value, "edge source");
      if (in_edges) in_source = true;
    } else if (!strcmp(n, "target")) {
      if (in_edges) require_string_id(value, "edge target");
      if (in_edges) in_target = true;
    } else if (!strcmp(n, "direction")) {
      if (in_edges) in_direction = true;
    } else if (!strcmp(n, "extremGraphs")) {
      extrem_graphs_found = extrem_graphs_found || value->type == JSON_ARRAY;
      in_extremGraphs = true;
      in_edges = in_data = in_id = in_sequence = in_source = in_target = in_direction = false;
    }
  }
  switch (value->type) {
    case JSON_STRING:
      if (!in_extremGraphs) break;
      if (in_sequence && in_nodes) {
        set_pending_sequence(value->string_value);
        in_sequence = false;
      } else if (in_direction && in_edges) {
        set_direction(value->string_value);
        in_direction = false;
      } else if (in_nodes && in_id) {
        node_id = id_number(value->string_value);
        node_id_given = true;
        in_id = false;
      } else if (in_source) {
        source = id_number(value->string_value);
        in_source = false;
      } else if (in_target) {
        target = id_number(value->string_value);
        in_target = false;
      }
      break;
    default: break;
  }
}

void leave_multiple(json_value *value) {
  if (!in_extremGraphs) return;
  if (in_nodes && in_data) {
    make_node(current_graph("node"));
    in_data = false;
  } else if (in_edges && in_data) {
    make_edge(current_graph("edge"));
    in_data = false;
  } else if (value->type == JSON_ARRAY) {
    if (in_nodes) in_nodes = false;
    else if (in_edges) in_edges = false;
    else in_extremGraphs = false;
  }
}

}  // namespace

void load_json_rec_global(json_value *value) { walk(value, enter_single, leave_single); }

void load_json_rec_global_multiple(json_value *value) { walk(value, enter_multiple, leave_multiple); }

// Owns the text buffer of a load (the tree points into it) and, until the
// load comes to its end, the graphs being filled: a fatal path that hands
// control back instead of ending the run (a fuzz harness) leaks nothing.
struct load_owner {
  char *buffer = nullptr;
  bool done = false;
  std::unique_ptr<DBG> single;  // load_json's graph
  bool multiple = false;        // load_fanbrook_json's graphs, in global_multiple_dbg
  ~load_owner() {
    free(buffer);
    single_dbg = nullptr;
    if (done || !multiple) return;
    for (DBG *g : global_multiple_dbg) delete g;
    global_multiple_dbg.clear();
  }
};

DBG *load_json(const char *path) {
  block_allocator allocator(1024);
  clear_flags();
  node_positions.clear();
  load_owner owner;
  owner.single.reset(new DBG());
  single_dbg = owner.single.get();
  json_value *root = read_graph_file(path, &allocator, &owner.buffer, true);
  load_json_rec_global(root);
  if (!nodes_list_found) fatal(1, "Error in graph file %s: no \"nodes\" list; exit\n", path);
  owner.done = true;
  return owner.single.release();
}

std::vector<DBG *> load_fanbrook_json(const char *path) {
  block_allocator allocator(1024);
  clear_flags();
  global_multiple_dbg.clear();  // the graphs of an earlier load belong to its caller
  node_positions.clear();
  load_owner owner;
  owner.multiple = true;
  json_value *root = read_graph_file(path, &allocator, &owner.buffer, false);
  load_json_rec_global_multiple(root);
  if (!extrem_graphs_found)
    fatal(1, "Error in graph file %s: no \"extremGraphs\" list of graphs (-M reads multi-graph files); exit\n", path);
  if (graphs_begun > 0) require_nodes_list(graphs_begun - 1);
  printf("DONE, read %d graphs \n", static_cast<int>(global_multiple_dbg.size()));
  owner.done = true;
  return global_multiple_dbg;
}
