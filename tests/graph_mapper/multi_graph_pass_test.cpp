// Differential test of the one-pass run over many graphs: random multi-graph
// files are mapped by verilap_graph (one pass over the reads for all graphs,
// with one and with four mapping threads, and with the default) and by the
// graph-by-graph run it replaces, kept here as the reference: for each graph
// in turn, check, index, map every read with the plain mapper, report, edit.
// Standard output, standard error, exit status and the output file must be
// the same, in coverage and in modify mode, and when a graph lists an edge
// without its reverse (which ends the run while mapping or editing it).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "Loader.h"
#include "fatal.h"
#include "graph_test_util.h"
#include "nucleotide.h"
#include "plain_mapper.h"
#include "seed_index.h"
#include "test_output.h"

namespace {

class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  int below(int n) { return static_cast<int>(gen_() % static_cast<unsigned>(n)); }
  bool one_in(int n) { return below(n) == 0; }
  std::string text(int n) {
    std::string s(static_cast<size_t>(n), 'A');
    for (char &c : s) c = "ACGT"[below(4)];
    return s;
  }

 private:
  std::mt19937 gen_;
};

// One random run: a multi-graph file, read sets and the options.
struct Case {
  std::string dir, graph_path, output_path;
  std::vector<std::string> read_paths;
  std::vector<std::vector<std::string>> sets;
  int k = 5, min_coverage = 2, max_substitutions = 1;
  bool modify = false;
};

struct Node {
  std::string id, text;
};
struct Graph {
  std::vector<Node> nodes;
  std::vector<std::tuple<int, int, uint8_t>> edges;  // listed with their reverses
};

void link(Graph &g, int a, int b, uint8_t label) {
  g.edges.emplace_back(a, b, label);
  if (a != b || label == FF || label == RR) g.edges.emplace_back(b, a, reverse_label(label));
}

// A chain of nodes cut from the genome, overlapping by k - 1 letters, each
// stored in either orientation; sometimes a copy of a node on the same
// links (an exact copy ties, a copy with a substitution competes), an
// isolated palindromic node, or a link between nodes that do not overlap.
Graph random_graph(Random &r, const std::string &genome, int k, int &next_id, bool break_it,
                   std::vector<std::pair<int, int>> &covered) {
  Graph g;
  int start = r.below(static_cast<int>(genome.size()) - 4 * k);
  const int first = start;
  const int nodes = 1 + r.below(5);
  std::vector<bool> reversed;
  for (int i = 0; i < nodes && start + k <= static_cast<int>(genome.size()); i++) {
    const int len = std::min(k + r.below(12), static_cast<int>(genome.size()) - start);
    std::string text = genome.substr(start, len);
    reversed.push_back(r.one_in(3));
    if (reversed.back()) text = reverse_complement(text);
    g.nodes.push_back({"n" + std::to_string(next_id++), text});
    if (i > 0) {
      const bool ra = reversed[i - 1], rb = reversed[i];
      link(g, i - 1, i, ra ? (rb ? RR : RF) : (rb ? FR : FF));
    }
    start += len - (k - 1);
  }
  covered.emplace_back(first, start + k - 1);
  if (r.one_in(3) && !g.nodes.empty()) {
    const int original = r.below(static_cast<int>(g.nodes.size()));
    std::string text = g.nodes[original].text;
    if (r.one_in(2)) text[text.size() / 2] = text[text.size() / 2] == 'A' ? 'C' : 'A';
    g.nodes.push_back({"n" + std::to_string(next_id++), text});
    const int copy = static_cast<int>(g.nodes.size()) - 1;
    const std::vector<std::tuple<int, int, uint8_t>> edges = g.edges;
    for (const auto &e : edges)
      if (std::get<0>(e) == original && std::get<1>(e) != original) link(g, copy, std::get<1>(e), std::get<2>(e));
  }
  if (r.one_in(4)) {
    const std::string half = genome.substr(r.below(static_cast<int>(genome.size()) - k), (k + 1) / 2 + r.below(4));
    g.nodes.push_back({"n" + std::to_string(next_id++), half + reverse_complement(half)});
  }
  if (break_it && g.nodes.size() >= 2) {
    // The last k - 1 letters of the first node do not open the last one.
    const int a = 0, b = static_cast<int>(g.nodes.size()) - 1;
    g.nodes[b].text = std::string(k, 'T') + g.nodes[b].text;
    g.nodes[a].text += "G";
    link(g, a, b, FF);
  }
  return g;
}

std::string multi_graph_json(const std::vector<Graph> &graphs) {
  std::string s = "{\n  \"extremGraphs\": [\n";
  int edge = 0;
  for (size_t i = 0; i < graphs.size(); i++) {
    const Graph &g = graphs[i];
    s += "    {\n      \"data\": {\n        \"firstNodeId\": \"" + g.nodes[0].id + "\"\n      },\n";
    s += "      \"nodes\": [\n";
    for (size_t n = 0; n < g.nodes.size(); n++)
      s += "        { \"data\": { \"id\": \"" + g.nodes[n].id + "\", \"sequence\": \"" + g.nodes[n].text + "\" } }" +
           (n + 1 < g.nodes.size() ? ",\n" : "\n");
    s += "      ],\n      \"edges\": [\n";
    for (size_t e = 0; e < g.edges.size(); e++) {
      const auto &x = g.edges[e];
      s += "        { \"data\": { \"id\": \"e" + std::to_string(edge++) + "\", \"source\": \"" +
           g.nodes[std::get<0>(x)].id + "\", \"target\": \"" + g.nodes[std::get<1>(x)].id + "\", \"direction\": \"" +
           label_text(std::get<2>(x)) + "\" } }" + (e + 1 < g.edges.size() ? ",\n" : "\n");
    }
    s += std::string("      ]\n    }") + (i + 1 < graphs.size() ? ",\n" : "\n");
  }
  s += "  ],\n  \"tool\": \"Fanbrook\"\n}\n";
  return s;
}

Case random_case(unsigned seed, const std::string &dir) {
  Random r(seed);
  Case c;
  c.dir = dir;
  c.k = 5 + 2 * r.below(3);
  c.min_coverage = 1 + r.below(3);
  c.max_substitutions = r.below(3);
  c.modify = r.one_in(2);
  const std::string genome = r.text(150 + r.below(250));
  std::vector<Graph> graphs;
  const int count = 2 + r.below(14);
  const int broken = r.one_in(4) ? r.below(count) : -1;
  int next_id = 1;
  std::vector<std::pair<int, int>> covered;  // genome stretches that some graph spells
  for (int i = 0; i < count; i++) {
    if (i > 0 && r.one_in(5)) {
      Graph copy = graphs[r.below(i)];  // the same sequences in another graph
      for (Node &n : copy.nodes) n.id = "n" + std::to_string(next_id++);
      graphs.push_back(copy);
    } else {
      graphs.push_back(random_graph(r, genome, c.k, next_id, i == broken, covered));
    }
  }
  // Now and then an edge listed without its reverse.
  for (Graph &g : graphs)
    if (r.one_in(8) && !g.edges.empty()) g.edges.erase(g.edges.begin() + r.below(static_cast<int>(g.edges.size())));
  c.graph_path = dir + "/graphs.json";
  write_text_file(c.graph_path, multi_graph_json(graphs));
  c.sets.resize(1 + r.below(2));
  for (size_t j = 0; j < c.sets.size(); j++) {
    if (j > 0 && r.one_in(6)) continue;  // a read file without reads
    for (int n = 5 + r.below(40); n > 0; n--) {
      // Mostly within a stretch that a graph spells, sometimes anywhere.
      const std::pair<int, int> &stretch = covered[r.below(static_cast<int>(covered.size()))];
      int from = stretch.first, to = std::min(stretch.second, static_cast<int>(genome.size()));
      if (r.one_in(5) || to - from < c.k) from = 0, to = static_cast<int>(genome.size());
      const int len = c.k + r.below(std::min(30, to - from - c.k + 1));
      std::string read = genome.substr(from + r.below(to - from - len + 1), len);
      if (r.one_in(2)) read = reverse_complement(read);
      for (int s = r.one_in(2) ? 0 : r.below(3); s > 0; s--) read[r.below(len)] = "ACGT"[r.below(4)];
      if (r.one_in(15)) read[r.below(len)] = 'N';
      if (r.one_in(15)) read[r.below(len)] = 'c';
      c.sets[j].push_back(read);
    }
  }
  for (size_t j = 0; j < c.sets.size(); j++) {
    std::string text;
    for (const std::string &read : c.sets[j]) text += ">r\n" + read + "\n";
    c.read_paths.push_back(dir + "/reads" + std::to_string(j) + ".fa");
    write_text_file(c.read_paths.back(), text);
  }
  c.output_path = dir + "/out.json";
  return c;
}

std::vector<std::string> arguments(const Case &c, int threads) {
  std::vector<std::string> args{c.graph_path};
  args.insert(args.end(), c.read_paths.begin(), c.read_paths.end());
  for (const char *a : {"-t", c.modify ? "m" : "c", "-M", "-k"}) args.push_back(a);
  args.push_back(std::to_string(c.k));
  args.push_back("-c");
  args.push_back(std::to_string(c.min_coverage));
  args.push_back("-d");
  args.push_back(std::to_string(c.max_substitutions));
  args.push_back("-o");
  args.push_back(c.output_path);
  if (threads) {
    args.push_back("-p");
    args.push_back(std::to_string(threads));
  }
  return args;
}

struct Outcome {
  std::string out, err, file;
  int status;
};

const char *const kProgram = VERILAP_GRAPH_PATH;

// A fatal condition met while the plain mapper records coverage.
struct mapping_stopped {
  int status;
  std::string message;
};
[[noreturn]] void stop_mapping(int status, const char *message) { throw mapping_stopped{status, message}; }

// The program on the case: one pass over the reads.
Outcome run_program(const Case &c, int threads) {
  std::string command = kProgram;
  for (const std::string &a : arguments(c, threads)) command += " " + a;
  const std::string out = c.dir + "/stdout", err = c.dir + "/stderr";
  std::remove(c.output_path.c_str());
  const int status = std::system((command + " >" + out + " 2>" + err + " </dev/null").c_str());
  return {text_of_file(out), text_of_file(err), text_of_file(c.output_path), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The graph-by-graph run: every graph is checked, indexed and mapped on its
// own, the reads being read again for each graph.
Outcome run_reference(const Case &c, int threads) {
  std::remove(c.output_path.c_str());
  const step_output r = run_captured([&] {
    const char *name = kProgram;
    printf(c.modify ? "%s will modify the graph\n" : "%s will compute the coverage of the graph\n", name);
    printf("-M option caught: The input graph is considered as generated by Fanbrook\n");
    printf(" Will use seeds of length %d\n", c.k);
    printf(" Will consider an edge as coherent if coverage (number of reads from all sets using this edge) is at "
           "least %d.\n",
           c.min_coverage);
    printf(" Will map a read on the graph with at most %d substitutions.\n", c.max_substitutions);
    if (threads) printf(" Will use up to %d mapping threads.\n", threads);
    printf("Init static variables\n");
    printf("load graph(s)...");
    graph_file_bytes graph_file;
    graph_file.keep_text = true;
    std::vector<DBG *> graphs = load_fanbrook_json(c.graph_path.c_str(), &graph_file);
    const int sets = static_cast<int>(c.sets.size());
    for (size_t g = 0; g < graphs.size(); g++) {
      DBG &graph = *graphs[g];
      printf("graph %d...", static_cast<int>(g));
      graph.alloc_coverage(sets);
      printf(" checked...");
      graph.depth_first_check(c.k, c.graph_path.c_str(), 1);
      printf(" indexed\n");
      long long windows = 0;
      std::set<uint64_t> distinct;
      for (const Node_dbg *n : graph.nodes)
        for (int p = 0; p + c.k <= n->fragment.length; p++) {
          bool valid = true;
          for (int i = 0; i < c.k; i++) valid &= valid_character(n->fragment.sequence[p + i]);
          if (!valid) continue;
          windows++;
          distinct.insert(code_seed(n->fragment.sequence + p, c.k));
        }
      const long long d = static_cast<long long>(distinct.size());
      printf("total seeds in fragments %lli  size %lli MB \n", windows, (windows * 8) >> 20);
      printf("total nb diff seeds %lli  (should use %lli MB) \n", d, (d * 16) >> 20);
      printf("Mapping the reads... \n");
      Reference plain(graph, c.k, c.max_substitutions);
      long long mapped = 0;
      set_thread_fatal_deferral(stop_mapping);
      try {
        mapped = plain.map_all(c.sets);
      } catch (const mapping_stopped &s) {
        // The run ends after the messages written before the failing read.
        plain.err += s.message;
        set_thread_fatal_deferral(nullptr);
        fputs(plain.out.c_str(), stdout);
        fputs(plain.err.c_str(), stderr);
        fatal_exit(s.status);
      }
      set_thread_fatal_deferral(nullptr);
      fputs(plain.out.c_str(), stdout);
      fputs(plain.err.c_str(), stderr);
      printf("done, %ld reads were mapped with a unique best match\n", static_cast<long>(mapped));
      if (g == 0)
        for (int j = 0; j < sets; j++)
          if (c.sets[j].empty()) fprintf(stderr, "read file %s holds no read\n", c.read_paths[j].c_str());
      if (c.modify) {
        const int m = c.min_coverage;
        printf("Remove uncovered edges... ");
        int n = graph.remove_uncovered_edges(m, sets);
        printf("done, %d edge(s) covered with less than %d reads were removed\n", n, m);
        printf("Remove uncovered nodes... ");
        n = graph.remove_uncovered_nodes(m, sets);
        printf("done, %d nodes(s) on which all positions are covered with less than %d reads %s removed\n", n, m,
               n > 1 ? "were" : "was");
        printf("Simplify simple paths... ");
        n = graph.simplify_simple_paths_couples(c.k);
        printf("done, %d nodes couple%s merged: into [==]  \n", n, n > 1 ? "s [=]->[=] were" : " [=]->[=] was");
        printf("Remove unreachable nodes... ");
        n = graph.depth_first_clean();
        printf("done, %d unreachable nodes(s)  %s removed\n", n, n > 1 ? "were" : "was");
      }
    }
    printf("Write the obtained graph%s... \n", graphs.size() > 1 ? "s" : "");
    FILE *out = fopen(c.output_path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    DBG::output_graphs(graph_file.text, out, sets, !c.modify, graphs, 1);
    fclose(out);
    printf("All done, result graph is in file %s - good bye\n", c.output_path.c_str());
  });
  return {r.out, r.err, text_of_file(c.output_path), r.status < 0 ? 0 : r.status};
}

TEST(MultiGraphPass, SameAsGraphByGraphRuns) {
  char name[] = "/tmp/verilap_multi_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string dir = name;
  int failed_checks = 0, modify_runs = 0, later_recording_failures = 0;
  long long mapped = 0;
  for (unsigned seed = 1; seed <= 60; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Case c = random_case(seed, dir);
    modify_runs += c.modify;
    for (int threads : {0, 1, 4}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const Outcome want = run_reference(c, threads);
      const Outcome got = run_program(c, threads);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.err, want.err);
      EXPECT_EQ(got.file, want.file);
      if (threads) continue;
      failed_checks += want.status == 1 && want.out.find("should not be linked") != std::string::npos;
      // Ended while mapping a graph after the first: no "done" after its last "Mapping the reads".
      const size_t last_mapping = want.out.rfind("Mapping the reads... \n");
      later_recording_failures += want.status == 1 && want.out.find("graph 1...") != std::string::npos &&
                                  last_mapping != std::string::npos &&
                                  want.out.find("done, ", last_mapping) == std::string::npos;
      for (size_t at = 0; (at = want.out.find("\rdone, ", at)) != std::string::npos; at++)
        mapped += atoll(want.out.c_str() + at + 7);
    }
    if (HasFailure()) break;
  }
  // The random cases cover both modes, runs ended by a graph check and runs
  // ended by a missing reverse edge while mapping a later graph.
  EXPECT_GT(failed_checks, 3);
  EXPECT_GT(later_recording_failures, 2) << later_recording_failures;
  EXPECT_GT(modify_runs, 10);
  EXPECT_GT(mapped, 1000) << mapped;
  if (!getenv("KEEP")) std::system(("rm -rf " + dir).c_str());
}

}  // namespace
