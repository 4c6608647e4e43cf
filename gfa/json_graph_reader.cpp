/*
 * Turns the records of a graph JSON into a bridge_graph through callbacks made while the JSON
 * reader walks the file. begin_graph must come before a graph's nodes and edges, since it sets the
 * offset added to edge ends and creates the set of pairs met. Nodes and edges append to flat
 * vectors, and their coverage lists must all have the same length, because a record's values are
 * found at its position times read_sets.
 */
#include "json_graph_reader.h"

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

#include "graph_json_reader.h"

namespace {

// A linear search that returns the first child of that name, or null when there is none.
const json_value *member(const json_value *object, const char *name) {
  for (const json_value *v = object->first_child; v; v = v->next_sibling)
    if (v->name && strcmp(v->name, name) == 0) return v;
  return nullptr;
}

// Fills a bridge_graph from the reader's records, with their coverage lists.
class bridge_builder : public graph_json_sink {
 public:
  bridge_builder(const graph_json_reader &reader, bridge_graph &graph) : reader_(reader), graph_(graph) {}

  void begin_graph(int number) override {
    graph_number_ = number + 1;  // 0 for a single graph
    // Edge ends are relative to their own graph: with 10 nodes already stored, source 2 becomes
    // node number 12.
    first_node_ = static_cast<uint32_t>(graph_.node_count());
    pairs_.reset(new edge_pair_set(0));
  }

  void node(const graph_json_node &n) override {
    if (n.length == 0) reader_.fail("node record %zu has an empty sequence\n", n.record);
    for (size_t i = 0; i < n.length; i++)
      if (!sequence_letter(static_cast<unsigned char>(n.sequence[i])))
        reader_.fail("node record %zu: the sequence holds the byte 0x%02x, not a letter\n", n.record,
                     static_cast<unsigned char>(n.sequence[i]));
    if (graph_.node_count() >= static_cast<size_t>(INT32_MAX)) reader_.fail("too many nodes\n");
    graph_.add_node(n.id, n.sequence, n.length);
    if (graph_number_ > 0) graph_.graph_numbers.push_back(graph_number_);
    const int sets = coverage(n.data, "node", n.record, graph_.node_coverage);
    // The node is already added, so a count of 1 means the first node of the file, whose list
    // length then binds the later records.
    if (graph_.node_count() == 1) graph_.read_sets = sets;
    check_read_sets(sets, "node", n.record);
  }

  void edge(const graph_json_edge &e) override {
    const bridge_edge edge{first_node_ + e.source, first_node_ + e.target, e.label};
    // Noted first because the values are appended, and their number checked, before the pair is
    // known to be new.
    const size_t before = graph_.edge_coverage.size();
    check_read_sets(coverage(e.data, "edge", e.record, graph_.edge_coverage), "edge", e.record);
    if (!pairs_->insert(edge)) {
      graph_.edge_coverage.resize(before);  // the pair is kept with its first edge's counts
      return;
    }
    graph_.edges.push_back(edge);
  }

 private:
  // Appends the "avg_coverage" values of the "coverage" list to `out` (node
  // averages may have decimals, edge counters are integers); returns their
  // number.
  template <typename T>
  int coverage(const json_value *data, const char *kind, size_t record, std::vector<T> &out) {
    const bool whole = std::is_integral<T>::value;
    const json_value *list = member(data, "coverage");
    if (!list) return 0;
    if (list->type != JSON_ARRAY) reader_.fail("%s record %zu: \"coverage\" is not a list\n", kind, record);
    int count = 0;
    for (const json_value *entry = list->first_child; entry; entry = entry->next_sibling, count++) {
      const json_value *v = entry->type == JSON_OBJECT ? member(entry, "avg_coverage") : nullptr;
      bool number = v && (v->type == JSON_INT || (!whole && v->type == JSON_FLOAT));
      T value = !number ? 0 : v->type == JSON_INT ? static_cast<T>(v->int_value) : static_cast<T>(v->float_value);
      // Written as a negation so that a NaN, which compares false with 0, is refused along with
      // negative values.
      if (!number || !(value >= 0))
        reader_.fail("%s record %zu: coverage entry %d has no \"avg_coverage\" %s of 0 or more\n", kind, record,
                     count + 1, whole ? "integer" : "number");
      out.push_back(value);
    }
    return count;
  }

  // A mismatch ends the run, so the uneven values already appended to the coverage vector are not
  // used.
  void check_read_sets(int count, const char *kind, size_t record) {
    if (count != graph_.read_sets)
      reader_.fail("%s record %zu has %d coverage entries, the first node record %d\n", kind, record, count,
                   graph_.read_sets);
  }

  const graph_json_reader &reader_;
  bridge_graph &graph_;
  int graph_number_ = 0;    // from 1 in a multi-graph file
  uint32_t first_node_ = 0;  // number of the graph's first node
  std::unique_ptr<edge_pair_set> pairs_;
};

}  // namespace

void read_graph_json(const char *path, bridge_graph &graph) {
  graph_json_reader reader(path, graph_json_reader_for::gfa);
  reader.read(false, false);
  bridge_builder builder(reader, graph);
  reader.walk(builder);
}
