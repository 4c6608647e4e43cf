// Writing graphs as JSON text, and rewriting a multi-graph file with the
// edited graphs.
#include <regex.h>

#include <cstdlib>
#include <cstring>

#include "DeBruijnGraph.h"
#include "fatal.h"

namespace {

// The per-read-set coverage list of a node or edge record; `value` prints the
// value line of read set j.
template <typename PrintValue>
void output_coverage_list(FILE *out, int number_of_read_sets, PrintValue value) {
  fprintf(out, ", \"coverage\":[\n");
  for (int j = 0; j < number_of_read_sets; j++) {
    fprintf(out, "\t\t{\n");
    fprintf(out, "\t\t\t\"id\":\"file_%d\",\n", j + 1);
    value(j);
    fprintf(out, "\t\t}%s\n", j < number_of_read_sets - 1 ? "," : "");
  }
  fprintf(out, "]\n");
}

void output_node(FILE *out, const Node_dbg *node, int number_of_read_sets, bool coverage, bool last) {
  const Mapped_Fragment &f = node->fragment;
  fprintf(out, "{ \"data\": { \"id\": \"n%d\", \"sequence\": \"%s\"", node->id, f.sequence);
  if (coverage)
    output_coverage_list(out, number_of_read_sets,
                         [&](int j) { fprintf(out, "\t\t\t\"avg_coverage\": %.2f\n", average_coverage(f, j)); });
  fprintf(out, ", \"length\": %lu", static_cast<unsigned long>(f.length));
  fprintf(out, last ? " }}\n" : " }},\n");
}

void output_edge(FILE *out, const Node_dbg *source, const Edge_dbg *e, int number_of_read_sets, int &edge_counter,
                 bool coverage) {
  fprintf(out, "{ \"data\":{ \"id\": \"e%d\", \"source\": \"n%d\",\"target\": \"n%d\",\"direction\":", edge_counter++,
          source->id, e->target_node->id);
  fprintf(out, " \"%s\"", label_text(e->label));
  if (coverage)
    output_coverage_list(out, number_of_read_sets,
                         [&](int j) { fprintf(out, "\t\t\t\"avg_coverage\": %d\n", e->coverage ? e->coverage[j] : 0); });
  fprintf(out, "}}");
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

float average_coverage(const Mapped_Fragment &f, int j) {
  if (f.length == 0 || !f.coverage || j >= f.coverage_rows) return 0.0f;
  float sum = 0.0f;
  const uint8_t *row = f.coverage[j];
  for (int p = 0; p < f.length; p++) sum += static_cast<float>(row[p]);
  return sum / static_cast<float>(f.length);
}

void DBG::output_graph(FILE *out, int number_of_read_sets, int &edge_counter, bool coverage, bool wrap) const {
  if (wrap) fprintf(out, "{\n");
  fprintf(out, "\"nodes\": [\n");
  for (size_t i = 0; i < nodes.size(); i++)
    output_node(out, nodes[i], number_of_read_sets, coverage, i + 1 == nodes.size());
  fprintf(out, "],\n\"edges\": [\n");
  bool first_node_with_edges = true;
  for (const Node_dbg *node : nodes) {
    if (node->edges.empty()) continue;
    fprintf(out, first_node_with_edges ? "\n" : ",\n");
    first_node_with_edges = false;
    for (size_t i = 0; i < node->edges.size(); i++) {
      if (i > 0) fprintf(out, ",\n");
      output_edge(out, node, node->edges[i], number_of_read_sets, edge_counter, coverage);
    }
  }
  fprintf(out, "\n]");
  if (wrap) fprintf(out, "}");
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
                        const std::vector<DBG *> &graphs) {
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
      graph->output_graph(out, number_of_read_sets, edge_counter, coverage, false);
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
