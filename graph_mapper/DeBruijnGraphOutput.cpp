// Writing graphs as JSON text, and rewriting a multi-graph file with the
// edited graphs.
#include <regex.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "DeBruijnGraph.h"
#include "TextBuffer.h"
#include "fatal.h"

namespace {

// Text is formatted in chunks of about this many bytes, one per thread at a
// time, and written in order: the memory held is a chunk per thread, whatever
// the size of the graph.
constexpr size_t kChunkBytes = 1 << 20;

// The per-read-set coverage list of a node or edge record; `value` writes the
// value of read set j.
template <typename WriteValue>
void coverage_list(TextBuffer &out, int number_of_read_sets, WriteValue value) {
  out.text(", \"coverage\":[\n");
  for (int j = 0; j < number_of_read_sets; j++) {
    out.text("\t\t{\n\t\t\t\"id\":\"file_");
    out.integer(j + 1);
    out.text("\",\n\t\t\t\"avg_coverage\": ");
    value(j);
    out.text(j < number_of_read_sets - 1 ? "\n\t\t},\n" : "\n\t\t}\n");
  }
  out.text("]\n");
}

void node_record(TextBuffer &out, const DBG &g, const Node_dbg *node, int number_of_read_sets, bool coverage,
                 bool last) {
  const Mapped_Fragment &f = node->fragment;
  out.text("{ \"data\": { \"id\": \"n");
  out.integer(node->id);
  out.text("\", \"sequence\": \"");
  out.text(f.sequence, static_cast<size_t>(f.length));
  out.text("\"");
  if (coverage) coverage_list(out, number_of_read_sets, [&](int j) { out.fixed2(g.average_coverage(node, j)); });
  out.text(", \"length\": ");
  out.unsigned_integer(static_cast<unsigned long>(f.length));
  out.text(last ? " }}\n" : " }},\n");
}

// Edge number `number` of the graph (from 0), numbered `name` in the file.
void edge_record(TextBuffer &out, const DBG &g, const Node_dbg *source, const Edge_dbg *e, int number_of_read_sets, long number,
                 int name, bool coverage) {
  out.text(number == 0 ? "\n" : ",\n");
  out.text("{ \"data\":{ \"id\": \"e");
  out.integer(name);
  out.text("\", \"source\": \"n");
  out.integer(source->id);
  out.text("\",\"target\": \"n");
  out.integer(e->target_node->id);
  out.text("\",\"direction\": \"");
  out.text(label_text(e->label));
  out.text("\"");
  if (coverage) coverage_list(out, number_of_read_sets, [&](int j) { out.integer(j < g.counters.read_sets() ? g.edge_coverage(e, j) : 0); });
  out.text("}}");
}

// Cuts items 0 .. count - 1 into runs of about kChunkBytes of text by their
// estimated sizes; returns the first item of every run, then count.
template <typename Size>
std::vector<size_t> chunk_starts(size_t count, Size size) {
  std::vector<size_t> starts{0};
  size_t bytes = 0;
  for (size_t i = 0; i < count; i++) {
    bytes += size(i);
    if (bytes >= kChunkBytes && i + 1 < count) {
      starts.push_back(i + 1);
      bytes = 0;
    }
  }
  starts.push_back(count);
  return starts;
}

// Fills the text of every chunk, fill(c, buffer) for chunk c, and writes the
// chunks in order: each thread, the calling one among them, formats the next
// chunk not taken into a buffer of its own and writes it once the chunks
// before it are written. Waiting threads sleep rather than spin, so that a
// busy machine's cores go to the threads that format. Threads that cannot be
// made leave the work to the others.
template <typename Fill>
void write_chunks(FILE *out, size_t chunks, int threads, Fill fill) {
  std::atomic<size_t> next_chunk{0};
  std::mutex turn;
  std::condition_variable written;
  size_t next_to_write = 0;
  auto work = [&] {
    TextBuffer text;
    for (size_t c; (c = next_chunk++) < chunks;) {
      text.clear();
      fill(c, text);
      std::unique_lock<std::mutex> lock(turn);
      written.wait(lock, [&] { return next_to_write == c; });
      text.write(out);
      next_to_write++;
      written.notify_all();
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), chunks);
  for (size_t t = 1; t < wanted; t++) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error &) {
      break;
    }
  }
  work();
  for (std::thread &t : helpers) t.join();
}

int bracket_balance(const char *line, size_t len) {
  int d = 0;
  for (size_t i = 0; i < len; i++) {
    if (line[i] == '[' || line[i] == '{') d++;
    else if (line[i] == ']' || line[i] == '}') d--;
  }
  return d;
}

void write_line(FILE *out, const std::string &line) { fwrite(line.data(), 1, line.size(), out); }

}  // namespace

float DBG::average_coverage(const Node_dbg *x, int j) const {
  const Mapped_Fragment &f = x->fragment;
  if (f.length == 0 || f.counters_at == kUncounted || j >= counters.read_sets()) return 0.0f;
  float sum = 0.0f;
  for (uint64_t p = f.counters_at, end = p + static_cast<uint64_t>(f.length); p < end; p++)
    sum += static_cast<float>(counters.position(j, p));
  return sum / static_cast<float>(f.length);
}

void DBG::output_graph(FILE *out, int number_of_read_sets, int &edge_counter, bool coverage, bool wrap,
                       int threads) const {
  const size_t per_set = coverage ? 64 * static_cast<size_t>(number_of_read_sets) : 0;
  if (wrap) fputs("{\n", out);
  fputs("\"nodes\": [\n", out);
  const std::vector<size_t> node_runs =
      chunk_starts(nodes.size(), [&](size_t i) { return static_cast<size_t>(nodes[i]->fragment.length) + 64 + per_set; });
  write_chunks(out, node_runs.size() - 1, threads, [&](size_t c, TextBuffer &text) {
    for (size_t i = node_runs[c]; i < node_runs[c + 1]; i++)
      node_record(text, *this, nodes[i], number_of_read_sets, coverage, i + 1 == nodes.size());
  });
  fputs("],\n\"edges\": [\n", out);
  // Edges are numbered in node order, each node's in its list's order.
  std::vector<long> edges_before(nodes.size() + 1, 0);
  for (size_t i = 0; i < nodes.size(); i++) edges_before[i + 1] = edges_before[i] + static_cast<long>(nodes[i]->edges.size());
  const std::vector<size_t> edge_runs =
      chunk_starts(nodes.size(), [&](size_t i) { return nodes[i]->edges.size() * (96 + per_set); });
  const int first_name = edge_counter;
  write_chunks(out, edge_runs.size() - 1, threads, [&](size_t c, TextBuffer &text) {
    for (size_t i = edge_runs[c]; i < edge_runs[c + 1]; i++) {
      const Node_dbg *node = nodes[i];
      for (size_t e = 0; e < node->edges.size(); e++) {
        const long number = edges_before[i] + static_cast<long>(e);
        edge_record(text, *this, node, node->edges[e], number_of_read_sets, number, first_name + static_cast<int>(number),
                    coverage);
      }
    }
  });
  edge_counter += static_cast<int>(edges_before.back());
  fputs("\n]", out);
  if (wrap) fputs("}", out);
}

void DBG::set_firstNodeId(std::string &line) const {
  if (line.find("firstNodeId") == std::string::npos) return;
  regex_t re;
  if (regcomp(&re, "(n[0-9]+)", REG_EXTENDED) != 0) fatal(1, "REGEX ERROR !\n");
  regmatch_t match;
  if (regexec(&re, line.c_str(), 1, &match, 0) == 0 && !nodes.empty()) {
    const std::string id = "n" + std::to_string(nodes[0]->id);
    line.replace(static_cast<size_t>(match.rm_so), static_cast<size_t>(match.rm_eo - match.rm_so), id);
  }
  regfree(&re);
}

// The input, the text of the multi-graph file as loaded, is copied line by line. The first line mentioning "extremGraphs"
// opens the graph section; from there each graph object runs from its head
// line to the line on which the bracket depth falls back to 1 or less after
// having been above 1. Inside a graph object the lines from the first one
// mentioning "nodes" or "edges" to the closing line are replaced by the lists
// of the matching graph. A graph object without a loaded graph is copied
// unchanged.
void DBG::output_graphs(const std::vector<char> &input, FILE *out, int number_of_read_sets, bool coverage,
                        const std::vector<DBG *> &graphs, int threads) {
  printf("output graph coverage = %s\n", coverage ? "true" : "false");

  enum { COPY, HEAD, BODY } state = COPY;
  size_t k = 0;  // graph object index
  int depth = 0;
  int edge_counter = 0;
  bool copying = false, deep = false;
  std::string line;
  const char *next = input.data();
  const char *const end = next + (input.empty() ? 0 : input.size() - 1);  // the NUL after the text is not copied
  while (next < end) {
    const char *feed = static_cast<const char *>(memchr(next, '\n', static_cast<size_t>(end - next)));
    const size_t length = feed ? static_cast<size_t>(feed - next) + 1 : static_cast<size_t>(end - next);
    line.assign(next, length);
    next += length;
    const DBG *graph = k < graphs.size() ? graphs[k] : nullptr;
    if (state == COPY) {
      if (line.find("extremGraphs") == std::string::npos) {
        write_line(out, line);
        continue;
      }
      depth = 0;
      state = HEAD;
    }
    if (state == HEAD) {
      if (graph) graph->set_firstNodeId(line);
      write_line(out, line);
      fputc('\n', out);
      depth += bracket_balance(line.data(), line.size());
      if (depth == 0) {
        state = COPY;
      } else {
        state = BODY;
        copying = true;
        deep = false;
      }
      continue;
    }
    depth += bracket_balance(line.data(), line.size());
    if (!graph) {
      write_line(out, line);
    } else if (line.find("nodes") != std::string::npos || line.find("edges") != std::string::npos) {
      copying = false;
    } else if (copying) {
      graph->set_firstNodeId(line);
      write_line(out, line);
    }
    if (depth > 1) {
      deep = true;
      continue;
    }
    if (!deep) continue;
    if (graph) {
      graph->output_graph(out, number_of_read_sets, edge_counter, coverage, false, threads);
      fputc('\n', out);
      write_line(out, line);
      fputc(' ', out);
    }
    k++;
    state = HEAD;
  }
  fflush(out);  // out may be a buffered stream on standard output
  printf("I have output %d subgraphs\n", static_cast<int>(k));
}
