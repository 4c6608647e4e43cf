#include "ReadMapper.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Bank.h"
#include "DeBruijnGraph.h"
#include "SeedHits.h"
#include "fatal.h"
#include "nucleotide.h"
#include "seed_index.h"

void DBG::clear_mapped_nodes() {
  for (Node_dbg *n : mapped_nodes) n->position_maps[0] = n->position_maps[1] = false;
  mapped_nodes.clear();
  positions.clear();
}

namespace {

constexpr long long kProgressEvery = 100000;
constexpr int kLargestLimit = 1 << 30;

void print_progress(long long mapped, long long tested) {
  printf("\r %lld read%s mapped among %lld read%s tested", mapped, mapped < 2 ? "" : "s", tested,
         tested > 1 ? "s" : "");
}

struct candidate {
  int count;
  Edge_dbg *left;
  Edge_dbg *right;
  Node_dbg *node;
  int offset;
};

// Working state of one mapping run, reused from read to read.
class StrandMapper {
 public:
  explicit StrandMapper(DBG *graph) : graph_(graph) {}

  // Finds the seed hits of both strands of a read.
  void find_hits(const char *read, const char *reversed, int len) { hits_.find(*graph_, read, reversed, len); }
  bool has_hits(int strand) const { return hits_.has_hits(strand); }
  // Places one strand of a read (read, with its reverse complement
  // reversed; strand 0 the read, 1 its reverse complement) and records it in
  // read set j; true when it was recorded.
  bool map_strand(const char *read, const char *reversed, int len, int strand, int j);

 private:
  void read_back(Edge_dbg *first, int o, bool right, std::vector<Edge_dbg *> &path);

  DBG *graph_;
  SeedHits hits_;
  std::vector<candidate> candidates_;
  std::vector<Edge_dbg *> left_path_, right_path_;
};

// Follows the next edges stored in the maps from the target of `first`,
// entered at offset o.
void StrandMapper::read_back(Edge_dbg *first, int o, bool right, std::vector<Edge_dbg *> &path) {
  const int k1 = size_seeds - 1;
  path.clear();
  for (Edge_dbg *e = first; e;) {
    path.push_back(e);
    Node_dbg *node = e->target_node;
    const position_entry *entry = graph_->positions.find(node, right, o);
    check(entry != NULL, "mapped path broken: no position entry to read back");
    o += k1 - node->fragment.length;
    e = entry->next;
  }
}

bool StrandMapper::map_strand(const char *read, const char *reversed, int len, int strand, int j) {
  const int k = size_seeds;
  DBG &g = *graph_;
  candidates_.clear();
  const int windows = len - k + 1;
  // Consecutive windows mostly hit one alignment; its right map already
  // holds the offset once the first of them has been tried.
  int last_seq = -1, last_offset = 0;
  for (int p = 0; p < windows; p++) {
    for (const couple *c = hits_.begin(strand, p), *end = hits_.end(strand, p); c < end; c++) {
      const int offset = c->pos - p;
      if (c->seq == last_seq && offset == last_offset) continue;
      last_seq = c->seq;
      last_offset = offset;
      Node_dbg *node = g.nodes[c->seq];
      if (strand == 1 && node->fragment.isPalindromic()) continue;
      if (node->position_already_tested(g.positions, offset, true)) continue;
      int count;
      Edge_dbg *left = nullptr, *right = nullptr;
      if (g.map_approx_a_fragment(c->pos, p, node, read, reversed, len, count, left, right))
        candidates_.push_back({count, left, right, node, offset});
    }
  }
  bool recorded = false;
  if (!candidates_.empty()) {
    const candidate *chosen = nullptr;
    int best = g.max_substitutions + 1;
    for (const candidate &c : candidates_) {
      if (c.count < best) {
        best = c.count;
        chosen = &c;
      } else if (c.count == best) {
        chosen = nullptr;
      }
    }
    if (chosen) {
      const int k1 = k - 1;
      read_back(chosen->right, chosen->offset + k1 - chosen->node->fragment.length, true, right_path_);
      read_back(chosen->left, k1 - chosen->offset - len, false, left_path_);
      recorded = g.populate_given_paths(left_path_, right_path_, chosen->node, chosen->offset, j, len);
    }
  }
  g.clear_mapped_nodes();
  return recorded;
}

// Upper-cases the read in place and writes its reverse complement.
inline void upper_case_and_reverse(char *read, int len, std::string &reversed) {
  reversed.resize(len);
  for (int i = 0; i < len; i++) {
    char c = read[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    read[i] = c;
    reversed[len - 1 - i] = static_cast<char>(comp[static_cast<unsigned char>(c)]);
  }
}

}  // namespace

long long map_reads(Bank *bank, DBG *graph, read_set_counts *per_set) {
  long long tested = 0, mapped = 0;
  // No read holds more substitutions than letters, so a limit beyond any
  // read length changes nothing; capping it keeps limit + 1 an int.
  if (graph->max_substitutions > kLargestLimit) graph->max_substitutions = kLargestLimit;
  StrandMapper mapper(graph);
  // The reverse complement of the read, and that of the reverse complement:
  // the left extension of each strand runs on the other.
  std::string reversed, restored;
  for (int j = 0; j < bank->nb_files; j++) {
    bank->open_stream(j);
    char *read;
    int len;
    const long long tested_before = tested;
    long long reads_mapped = 0;
    while (bank->get_next_seq_from_file(&read, &len, j)) {
      if (tested % kProgressEvery == 0) print_progress(mapped, tested);
      tested++;
      upper_case_and_reverse(read, len, reversed);
      mapper.find_hits(read, reversed.data(), len);
      const long long strands_before = mapped;
      if (mapper.has_hits(0) && mapper.map_strand(read, reversed.data(), len, 0, j)) mapped++;
      if (mapper.has_hits(1)) {
        restored.assign(reversed);
        revcomp(&restored[0], len);
        if (mapper.map_strand(reversed.data(), restored.data(), len, 1, j)) mapped++;
      }
      reads_mapped += mapped > strands_before;
    }
    if (per_set) {
      per_set[j].tested += tested - tested_before;
      per_set[j].mapped += reads_mapped;
    }
    bank->close_stream(j);
    print_progress(mapped, tested);
  }
  printf("\r");
  return mapped;
}
