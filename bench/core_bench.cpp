// Micro-benchmarks of the sequence core: seed coding, hash-table insertion,
// and lookups of present and absent seed codes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hash_table.h"
#include "nucleotide.h"
#include "seed_index.h"

namespace {

std::string random_dna(size_t n, uint64_t seed) {
  // The generator is seeded per call, so equal arguments give equal text and runs time the same
  // input.
  std::mt19937_64 rng(seed);
  std::string s(n, 'A');
  for (char &c : s) c = "ACGT"[rng() & 3];
  return s;
}

std::vector<uint64_t> random_codes(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> v(n);
  // Two bits per letter make 50 bits for 25 letters; the mask drops the rest. Duplicates are not
  // removed.
  for (uint64_t &x : v) x = rng() & ((1ULL << 50) - 1);  // 25-letter seed codes
  return v;
}

void BM_SeedCoding(benchmark::State &state) {
  constexpr int k = 25;
  const std::string text = random_dna(1 << 16, 1);
  // A text of 65536 letters has 65536 - 25 + 1 = 65512 overlapping windows, and that is the item
  // count of one iteration.
  const int windows = static_cast<int>(text.size()) - k + 1;
  for (auto _ : state) {
    uint64_t acc = 0;
    // Folding the codes into one value that is then marked as used keeps the compiler from
    // dropping the calls.
    for (int i = 0; i < windows; i++) acc ^= code_seed(text.data() + i, k);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * windows);
}
BENCHMARK(BM_SeedCoding);

void BM_Insert(benchmark::State &state) {
  const auto codes = random_codes(static_cast<size_t>(state.range(0)), 2);
  size_t bytes = 0;
  for (auto _ : state) {
    // A new table per iteration makes every pass start without the codes of the pass before;
    // allocating and freeing it are therefore timed too.
    HashTable *t = AllocateHashTable(8);
    for (uint64_t c : codes) HashFindOrInsert(t, c, 1);
    // The size must be read before the table is freed; the counter below reports the last
    // iteration's.
    bytes = HashMemoryBytes(t);
    FreeHashTable(t);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  state.counters["bytes_per_entry"] = static_cast<double>(bytes) / static_cast<double>(codes.size());
}
BENCHMARK(BM_Insert)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Lookups: state.range(1) == 1 looks up present keys, 0 absent ones.
void BM_Lookup(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto codes = random_codes(n, 3);
  HashTable *t = AllocateHashTable(8);
  for (uint64_t c : codes) HashFindOrInsert(t, c, 1);
  // Absent probes come from another seed and are not checked against the table: with 2^20 codes on
  // each side out of 2^50 values, about 2^40 / 2^50 = 0.001 matches are expected.
  const auto probes = state.range(1) ? codes : random_codes(n, 4);
  for (auto _ : state) {
    uint64_t found = 0;
    for (uint64_t c : probes) found += HashFind(t, c) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.counters["bytes_per_entry"] = static_cast<double>(HashMemoryBytes(t)) / static_cast<double>(n);
  FreeHashTable(t);
}
BENCHMARK(BM_Lookup)->Args({1 << 20, 1})->Args({1 << 20, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
