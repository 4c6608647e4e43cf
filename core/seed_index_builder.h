// The one builder of the seed index of both programs, on all cores.
//
// It indexes the windows that for_each_seed_window gives for each text (all
// windows of k valid letters at the starts 0, s, 2s, ... for a stride s) and
// hands back what a two-pass count-then-fill build (the tests' reference)
// gives from the same windows visited text by text, position by position:
// the same counts and the same occurrences in the same order for every seed
// code, the same absent codes. Only where each seed's block lies in the occurrence
// array differs, which nothing reads.
//
// How: every window's code is ranked (HashKeyRank) and its occurrence moved
// to the part of its rank's top bits, keeping window order; each part is then
// sorted by rank on its own, which lists its distinct seeds in rank order,
// the order the hash table is built in one go from (HashTableFromRankedEntries),
// and leaves each seed's occurrences side by side in window order: the part
// is its seeds' blocks. Parts are cut by rank, not by thread, so the result
// does not depend on the number of threads.
//
// Memory at the peak: 16 bytes per window (rank and occurrence), 16 bytes per
// distinct seed (the table's entries) and, for a visitor that wants to know
// which seeds have their reverse complement among the seeds, 1 byte per
// distinct seed; then 8 bytes per window (the occurrences) and the table (16
// bytes per distinct seed and 24 bytes per 64 buckets, 0.75 to 1.5 bytes per
// distinct seed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hash_table.h"
#include "seed_filter.h"
#include "seed_index.h"

// One text to index: its sequence number is its place in the list.
struct seed_text {
  const char *text;
  int length;
};

// Work on the complete index, done part by part by the building threads: any
// number of calls run at once, on disjoint sets of seeds.
class seed_visitor {
 public:
  virtual ~seed_visitor() = default;
  // `seeds` (value: seed-info word, key: seed code) are the distinct seeds of
  // one part; `occurrences` is the whole occurrence array and `index` the
  // complete table, both read-only for now. For a visitor that wants them and
  // seeds of at most 32 letters, reverse_present[i] tells whether the reverse
  // complement of seeds[i] is a seed too (else it is null).
  virtual void visit(const HashTable *index, const HashEntry *seeds, size_t count, const couple *occurrences,
                     const uint8_t *reverse_present) = 0;
  virtual bool wants_reverses() const { return false; }
};

struct built_seed_index {
  HashTable *table;      // seed code -> seed-info word (seeds_count)
  couple *occurrences;   // one entry per window, malloc family (seed_table)
  uint64_t windows;      // number of windows indexed
  uint64_t kept;         // occurrences in the blocks: all windows but those past a saturated count
};

// The threads worth waking to index these texts at this stride, up to
// `threads`: waking threads takes milliseconds, about the time one thread
// takes to index a few hundred thousand windows, so smaller inputs get one.
int seed_index_threads(const std::vector<seed_text> &texts, int stride, int threads);

// Builds the index of the texts' windows of k letters at multiples of stride
// with up to `threads` threads; with a filter, resets it for the number of
// distinct seeds and adds every seed code; then runs the visitor, if any, on
// every part. Allocation failures end the run with "seed_table" or the hash
// table's messages.
built_seed_index build_seed_index(const std::vector<seed_text> &texts, int k, int stride, int threads,
                                  seed_filter *filter = nullptr, seed_visitor *visitor = nullptr);
