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

// Builds the graphs of one load from the reader's records, each in one go
// once its records are all read (the sequences still in the reader's text).
// The graphs are owned here until the load is done: a fatal path that hands
// control back instead of ending the run (a fuzz harness) leaks nothing.
class graph_builder : public graph_json_sink {
 public:
  graph_builder(const char *path, bool single) : path_(path), single_(single) {}

  void begin_graph(int) override {
    build();
    graphs_.emplace_back(new DBG());
    graphs_.back()->graph_file = path_;
  }

  void node(const graph_json_node &n) override {
    if (single_) lines_.add(n.sequence, static_cast<int>(records_.nodes.size()));
    records_.nodes.push_back({n.sequence, static_cast<uint32_t>(n.length), n.id});
  }

  void edge(const graph_json_edge &e) override { records_.edges.push_back({e.source, e.target, e.label}); }

  void before_message() override { lines_.flush(); }

  // While the reader's text is there.
  std::vector<DBG *> release() {
    build();
    lines_.flush();
    std::vector<DBG *> graphs;
    for (std::unique_ptr<DBG> &g : graphs_) graphs.push_back(g.release());
    return graphs;
  }

 private:
  // The graph begun last, from its records.
  void build() {
    if (graphs_.empty()) return;
    graphs_.back()->build(records_);
    records_.nodes.clear();
    records_.edges.clear();
  }

  const char *path_;
  bool single_;
  node_lines lines_;
  std::vector<std::unique_ptr<DBG>> graphs_;
  graph_records records_;  // of the graph begun last
};

std::vector<DBG *> load(const char *path, bool multiple, graph_file_bytes *bytes) {
  graph_json_reader reader(path, graph_json_reader_for::graph_mapper, multiple);
  graph_builder builder(path, !multiple);
  reader.read(bytes && bytes->keep_text, bytes && bytes->identify);
  reader.walk(builder);
  std::vector<DBG *> graphs = builder.release();
  if (bytes) {
    bytes->identity = reader.file().identity;
    bytes->text.swap(reader.file().text);
  }
  return graphs;
}

}  // namespace

DBG *load_json(const char *path, graph_file_bytes *bytes) { return load(path, false, bytes)[0]; }

std::vector<DBG *> load_fanbrook_json(const char *path, graph_file_bytes *bytes) {
  std::vector<DBG *> graphs = load(path, true, bytes);
  printf("DONE, read %d graphs \n", static_cast<int>(graphs.size()));
  return graphs;
}
