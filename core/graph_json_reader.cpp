/*
 * Loads a graph JSON file and feeds its records to a sink, under the rules of either the graph
 * mapper or the bridge. read() must come before walk(): it fills text_ and builds the outline,
 * from which walk() takes one record at a time into records_. Within a graph the nodes go before
 * the edges, because the ids collected in ids_ resolve the ends of the edges. Faults leave through
 * fail or fail_status, which let the sink put out what it holds back and do not return.
 */
#include "graph_json_reader.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "edge_label.h"
#include "fatal.h"
#include "gzip_damage.h"
#include "node_id.h"
#include "whole_file.h"

namespace {

// The first member of that name wins when a key is repeated; null when there is none. Array
// elements carry no name and are passed over.
const json_value *member(const json_value *object, const char *name) {
  for (const json_value *v = object->first_child; v; v = v->next_sibling)
    if (v->name && strcmp(v->name, name) == 0) return v;
  return nullptr;
}

// Finds the repeats that member() hides; record_data uses it to refuse a record with two "data"
// members.
size_t count_members(const json_value *object, const char *name) {
  size_t n = 0;
  for (const json_value *v = object->first_child; v; v = v->next_sibling)
    if (v->name && strcmp(v->name, name) == 0) n++;
  return n;
}

// Compares the text itself, since the kind of damage arrives only as a string. The mapper exits
// with 1 for these four and with 3 for other read failures.
bool is_gzip_damage(const std::string &damage) {
  for (const char *text : {gzip_damage::truncated, gzip_damage::corrupt_data, gzip_damage::corrupt_header,
                           gzip_damage::check_value})
    if (damage == text) return true;
  return false;
}

// Text of the graph mapper's progress lines rather than JSON: a run without
// -q piped into the bridge.
// The progress text opens with a word or with the program's path (`./verilap_graph will compute ...`);
// no JSON value starts with a letter, '.' or '/'.
bool looks_like_progress_text(const char *text) {
  text += strspn(text, " \t\r\n");
  return (*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z') || *text == '.' || *text == '/';
}

// The outline of a graph file: the top object and, in a multi-graph file, each
// graph object are built; the lists of records (and a graph's "data") are
// read from the text one record at a time.
bool graph_outline(const json_value *container, int depth) {
  // At depth 1 only the "extremGraphs" list is built, and at depth 2 the graphs inside it. A
  // single graph's "nodes" list also sits at depth 1, gets false and stays as text for json_items
  // to step through.
  if (depth == 1)
    return container->type == JSON_ARRAY && container->name && strcmp(container->name, "extremGraphs") == 0;
  return depth == 0 || depth == 2;
}

}  // namespace

// The values the graph mapper's records take for the members they lack.
struct graph_json_reader::pending {
  // These starting values serve when the first record already lacks a member. walk() makes one
  // instance for the whole file, so values also carry over from one graph to the next.
  int node_id = 0, source = 0, target = 0;
  uint8_t direction = FF;
};

graph_json_reader::graph_json_reader(const char *path, graph_json_reader_for reader, bool multiple)
    : path_(path), mapper_(reader == graph_json_reader_for::graph_mapper), multiple_(multiple) {}

void graph_json_reader::fail_status(int status, const char *fmt, ...) const {
  // sink_ is set only while walk() runs, so a fault during read() skips this call.
  if (sink_) sink_->before_message();
  // Earlier output is flushed ahead of the message, to keep the order when both streams go to the
  // same place.
  fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fatal_exit(status);
}

// The mapper's messages are passed without a line end, because "; exit" and the newline are added
// here; the bridge's bring their own. With graph_ at 2, the mapper's prefix says graph 2 and the
// bridge's says graph 3.
void graph_json_reader::fail(const char *fmt, ...) const {
  if (sink_) sink_->before_message();
  fflush(stdout);
  if (mapper_) {
    fprintf(stderr, "Error in graph file %s: ", path_);
    if (graph_ >= 0) fprintf(stderr, "graph %d: ", graph_);
  } else {
    fprintf(stderr, "%s: ", path_);
    if (graph_ >= 0) fprintf(stderr, "graph %d: ", graph_ + 1);
  }
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  if (mapper_) fputs("; exit\n", stderr);
  fatal_exit(1);
}

void graph_json_reader::read(bool keep_text, bool identify) {
  std::string damage;
  // Cleared so that a failed open which sets no errno is reported as ENOENT below, not with a
  // stale error.
  errno = 0;
  switch (read_whole_file(path_, text_, damage)) {
    case file_unopened:
      if (mapper_) fail_status(1, "Cannot open the graph file %s; exit\n", path_);
      fail_status(1, "%s: cannot open: %s\n", path_, strerror(errno ? errno : ENOENT));
    case file_damaged:
      if (mapper_)
        fail_status(is_gzip_damage(damage) ? 1 : 3, "Error reading the graph file %s: %s; exit\n", path_,
                    damage.c_str());
      fail_status(1, "%s: the file is damaged or truncated (%s)\n", path_, damage.c_str());
    case file_read: break;
  }
  // The closing NUL is not part of the content. Identity and copy are both taken from the buffer
  // before json_outline changes it.
  const size_t size = text_.size() - 1;
  // A file of three blanks gives a span of 3, equal to its size, and so counts as empty just like
  // one of no bytes.
  if (mapper_ && strspn(text_.data(), " \t\r\n") == size) fail_status(1, "graph file %s is empty\n", path_);
  if (identify) bytes_.identity = identify_bytes(text_.data(), size);
  if (keep_text) bytes_.text = text_;  // the parse rewrites its buffer
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  root_ = json_outline(text_.data(), &error_pos, &error_desc, &error_line, &allocator_, graph_outline);
  if (root_) return;
  if (mapper_) {
    if (!multiple_)
      fail_status(1, "Error loading the de bruijn graph in %s at line %d: %s\n%s\n\n", path_, error_line,
                  error_desc ? error_desc : "", error_pos ? error_pos : "");
    fail_status(1, "Error loading the de bruijn graph in %s at line %d: %s\n", path_, error_line,
                error_desc ? error_desc : "");
  }
  if (!error_desc) fail_status(1, "%s: the file holds no JSON value\n", path_);
  if (strcmp(path_, "-") == 0 && looks_like_progress_text(text_.data()))
    fail_status(1,
                "%s:%d: not valid JSON: %s\n%s: this looks like the progress text of verilap_graph: run "
                "verilap_graph with -q to write the graph alone on standard output\n",
                path_, error_line, error_desc, path_);
  fail_status(1, "%s:%d: not valid JSON: %s\n", path_, error_line, error_desc);
}

bool graph_json_reader::holds_graph_list() const {
  // The member's type is not tested here: an "extremGraphs" that is no list still selects the
  // multi-graph path, where walk() reports it.
  return root_->type == JSON_OBJECT && member(root_, "extremGraphs");
}

void graph_json_reader::walk(graph_json_sink &sink) {
  sink_ = &sink;
  pending last;
  // The bridge replaces the constructor's value with what the file shows. This also guarantees
  // that graphs, further down, is not null for the bridge, which reads its type without a null
  // test.
  if (!mapper_) multiple_ = holds_graph_list();
  if (!multiple_) {
    if (mapper_ && !(root_->type == JSON_OBJECT && member(root_, "nodes") &&
                     member(root_, "nodes")->type == JSON_ARRAY)) {
      if (holds_graph_list())
        fail("no \"nodes\" list, but an \"extremGraphs\" list of graphs: multi-graph files are read with -M");
      fail("no \"nodes\" list");
    }
    sink.begin_graph(-1);
    walk_graph(root_, sink, last);
    sink_ = nullptr;
    return;
  }
  const json_value *graphs = member(root_, "extremGraphs");
  // An empty list is accepted from the mapper's side, and no graph is walked; the bridge refuses
  // it.
  if (mapper_) {
    if (!graphs || graphs->type != JSON_ARRAY)
      fail("no \"extremGraphs\" list of graphs (-M reads multi-graph files)");
  } else {
    if (graphs->type != JSON_ARRAY) fail("\"extremGraphs\" is not a list\n");
    if (!graphs->first_child) fail("\"extremGraphs\" holds no graph\n");
  }
  for (const json_value *g = graphs->first_child; g; g = g->next_sibling) {
    // graph_ starts at -1, so the first graph gets number 0. It must be set before begin_graph, as
    // the sink's own faults take their prefix from it.
    graph_++;
    sink.begin_graph(graph_);
    walk_graph(g, sink, last);
  }
  graph_ = -1;
  sink_ = nullptr;
}

void graph_json_reader::walk_graph(const json_value *graph, graph_json_sink &sink, pending &last) {
  const json_value *nodes = graph->type == JSON_OBJECT ? member(graph, "nodes") : nullptr;
  const json_value *data = nullptr;
  if (mapper_ && multiple_) {
    // The graph's attributes come first: the writer of -M copies them.
    const json_value *first = nullptr;
    // Stops at whichever of the three keys comes first; other keys may precede it. A graph written
    // as "nodes" then "data" stops at "nodes" and is refused.
    if (graph->type == JSON_OBJECT)
      for (const json_value *v = graph->first_child; v && !first; v = v->next_sibling)
        if (v->name && (!strcmp(v->name, "data") || !strcmp(v->name, "nodes") || !strcmp(v->name, "edges"))) first = v;
    if (!first || strcmp(first->name, "data") != 0) {
      const int number = graph_;
      // With graph_ at -1, fail leaves out its "graph" prefix. The message names the graph itself,
      // so the number is saved beforehand.
      graph_ = -1;
      fail("graph %d has no \"data\" object before its \"nodes\" and \"edges\"", number);
    }
    data = first;
  }
  if (!nodes || nodes->type != JSON_ARRAY) {
    if (mapper_) {
      const int number = graph_;
      graph_ = -1;
      fail("graph %d has no \"nodes\" list", number);
    }
    fail("there is no \"nodes\" list %s\n", multiple_ ? "in the graph" : "at the top level");
  }
  const json_value *edges = member(graph, "edges");
  if (edges && edges->type != JSON_ARRAY) {
    if (!mapper_) fail("\"edges\" is not a list\n");
    edges = nullptr;  // the graph mapper passes it over
  }
  // Ids need to be unique only within one graph, so the table starts over here and two graphs may
  // both use id 5.
  ids_.clear(json_count(nodes));
  nodes_in_graph_ = 0;
  record_ = 0;
  json_items node_records(nodes);
  // The record and the data object handed to the sink live in records_, so they are valid only
  // until the reset at the end of each round.
  while (const json_value *v = node_records.next(&records_)) {
    record_++;
    walk_node(v, sink, last);
    records_.reset();
  }
  // Has to follow the node loop, since it looks the id up in ids_. data is set only for the
  // mapper's multi-graph files, and the outline left its contents unparsed.
  if (data) check_first_node(json_unfold(data, &records_));
  if (!edges) return;
  record_ = 0;
  json_items edge_records(edges);
  while (const json_value *v = edge_records.next(&records_)) {
    record_++;
    walk_edge(v, sink, last);
    records_.reset();
  }
}

// The record's "data" object; null for a record the graph mapper passes over.
const json_value *graph_json_reader::record_data(const json_value *record, const char *kind) {
  const json_value *data = record->type == JSON_OBJECT ? member(record, "data") : nullptr;
  if (!data || data->type != JSON_OBJECT) {
    if (mapper_) return nullptr;
    fail("%s record %zu has no \"data\" object\n", kind, record_);
  }
  if (count_members(record, "data") > 1) {
    if (mapper_) fail("%s record %zu has two \"data\" objects", kind, record_);
    fail("%s record %zu has two \"data\" objects\n", kind, record_);
  }
  return data;
}

// Reads an id value. The graph mapper: an integer (single graph) or
// "n<number>"; the bridge: an integer or one letter and an integer.
bool graph_json_reader::node_id(const json_value *value, const char *what, const char *key, int &id) {
  if (!mapper_) {
    if (value->type == JSON_INT) {
      if (!value->int_fits) fail("%s record %zu: \"%s\" is out of the range of node ids\n", what, record_, key);
      id = value->int_value;
      return true;
    }
    // Skips the first byte and reads the rest as a number, so "n12" gives 12. The empty string is
    // turned away before the text after its first byte is looked at.
    if (value->type == JSON_STRING && value->string_value[0] &&
        integer_name(value->string_value + 1, strlen(value->string_value + 1), id))
      return true;
    fail("%s record %zu: \"%s\" is neither an integer nor a letter and an integer\n", what, record_, key);
  }
  // In a multi-graph file an integer falls through to the string test below, which reports it.
  if (value->type == JSON_INT && !multiple_) {
    if (!value->int_fits) fail("%s %lld is out of the range of node ids", what, value->long_value);
    id = value->int_value;
    return true;
  }
  if (value->type != JSON_STRING) {
    if (multiple_) fail("%s is not a string such as \"n12\", as multi-graph files (-M) give", what);
    fail("%s is not an integer", what);
  }
  const char *text = value->string_value;
  switch (written_node_id(text, id)) {
    case node_id_read: return true;
    case node_id_out_of_range: fail("%s \"%s\" is out of the range of node ids", what, text);
    case node_id_malformed:
      if (multiple_) fail("%s \"%s\" is not of the form n<number>", what, text);
      fail("%s \"%s\" is neither an integer nor of the form n<number>", what, text);
  }
  return false;
}

void graph_json_reader::walk_node(const json_value *record, graph_json_sink &sink, pending &last) {
  const json_value *data = record_data(record, "node");
  if (!data) return;
  const json_value *id_value = member(data, "id");
  // The mapper gives a record without "id" the id read last. That id is already taken if it came
  // from this graph, so such a record can pass only as the first node of its graph.
  int id = last.node_id;
  const bool own_id = id_value != nullptr;
  if (own_id) {
    // The result needs no test: a bad value ends the run inside node_id.
    node_id(id_value, mapper_ ? "node id" : "node", "id", id);
  } else if (!mapper_) {
    fail("node record %zu has no \"id\"\n", record_);
  }
  last.node_id = id;
  const json_value *sequence = member(data, "sequence");
  if (!sequence || sequence->type != JSON_STRING) {
    if (mapper_) fail("node record (id %d) without \"sequence\"", id);
    fail("node record %zu has no \"sequence\" text\n", record_);
  }
  // Counts accepted nodes, not records: if the mapper passes over record 1, record 2 becomes node
  // 0. Edges refer to nodes by this number.
  const uint32_t number = nodes_in_graph_;
  sink.node(graph_json_node{record_, id, sequence->string_value, strlen(sequence->string_value), data});
  uint32_t first;
  // On a clash, first is the number of the earlier node. The bridge passes over no record, so
  // first + 1 is that node's record number.
  if (!ids_.insert(id, number, first)) {
    if (!mapper_) fail("node record %zu: id %d is already the id of node record %u\n", record_, id, first + 1);
    if (!own_id) fail("a node record without \"id\" takes id %d, already a node's", id);
    fail("node id %d given twice", id);
  }
  nodes_in_graph_++;
}

// Turns the id at one end of an edge into the node's number within the graph. last keeps the id
// rather than the number, so an inherited end is looked up afresh among the nodes of the current
// graph.
uint32_t graph_json_reader::node_number(const json_value *data, const char *key, int &last) {
  const json_value *value = member(data, key);
  int id = last;
  if (value) {
    const std::string what = std::string("edge ") + key;
    node_id(value, mapper_ ? what.c_str() : "edge", key, id);
  } else if (!mapper_) {
    fail("edge record %zu has no \"%s\"\n", record_, key);
  }
  last = id;
  uint32_t number;
  if (ids_.find(id, number)) return number;
  if (mapper_) fail_status(1, "cannot find node with id %d in the graph; exit\n", id);
  fail("edge record %zu: %s %d is not a node id\n", record_, key, id);
}

void graph_json_reader::walk_edge(const json_value *record, graph_json_sink &sink, pending &last) {
  const json_value *data = record_data(record, "edge");
  if (!data) return;
  graph_json_edge e{record_, 0, 0, FF, data};
  // Each end has its own carried value: for the mapper, after an edge from 3 to 4, a record giving
  // only "target" 9 runs from 3 to 9.
  e.source = node_number(data, "source", last.source);
  e.target = node_number(data, "target", last.target);
  const json_value *direction = member(data, "direction");
  if (mapper_) {
    // direction_label writes straight into last.direction. A missing or non-string direction
    // therefore leaves the previous edge's label in force, or FF if none came before.
    if (direction && direction->type == JSON_STRING && !direction_label(direction->string_value, last.direction))
      fail_status(1, "Unrecognized direction %s\n", direction->string_value);
    e.label = last.direction;
  } else if (!direction || direction->type != JSON_STRING || !direction_label(direction->string_value, e.label)) {
    fail("edge record %zu: \"direction\" is none of FF, RR, FR, RF (or ff, rr, fr, rf)\n", record_);
  }
  sink.edge(e);
}

// A graph's "firstNodeId", when given, names one of its nodes.
void graph_json_reader::check_first_node(const json_value *graph_data) {
  if (graph_data->type != JSON_OBJECT) return;
  const json_value *first = member(graph_data, "firstNodeId");
  if (!first) return;
  int id;
  uint32_t number;
  if (first->type != JSON_STRING) fail("firstNodeId is not a string such as \"n12\"");
  // The order matters: id is looked up only once written_node_id has read it. "n12" passes when a
  // node of this graph has id 12; the number found is not used.
  if (written_node_id(first->string_value, id) != node_id_read || !ids_.find(id, number))
    fail("firstNodeId \"%s\" names no node of the graph", first->string_value);
}
