#include "Loader.h"

#include <cstdio>
#include <memory>
#include <string>

#include "fatal.h"
#include "graph_json_reader.h"

namespace {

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

// Builds the graphs of one load from the reader's records. The graphs are
// owned here until the load is done: a fatal path that hands control back
// instead of ending the run (a fuzz harness) leaks nothing.
class graph_builder : public graph_json_sink {
 public:
  graph_builder(const char *path, bool single) : path_(path), single_(single) {}

  void begin_graph(int) override {
    graphs_.emplace_back(new DBG());
    graphs_.back()->graph_file = path_;
  }

  void node(const graph_json_node &n) override {
    DBG &g = *graphs_.back();
    if (single_) lines_.add(n.sequence, static_cast<int>(g.nodes.size()));
    g.nodes.push_back(new Node_dbg(n.sequence, n.id));
  }

  void edge(const graph_json_edge &e) override {
    DBG &g = *graphs_.back();
    g.nodes[e.source]->add_child(g.nodes[e.target], e.label);
  }

  void before_message() override { lines_.flush(); }

  std::vector<DBG *> release() {
    lines_.flush();
    std::vector<DBG *> graphs;
    for (std::unique_ptr<DBG> &g : graphs_) graphs.push_back(g.release());
    return graphs;
  }

 private:
  const char *path_;
  bool single_;
  node_lines lines_;
  std::vector<std::unique_ptr<DBG>> graphs_;
};

std::vector<DBG *> load(const char *path, bool multiple, graph_file_bytes *bytes) {
  graph_json_reader reader(path, graph_json_reader_for::graph_mapper, multiple);
  graph_builder builder(path, !multiple);
  reader.read(bytes && bytes->keep_text, bytes && bytes->identify);
  reader.walk(builder);
  if (bytes) {
    bytes->identity = reader.file().identity;
    bytes->text.swap(reader.file().text);
  }
  return builder.release();
}

}  // namespace

DBG *load_json(const char *path, graph_file_bytes *bytes) { return load(path, false, bytes)[0]; }

std::vector<DBG *> load_fanbrook_json(const char *path, graph_file_bytes *bytes) {
  std::vector<DBG *> graphs = load(path, true, bytes);
  printf("DONE, read %d graphs \n", static_cast<int>(graphs.size()));
  return graphs;
}
