#include "json_graph_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "fatal.h"
#include "gfa_reader.h"
#include "whole_file.h"
#include "edge_label.h"
#include "json.h"

namespace {

const json_value *member(const json_value *object, const char *name) {
  for (const json_value *v = object->first_child; v; v = v->next_sibling)
    if (v->name && strcmp(v->name, name) == 0) return v;
  return nullptr;
}

class graph_walker {
 public:
  graph_walker(const char *path, bridge_graph &graph) : path(path), graph(graph) {}

  // A single graph, or the graphs of a multi-graph file ("extremGraphs").
  void walk(const json_value *root) {
    const json_value *graphs = root->type == JSON_OBJECT ? member(root, "extremGraphs") : nullptr;
    if (!graphs) return walk_graph(root, "at the top level");
    if (graphs->type != JSON_ARRAY) fail("\"extremGraphs\" is not a list\n");
    if (!graphs->first_child) fail("\"extremGraphs\" holds no graph\n");
    for (const json_value *g = graphs->first_child; g; g = g->next_sibling) {
      graph_number++;
      walk_graph(g, "in the graph");
    }
  }

 private:
  void walk_graph(const json_value *root, const char *where) {
    const json_value *nodes = root->type == JSON_OBJECT ? member(root, "nodes") : nullptr;
    if (!nodes || nodes->type != JSON_ARRAY) fail("there is no \"nodes\" list %s\n", where);
    const json_value *edges = member(root, "edges");
    if (edges && edges->type != JSON_ARRAY) fail("\"edges\" is not a list\n");
    record_number = 0;
    first_node = static_cast<uint32_t>(graph.node_count());
    for (const json_value *v = nodes->first_child; v; v = v->next_sibling) {
      record_number++;
      add_node(v);
    }
    if (!edges) return;
    size_t listed = 0;
    for (const json_value *v = edges->first_child; v; v = v->next_sibling) listed++;
    edge_pair_set pairs(listed);
    record_number = 0;
    for (const json_value *v = edges->first_child; v; v = v->next_sibling) {
      record_number++;
      add_edge(v, pairs);
    }
  }

  [[noreturn]] __attribute__((format(printf, 2, 3))) void fail(const char *fmt, ...) {
    fprintf(stderr, "%s: ", path);
    if (graph_number > 0) fprintf(stderr, "graph %d: ", graph_number);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fatal_exit(1);
  }

  const json_value *record_data(const json_value *record, const char *kind) {
    const json_value *data = record->type == JSON_OBJECT ? member(record, "data") : nullptr;
    if (!data || data->type != JSON_OBJECT) fail("%s record %zu has no \"data\" object\n", kind, record_number);
    return data;
  }

  // An integer, or a string of one letter and an integer ("n12").
  int node_id(const json_value *data, const char *key, const char *kind) {
    const json_value *v = member(data, key);
    if (!v) fail("%s record %zu has no \"%s\"\n", kind, record_number, key);
    if (v->type == JSON_INT) return v->int_value;
    int id;
    if (v->type == JSON_STRING && v->string_value[0] &&
        integer_name(v->string_value + 1, strlen(v->string_value + 1), id))
      return id;
    fail("%s record %zu: \"%s\" is neither an integer nor a letter and an integer\n", kind, record_number, key);
  }

  // Appends the "avg_coverage" values of the "coverage" list to `out` (node
  // averages may have decimals, edge counters are integers); returns their
  // number.
  template <typename T>
  int coverage(const json_value *data, const char *kind, std::vector<T> &out) {
    const bool whole = std::is_integral<T>::value;
    const json_value *list = member(data, "coverage");
    if (!list) return 0;
    if (list->type != JSON_ARRAY) fail("%s record %zu: \"coverage\" is not a list\n", kind, record_number);
    int count = 0;
    for (const json_value *entry = list->first_child; entry; entry = entry->next_sibling, count++) {
      const json_value *v = entry->type == JSON_OBJECT ? member(entry, "avg_coverage") : nullptr;
      bool number = v && (v->type == JSON_INT || (!whole && v->type == JSON_FLOAT));
      T value = !number ? 0 : v->type == JSON_INT ? static_cast<T>(v->int_value) : static_cast<T>(v->float_value);
      if (!number || !(value >= 0))
        fail("%s record %zu: coverage entry %d has no \"avg_coverage\" %s of 0 or more\n", kind, record_number,
             count + 1, whole ? "integer" : "number");
      out.push_back(value);
    }
    return count;
  }

  void check_read_sets(int count, const char *kind) {
    if (count != graph.read_sets)
      fail("%s record %zu has %d coverage entries, the first node record %d\n", kind, record_number, count,
           graph.read_sets);
  }

  void add_node(const json_value *record) {
    const json_value *data = record_data(record, "node");
    int id = node_id(data, "id", "node");
    const json_value *sequence = member(data, "sequence");
    if (!sequence || sequence->type != JSON_STRING) fail("node record %zu has no \"sequence\" text\n", record_number);
    const char *letters = sequence->string_value;
    size_t length = strlen(letters);
    if (length == 0) fail("node record %zu has an empty sequence\n", record_number);
    for (size_t i = 0; i < length; i++)
      if (!sequence_letter(static_cast<unsigned char>(letters[i])))
        fail("node record %zu: the sequence holds the byte 0x%02x, not a letter\n", record_number,
             static_cast<unsigned char>(letters[i]));
    if (graph.node_count() >= static_cast<size_t>(INT32_MAX)) fail("too many nodes\n");
    auto inserted = node_numbers.emplace(node_key(id), static_cast<uint32_t>(graph.node_count()));
    if (!inserted.second)
      fail("node record %zu: id %d is already the id of node record %u\n", record_number, id,
           inserted.first->second + 1 - first_node);
    graph.add_node(id, letters, length);
    if (graph_number > 0) graph.graph_numbers.push_back(graph_number);
    int sets = coverage(data, "node", graph.node_coverage);
    if (graph.node_count() == 1) graph.read_sets = sets;
    check_read_sets(sets, "node");
  }

  uint32_t node_number(const json_value *data, const char *key) {
    int id = node_id(data, key, "edge");
    auto found = node_numbers.find(node_key(id));
    if (found == node_numbers.end()) fail("edge record %zu: %s %d is not a node id\n", record_number, key, id);
    return found->second;
  }

  void add_edge(const json_value *record, edge_pair_set &pairs) {
    const json_value *data = record_data(record, "edge");
    bridge_edge e{node_number(data, "source"), node_number(data, "target"), 0};
    const json_value *direction = member(data, "direction");
    if (!direction || direction->type != JSON_STRING || !direction_label(direction->string_value, e.label))
      fail("edge record %zu: \"direction\" is none of FF, RR, FR, RF (or ff, rr, fr, rf)\n", record_number);
    size_t before = graph.edge_coverage.size();
    check_read_sets(coverage(data, "edge", graph.edge_coverage), "edge");
    if (!pairs.insert(e)) {
      graph.edge_coverage.resize(before);  // the pair is kept with its first edge's counts
      return;
    }
    graph.edges.push_back(e);
  }

  // Graphs of a multi-graph file may share ids.
  int64_t node_key(int id) const { return static_cast<int64_t>(graph_number) << 32 | static_cast<uint32_t>(id); }

  const char *path;
  bridge_graph &graph;
  int graph_number = 0;  // from 1 in a multi-graph file
  uint32_t first_node = 0;  // number of the graph's first node
  size_t record_number = 0;
  std::unordered_map<int64_t, uint32_t> node_numbers;
};

}  // namespace

void read_graph_json(const char *path, bridge_graph &graph) {
  std::vector<char> text;
  std::string damage;
  errno = 0;
  switch (read_whole_file(path, text, damage)) {
    case file_unopened:
      fatal(1, "%s: cannot open: %s\n", path, strerror(errno ? errno : ENOENT));
    case file_damaged:
      fatal(1, "%s: the file is damaged or truncated (%s)\n", path, damage.c_str());
    case file_read:
      break;
  }
  block_allocator allocator(1024);
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  json_value *root = json_parse(text.data(), &error_pos, &error_desc, &error_line, &allocator);
  if (!root) {
    if (error_desc) fatal(1, "%s:%d: not valid JSON: %s\n", path, error_line, error_desc);
    fatal(1, "%s: the file holds no JSON value\n", path);
  }
  graph_walker(path, graph).walk(root);
}
