// End to end run of verilap_graph in memory: the fuzz input gives a de Bruijn
// graph (built from up to a few reference texts, so that it passes the
// consistency check) and two read sets (pieces of the references with
// substitutions, or raw text); the graph is checked, indexed, mapped and, in
// modify mode, edited step by step, and its invariants are checked after
// every step. The result is written and must parse as JSON.
//
// Input: byte 0 holds the settings; then the reference letters (2 bits of a
// byte each; 0xFE starts another reference) up to a 0xFF byte; then groups of
// four bytes, one read each: read set and start, length, substitution
// position, substitution letter.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ReadSets.h"
#include "DeBruijnGraph.h"
#include "GraphIndex.h"
#include "GraphMessages.h"
#include "MappingPass.h"
#include "fuzz_util.h"
#include "json.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

const char *const kName = "graph_mapping_fuzz";
constexpr int kReadSets = 2;

const char *step = "";  // the step whose result is being checked

void check_step(bool ok, const char *what) {
  if (ok) return;
  dprintf(2, "after %s: ", step);
  invariant_failed(kName, what);
}

std::string reverse_complement(const std::string &s) {
  std::string r(s.rbegin(), s.rend());
  for (char &c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// One node per canonical k-mer of the references, one edge pair per pair of
// consecutive k-mers.
DBG *build_graph(const std::vector<std::string> &references, int k) {
  DBG *g = new DBG();
  std::map<std::string, Node_dbg *> by_kmer;
  auto node_of = [&](const std::string &kmer, bool &forward) {
    const std::string rc = reverse_complement(kmer);
    forward = kmer <= rc;
    const std::string &canonical = forward ? kmer : rc;
    Node_dbg *&n = by_kmer[canonical];
    if (!n) {
      n = new Node_dbg(canonical.c_str(), static_cast<int>(g->nodes.size()) * 3 + 1);
      g->nodes.push_back(n);
    }
    return n;
  };
  auto has_edge = [](Node_dbg *x, Node_dbg *y, uint8_t label) {
    for (Edge_dbg *e : x->edges)
      if (e->target_node == y && e->label == label) return true;
    return false;
  };
  for (const std::string &r : references) {
    Node_dbg *previous = nullptr;
    bool previous_forward = true;
    for (size_t p = 0; p + k <= r.size(); p++) {
      bool forward;
      Node_dbg *n = node_of(r.substr(p, k), forward);
      if (previous) {
        const uint8_t label = previous_forward ? (forward ? FF : FR) : (forward ? RF : RR);
        if (!has_edge(previous, n, label)) {
          previous->add_child(n, label);
          if (previous != n || label == FF || label == RR) n->add_child(previous, reverse_label(label));
        }
      }
      previous = n;
      previous_forward = forward;
    }
  }
  return g;
}

bool in_graph(const DBG &g, const Node_dbg *n) {
  for (const Node_dbg *x : g.nodes)
    if (x == n) return true;
  return false;
}

// Every edge leads to a node of the graph and has its reverse edge; counters
// exist until merging and stay within what the reads can give: a recorded
// strand raises each node position it covers (a letter lies on at most k
// positions, in the overlaps) and each edge it uses with its reverse.
void check_graph(const DBG &g, int k, bool with_counters, bool equal_pair_counters, const long long letters[]) {
  long long node_sum[kReadSets] = {0, 0}, edge_sum[kReadSets] = {0, 0};
  for (const Node_dbg *x : g.nodes) {
    check_step(x->fragment.length >= k, "node shorter than k");
    check_step(static_cast<int>(strlen(x->fragment.sequence)) == x->fragment.length, "sequence length out of step");
    if (with_counters) {
      check_step(x->fragment.counters_at != kUncounted && g.counters.read_sets() == kReadSets, "node counters");
      for (int j = 0; j < kReadSets; j++)
        for (int p = 0; p < x->fragment.length; p++) node_sum[j] += g.node_coverage(x, j, p);
    }
    for (Edge_dbg *e : x->edges) {
      check_step(in_graph(g, e->target_node), "edge to a node out of the graph");
      // Edges made by merging carry no counters: modify mode reads none after it.
      check_step(!with_counters || e->counter != kUncounted, "edge without counters");
      const Edge_dbg *reverse = nullptr;
      for (const Edge_dbg *d : e->target_node->edges)
        if (d->target_node == x && d->label == reverse_label(e->label)) reverse = d;
      check_step(reverse != nullptr, "edge without its reverse");
      for (int j = 0; j < kReadSets && e->counter != kUncounted; j++) {
        edge_sum[j] += g.edge_coverage(e, j);
        if (equal_pair_counters)
          check_step(g.edge_coverage(e, j) == g.edge_coverage(reverse, j), "edge and reverse counters differ");
      }
    }
  }
  for (int j = 0; j < kReadSets; j++) {
    check_step(node_sum[j] <= 2 * k * letters[j], "node counters above the letters mapped");
    check_step(edge_sum[j] <= 4 * letters[j], "edge counters above the letters mapped");
  }
}

void write_and_parse(const DBG &g, bool coverage) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  if (!out) abort();
  int edge_counter = 0;
  g.output_graph(out, kReadSets, edge_counter, coverage, true, 1);
  fclose(out);
  char *error_pos = nullptr;
  const char *error_desc = nullptr;
  int error_line = 0;
  block_allocator allocator(1024);
  json_value *root = json_parse(text, &error_pos, &error_desc, &error_line, &allocator);
  check_step(root != nullptr, "written graph does not parse");
  free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t settings = data[0];
  const int k = (settings & 2) ? 7 : 5;
  const bool modify = settings & 1;
  const int max_substitutions = (settings >> 2) % 3;
  const int min_coverage = 1 + (settings >> 4) % 3;

  std::vector<std::string> references(1);
  size_t i = 1;
  for (; i < size && data[i] != 0xFF && references.size() <= 4; i++) {
    if (data[i] == 0xFE)
      references.emplace_back();
    else if (references.back().size() < 200)
      references.back() += "ACGT"[data[i] & 3];
  }
  std::string all;
  for (const std::string &r : references) all += r;
  if (all.empty()) return 0;

  std::string files[kReadSets];
  int reads[kReadSets] = {0, 0};
  long long letters[kReadSets] = {0, 0};
  for (i++; i + 4 <= size && reads[0] + reads[1] < 64; i += 4) {
    const int set = data[i] & 1;
    const size_t start = (data[i] >> 1) % all.size();
    const size_t length = 1 + data[i + 1] % 40;
    std::string read = all.substr(start, length);
    if (data[i + 2] % read.size() != 0 || data[i + 3] < 128) read[data[i + 2] % read.size()] = "ACGTN"[data[i + 3] % 5];
    if (data[i + 3] & 64) read = reverse_complement(read);
    letters[set] += static_cast<long long>(read.size());
    files[set] += ">r" + std::to_string(reads[set]++) + "\n" + read + "\n";
  }
  std::string paths[kReadSets];
  char *names[kReadSets];
  for (int j = 0; j < kReadSets; j++) {
    paths[j] = write_scratch_file(j ? "reads2.fa" : "reads1.fa", reinterpret_cast<const uint8_t *>(files[j].data()),
                                  files[j].size());
    names[j] = &paths[j][0];
  }

  std::unique_ptr<DBG> g(build_graph(references, k));
  if (g->nodes.empty()) return 0;
  step = "setup";
  try {
    ReadSets bank(names, kReadSets);
    g->alloc_coverage(kReadSets);
    g->depth_first_check(k, "fuzz.json", 1);
    GraphIndex index({g.get()}, k);
    index.index_nodes();
    std::vector<GraphMessages> messages;
    messages.emplace_back(true);
    const long long mapped = map_reads(bank, index, {g.get()}, max_substitutions, 1, messages).mapped[0];
    check_step(mapped >= 0 && mapped <= 2LL * (reads[0] + reads[1]), "mapped strands above the reads");
    step = "mapping";
    check_graph(*g, k, true, true, letters);
    if (modify) {
      step = "edge removal";
      g->remove_uncovered_edges(min_coverage, kReadSets);
      check_graph(*g, k, true, true, letters);
      step = "node removal";
      g->remove_uncovered_nodes(min_coverage, kReadSets);
      check_graph(*g, k, true, true, letters);
      step = "merging";
      g->simplify_simple_paths_couples(k);
      check_graph(*g, k, false, false, letters);
      step = "unreachable node removal";
      g->depth_first_clean();
      check_graph(*g, k, false, false, letters);
    }
    write_and_parse(*g, !modify);
  } catch (const fatal_stop &) {
    check_step(false, "fatal stop on a consistent graph");
  }
  return 0;
}
