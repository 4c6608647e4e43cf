#include "Loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "fatal.h"
#include "gzip_damage.h"
#include "json.h"
#include "whole_file.h"

namespace {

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

bool is_gzip_damage(const std::string &damage) {
  for (const char *text : {gzip_damage::truncated, gzip_damage::corrupt_data, gzip_damage::corrupt_header,
                           gzip_damage::check_value})
    if (damage == text) return true;
  return false;
}

// The "adding node" lines, one per node, gathered and written in large
// pieces: standard output is unbuffered.
class node_lines {
 public:
  node_lines() { text_.reserve(kFlushAt + 256); }
  ~node_lines() { flush(); }
  node_lines(const node_lines &) = delete;
  node_lines &operator=(const node_lines &) = delete;

  void add(const char *sequence, int number) {
    text_ += "adding node ";
    text_ += sequence;
    text_ += " = ";
    text_ += std::to_string(number);
    text_ += '\n';
    if (text_.size() >= kFlushAt) flush();
  }
  void flush() {
    if (text_.empty()) return;
    fwrite(text_.data(), 1, text_.size(), stdout);
    text_.clear();
  }

 private:
  static constexpr size_t kFlushAt = 1 << 16;
  std::string text_;
};

// One load: the file's text, the walk state and the graphs being filled. A
// fatal path that hands control back instead of ending the run (a fuzz
// harness) leaks nothing: the graphs are owned here until the load is done.
class graph_walker {
 public:
  explicit graph_walker(const char *path) : path_(path) {}

  // Reads and parses the file; with_text: a parse error shows the text from
  // the place of the error on.
  void read(bool with_text, graph_file_bytes *bytes) {
    std::string damage;
    switch (read_whole_file(path_, text_, damage)) {
      case file_unopened: fail(1, "Cannot open the graph file %s; exit\n", path_);
      case file_damaged:
        fail(is_gzip_damage(damage) ? 1 : 3, "Error reading the graph file %s: %s; exit\n", path_, damage.c_str());
      case file_read: break;
    }
    const size_t size = text_.size() - 1;
    if (strspn(text_.data(), " \t\r\n") == size) fail(1, "graph file %s is empty\n", path_);  // blanks at most
    if (bytes) {
      bytes->identity = identify_bytes(text_.data(), size);
      if (bytes->keep_text) bytes->text = text_;  // the parse below rewrites its buffer
    }
    char *error_pos = nullptr;
    const char *error_desc = nullptr;
    int error_line = 0;
    root_ = json_parse(text_.data(), &error_pos, &error_desc, &error_line, &allocator_);
    if (root_) return;
    if (with_text)
      fail(1, "Error loading the de bruijn graph in %s at line %d: %s\n%s\n\n", path_, error_line,
           error_desc ? error_desc : "", error_pos ? error_pos : "");
    fail(1, "Error loading the de bruijn graph in %s at line %d: %s\n", path_, error_line, error_desc ? error_desc : "");
  }

  DBG *load_single() {
    single_.reset(new DBG());
    walk(root_, [this](json_value *v) { enter_single(v); }, [this](json_value *v) { leave_single(v); });
    if (!nodes_list_found_) fail(1, "Error in graph file %s: no \"nodes\" list; exit\n", path_);
    lines_.flush();
    return single_.release();
  }

  std::vector<DBG *> load_multiple() {
    walk(root_, [this](json_value *v) { enter_multiple(v); }, [this](json_value *v) { leave_multiple(v); });
    if (!extrem_graphs_found_)
      fail(1, "Error in graph file %s: no \"extremGraphs\" list of graphs (-M reads multi-graph files); exit\n", path_);
    if (graphs_begun_ > 0) require_nodes_list(graphs_begun_ - 1);
    printf("DONE, read %d graphs \n", static_cast<int>(multiple_.size()));
    std::vector<DBG *> graphs;
    for (std::unique_ptr<DBG> &g : multiple_) graphs.push_back(g.release());
    return graphs;
  }

 private:
  // The "adding node" lines come out before the message.
  [[noreturn]] __attribute__((format(printf, 3, 4))) void fail(int status, const char *fmt, ...) {
    lines_.flush();
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fatal_exit(status);
  }

  void set_pending_sequence(const char *text) { pending_sequence_ = text; }

  void set_direction(const char *text) {
    if (!direction_label(text, edge_direction_)) fail(1, "Unrecognized direction %s\n", text);
  }

  void make_node(DBG *graph) {
    if (!pending_sequence_)
      fail(1, "Error in graph file %s: node record (id %d) without \"sequence\"; exit\n", path_, node_id_);
    if (!node_positions_.emplace(node_id_, static_cast<int>(graph->nodes.size())).second) {
      if (!node_id_given_)
        fail(1, "Error in graph file %s: a node record without \"id\" takes id %d, already a node's; exit\n", path_,
             node_id_);
      fail(1, "Error in graph file %s: node id %d given twice; exit\n", path_, node_id_);
    }
    node_id_given_ = false;
    graph->nodes.push_back(new Node_dbg(pending_sequence_, node_id_));
    pending_sequence_ = nullptr;
  }

  int node_position(int id) {
    const auto found = node_positions_.find(id);
    if (found == node_positions_.end()) fail(1, "cannot find node with id %d in the graph; exit\n", id);
    return found->second;
  }

  void make_edge(DBG *graph) {
    const int s = node_position(source_);
    const int t = node_position(target_);
    graph->nodes[static_cast<size_t>(s)]->add_child(graph->nodes[static_cast<size_t>(t)], edge_direction_);
  }

  // The graph that multi-graph records go to; records before any graph's
  // "data" member have none.
  DBG *current_graph(const char *record) {
    if (multiple_.empty())
      fail(1, "Error in graph file %s: %s record before any graph's \"data\"; exit\n", path_, record);
    return multiple_.back().get();
  }

  // A single graph names its nodes by integers: any other id is refused, with
  // a hint at -M for the string ids of multi-graph files (and of this
  // program's own output).
  void require_integer_id(const json_value *value, const char *what) {
    if (value->type == JSON_INT) return;
    if (value->type == JSON_STRING)
      fail(1,
           "Error in graph file %s: %s \"%s\" is not an integer; string ids are read from multi-graph files, with "
           "-M; exit\n",
           path_, what, value->string_value);
    fail(1, "Error in graph file %s: %s is not an integer; exit\n", path_, what);
  }

  // Single-graph walk: a member name raises its flag, scalars and closed
  // containers act on the raised flags.
  void enter_single(json_value *value) {
    if (value->name) {
      const char *n = value->name;
      if (!strcmp(n, "nodes")) {
        in_nodes_ = true;
        nodes_list_found_ = nodes_list_found_ || value->type == JSON_ARRAY;
      } else if (!strcmp(n, "edges")) in_edges_ = true;
      else if (!strcmp(n, "data")) in_data_ = true;
      else if (!strcmp(n, "id")) {
        // Elsewhere than in a node record (an edge's id, say) an id names
        // nothing: an integer one is still taken as the pending node id, any
        // other is passed over.
        if (in_nodes_ && !in_edges_) require_integer_id(value, "node id");
        in_id_ = value->type == JSON_INT;
      } else if (!strcmp(n, "sequence")) in_sequence_ = true;
      else if (!strcmp(n, "source")) {
        if (in_edges_) require_integer_id(value, "edge source");
        in_source_ = true;
      } else if (!strcmp(n, "target")) {
        if (in_edges_) require_integer_id(value, "edge target");
        in_target_ = true;
      } else if (!strcmp(n, "direction")) in_direction_ = true;
    }
    switch (value->type) {
      case JSON_STRING:
        if (in_sequence_) {
          lines_.add(value->string_value, static_cast<int>(single_->nodes.size()));
          set_pending_sequence(value->string_value);
          in_sequence_ = false;
        } else if (in_direction_) {
          set_direction(value->string_value);
          in_direction_ = false;
        }
        break;
      case JSON_INT:
        if (in_id_) {
          node_id_ = value->int_value;
          node_id_given_ = in_nodes_ && !in_edges_;
          in_id_ = false;
        } else if (in_source_) {
          source_ = value->int_value;
          in_source_ = false;
        } else if (in_target_) {
          target_ = value->int_value;
          in_target_ = false;
        }
        break;
      default: break;
    }
  }

  void leave_single(json_value *value) {
    if (in_data_) {
      if (in_nodes_) make_node(single_.get());
      if (in_edges_) make_edge(single_.get());
      in_data_ = false;
    } else if (value->type == JSON_ARRAY) {
      if (in_nodes_) in_nodes_ = false;
      else if (in_edges_) in_edges_ = false;
    }
  }

  // Every graph needs a "nodes" list. In a multi-graph file each graph is
  // checked when the next one begins and, for the last, at the end of the file.
  void require_nodes_list(int graph) {
    if (!nodes_list_found_) fail(1, "Error in graph file %s: graph %d has no \"nodes\" list; exit\n", path_, graph);
  }

  // A multi-graph file names its nodes by strings such as "n12".
  void require_string_id(const json_value *value, const char *what) {
    if (value->type != JSON_STRING)
      fail(1, "Error in graph file %s: %s is not a string such as \"n12\", as multi-graph files (-M) give; exit\n",
           path_, what);
  }

  // Multi-graph walk: names count only in their section ("extremGraphs",
  // then "nodes" or "edges"); a graph's "data" member starts a new graph.
  void enter_multiple(json_value *value) {
    if (value->name) {
      const char *n = value->name;
      if (!strcmp(n, "nodes")) {
        if (in_extrem_graphs_) in_nodes_ = true;
        if (in_extrem_graphs_ && value->type == JSON_ARRAY) nodes_list_found_ = true;
      } else if (!strcmp(n, "edges")) {
        if (in_extrem_graphs_) in_edges_ = true;
      } else if (!strcmp(n, "data")) {
        if (in_nodes_ || in_edges_) in_data_ = true;
        else if (in_extrem_graphs_) {
          if (graphs_begun_ > 0) require_nodes_list(graphs_begun_ - 1);
          multiple_.emplace_back(new DBG());
          node_positions_.clear();
          graphs_begun_++;
          nodes_list_found_ = false;
        }
      } else if (!strcmp(n, "id")) {
        if (in_nodes_ && in_extrem_graphs_) require_string_id(value, "node id");
        if (in_nodes_) in_id_ = true;
      } else if (!strcmp(n, "sequence")) {
        if (in_nodes_) in_sequence_ = true;
      } else if (!strcmp(n, "source")) {
        if (in_edges_) require_string_id(value, "edge source");
        if (in_edges_) in_source_ = true;
      } else if (!strcmp(n, "target")) {
        if (in_edges_) require_string_id(value, "edge target");
        if (in_edges_) in_target_ = true;
      } else if (!strcmp(n, "direction")) {
        if (in_edges_) in_direction_ = true;
      } else if (!strcmp(n, "extremGraphs")) {
        extrem_graphs_found_ = extrem_graphs_found_ || value->type == JSON_ARRAY;
        in_extrem_graphs_ = true;
        in_edges_ = in_data_ = in_id_ = in_sequence_ = in_source_ = in_target_ = in_direction_ = false;
      }
    }
    switch (value->type) {
      case JSON_STRING:
        if (!in_extrem_graphs_) break;
        if (in_sequence_ && in_nodes_) {
          set_pending_sequence(value->string_value);
          in_sequence_ = false;
        } else if (in_direction_ && in_edges_) {
          set_direction(value->string_value);
          in_direction_ = false;
        } else if (in_nodes_ && in_id_) {
          node_id_ = id_number(value->string_value);
          node_id_given_ = true;
          in_id_ = false;
        } else if (in_source_) {
          source_ = id_number(value->string_value);
          in_source_ = false;
        } else if (in_target_) {
          target_ = id_number(value->string_value);
          in_target_ = false;
        }
        break;
      default: break;
    }
  }

  void leave_multiple(json_value *value) {
    if (!in_extrem_graphs_) return;
    if (in_nodes_ && in_data_) {
      make_node(current_graph("node"));
      in_data_ = false;
    } else if (in_edges_ && in_data_) {
      make_edge(current_graph("edge"));
      in_data_ = false;
    } else if (value->type == JSON_ARRAY) {
      if (in_nodes_) in_nodes_ = false;
      else if (in_edges_) in_edges_ = false;
      else in_extrem_graphs_ = false;
    }
  }

  const char *path_;
  std::vector<char> text_;  // the parse tree points into it
  block_allocator allocator_{1 << 16};
  json_value *root_ = nullptr;
  node_lines lines_;

  // Flags raised by member names.
  bool in_nodes_ = false, in_edges_ = false, in_data_ = false, in_id_ = false, in_sequence_ = false,
       in_source_ = false, in_target_ = false, in_direction_ = false, in_extrem_graphs_ = false;
  // Pending values: a record lacking one of these members takes the value
  // read last (0 when never read in the load).
  int node_id_ = 0, source_ = 0, target_ = 0;
  uint8_t edge_direction_ = FF;
  const char *pending_sequence_ = nullptr;  // in the text
  bool node_id_given_ = false;     // the node record being read has its own "id"
  bool nodes_list_found_ = false;  // the graph being read has a "nodes" list
  int graphs_begun_ = 0;           // multi-graph files: graphs met so far
  bool extrem_graphs_found_ = false;  // multi-graph files: the "extremGraphs" list is there

  std::unique_ptr<DBG> single_;                  // the graph of a single-graph file
  std::vector<std::unique_ptr<DBG>> multiple_;   // the graphs of a multi-graph file; the last is current
  // Id -> position of the first node with that id in the graph being filled.
  std::unordered_map<int, int> node_positions_;
};

}  // namespace

DBG *load_json(const char *path, graph_file_bytes *bytes) {
  graph_walker walker(path);
  walker.read(true, bytes);
  return walker.load_single();
}

std::vector<DBG *> load_fanbrook_json(const char *path, graph_file_bytes *bytes) {
  graph_walker walker(path);
  walker.read(false, bytes);
  return walker.load_multiple();
}
