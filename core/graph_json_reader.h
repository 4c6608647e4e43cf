// The one reader of graph JSON files, for the graph mapper and the GFA
// bridge: the file read whole through the byte source (plain or gzip, "-" for
// standard input, a pipe read once), checked whole, and its graphs walked
// record by record, each record parsed on its own (the parse tree never
// holds more than one record). A single graph is an object with a "nodes" list of node records and
// an "edges" list of edge records; a multi-graph file holds such graphs in its
// "extremGraphs" list. A record is an object with one "data" object:
//   node  { "data": { "id": ..., "sequence": "ACGT", ... } }
//   edge  { "data": { "source": ..., "target": ..., "direction": "FF", ... } }
// The reader checks the structure, the ids and the directions, and hands each
// record to a sink, which builds its own graph from them (and may read more of
// the data object, such as a "coverage" list). Each program keeps its own
// words for a fault and its own leniency (`graph_json_rules`); a fault ends
// the run with a message naming the file, status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json.h"
#include "node_id.h"
#include "partial_file.h"

// Which program reads, which decides the wording of faults and what is
// forgiven.
enum class graph_json_reader_for {
  // verilap_graph: the graph is single or multiple as asked (-M). A single
  // graph's node ids are integers or the "n<number>" ids this program writes;
  // a multi-graph file's are "n<number>", and each graph's "data" object comes
  // before its lists and may name its first node ("firstNodeId"). A record
  // without "data" is passed over; a member missing from a record takes the
  // value read last (an id, source, target, direction).
  graph_mapper,
  // verilap_gfa: single or multiple as the file says; ids are integers or one
  // letter and an integer; every member must be there.
  gfa,
};

struct graph_json_node {
  size_t record;         // number of the record in its list, from 1
  int id;
  const char *sequence;  // NUL-terminated, in the parsed text
  size_t length;
  const json_value *data;
};

struct graph_json_edge {
  size_t record;
  uint32_t source, target;  // node numbers in the graph, in the order the sink got them (from 0)
  uint8_t label;
  const json_value *data;
};

class graph_json_sink {
 public:
  virtual ~graph_json_sink() = default;
  // A graph begins: `number` counts from 0 in a multi-graph file, -1 for a
  // single graph.
  virtual void begin_graph(int number) = 0;
  virtual void node(const graph_json_node &node) = 0;
  virtual void edge(const graph_json_edge &edge) = 0;
  // Called before a fault's message is written: output the sink holds back
  // comes out first.
  virtual void before_message() {}
};

class graph_json_reader {
 public:
  // What a load keeps of the file besides its graphs.
  struct bytes {
    file_identity identity;  // of the bytes loaded (after inflating)
    std::vector<char> text;  // the text as loaded, NUL-terminated, when keep_text
  };

  // multiple: the graph mapper's -M (the GFA bridge asks the file).
  graph_json_reader(const char *path, graph_json_reader_for reader, bool multiple = false);
  graph_json_reader(const graph_json_reader &) = delete;
  graph_json_reader &operator=(const graph_json_reader &) = delete;

  // Reads and parses the file (keep_text: a copy of the text is kept before
  // the parse rewrites it; identify: the identity of the bytes is computed).
  void read(bool keep_text, bool identify);
  bytes &file() { return bytes_; }
  // Walks the graphs into the sink, in file order.
  void walk(graph_json_sink &sink);
  // Whether the file is a multi-graph file (after walk for the bridge).
  bool multiple() const { return multiple_; }

  // Ends the run with the reader's prefix (the file and, in a multi-graph
  // file, the graph) and the message: for the sink's own checks.
  [[noreturn]] __attribute__((format(printf, 2, 3))) void fail(const char *fmt, ...) const;

 private:
  struct pending;  // the graph mapper's values read last
  void walk_graph(const json_value *graph, graph_json_sink &sink, pending &last);
  void walk_node(const json_value *record, graph_json_sink &sink, pending &last);
  void walk_edge(const json_value *record, graph_json_sink &sink, pending &last);
  const json_value *record_data(const json_value *record, const char *kind);
  bool node_id(const json_value *value, const char *kind, const char *key, int &id);
  uint32_t node_number(const json_value *data, const char *key, int &last);
  void check_first_node(const json_value *graph_data);
  bool holds_graph_list() const;
  [[noreturn]] __attribute__((format(printf, 3, 4))) void fail_status(int status, const char *fmt, ...) const;

  const char *path_;
  bool mapper_;  // the graph mapper's rules, else the bridge's
  std::vector<char> text_;  // the outline and the records point into it
  block_allocator allocator_{1 << 16};  // the outline
  block_allocator records_{1 << 16};    // the record being walked
  json_value *root_ = nullptr;           // the outline
  bytes bytes_;
  bool multiple_ = false;
  graph_json_sink *sink_ = nullptr;  // during the walk
  int graph_ = -1;           // the graph being walked, from 0; -1 for a single graph
  size_t record_ = 0;
  uint32_t nodes_in_graph_ = 0;
  node_id_table ids_;  // of the graph being walked
};
