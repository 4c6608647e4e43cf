// Times the seed index builder alone on the sequences of a FASTA file (one
// sequence per record, on one line or many), as both programs build it: all
// windows of k valid letters, seed filter, and with `flags` the graph's
// per-seed pass that needs the reverse complements.
//
// Usage: index_build_time <sequences.fa> <k> <threads> [flags]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "nucleotide.h"
#include "seed_index_builder.h"

namespace {

class counting_visitor : public seed_visitor {
 public:
  bool wants_reverses() const override { return true; }
  void visit(const HashTable *, const HashEntry *, size_t count, const couple *, const uint8_t *reverse) override {
    uint64_t n = 0;
    for (size_t i = 0; i < count; i++) n += reverse[i];
    __atomic_fetch_add(&with_reverse, n, __ATOMIC_RELAXED);
  }
  uint64_t with_reverse = 0;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <sequences.fa> <k> <threads> [flags]\n", argv[0]);
    return 1;
  }
  FILE *in = fopen(argv[1], "r");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  const int k = atoi(argv[2]), threads = atoi(argv[3]);
  const bool flags = argc > 4;
  std::vector<std::string> sequences;
  char line[1 << 16];
  while (fgets(line, sizeof line, in)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s[0] == '>')
      sequences.emplace_back();
    else if (!sequences.empty())
      sequences.back() += s;
  }
  fclose(in);
  std::vector<seed_text> texts;
  for (const std::string &s : sequences) texts.push_back({s.c_str(), static_cast<int>(s.size())});
  seed_filter filter;
  counting_visitor visitor;
  const auto start = std::chrono::steady_clock::now();
  const built_seed_index built = build_seed_index(texts, k, 1, threads, &filter, flags ? &visitor : nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%zu sequences, %llu windows, %llu distinct seeds, %d threads%s: %.3f s\n", sequences.size(),
         static_cast<unsigned long long>(built.windows), static_cast<unsigned long long>(HashEntryCount(built.table)),
         threads, flags ? ", graph flags" : "", seconds);
  return 0;
}
