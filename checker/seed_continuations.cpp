#include "seed_continuations.h"

#include <omp.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "fatal.h"
#include "nucleotide.h"
#include "seed_windows.h"

namespace {

// Seeds with more occurrences are left unmarked: checking them costs more
// than the lookups they would save.
constexpr uint64_t max_marked_occurrences = 8;

}  // namespace

void seed_continuations::build(HashTable *index, const couple *occurrences, starter *const *all_starters,
                               int number_of_fragments, int index_stride, int k, int threads) {
  release();
  if (index_stride != 1) return;
  first_bit_ = static_cast<uint64_t *>(xmalloc(sizeof(uint64_t) * (number_of_fragments + 1ul), "seed_continuations"));
  uint64_t positions = 0;
  for (int f = 0; f < number_of_fragments; f++) {
    first_bit_[f] = positions;
    positions += static_cast<uint64_t>(all_starters[f]->length);
  }
  bits_ = static_cast<uint64_t *>(xcalloc(positions / 64 + 1, sizeof(uint64_t), "seed_continuations"));
  // Every occurrence of the seed must follow a seed (a valid window, so
  // indexed with a stride of 1), the same seed each time.
  const auto follows_one_seed = [&](uint64_t first, uint64_t count) {
    uint64_t before = 0;
    for (uint64_t j = 0; j < count; j++) {
      const couple &o = occurrences[first + j];
      if (o.pos == 0 || !valid_character(all_starters[o.seq]->sequence[o.pos - 1])) return false;
      if (count == 1) return true;
      const uint64_t code = code_seed(all_starters[o.seq]->sequence + o.pos - 1, k);
      if (j > 0 && code != before) return false;
      before = code;
    }
    return true;
  };
  // The fragments are walked window by window, so that their letters are
  // read in order; each window's seed is looked up in a batch a few windows
  // ahead. A seed gets the same answer at each of its occurrences.
  if (threads <= 0) threads = omp_get_max_threads();
  if (positions < (1 << 16)) threads = 1;  // not worth waking threads for
  bool saturated = false;
#pragma omp parallel num_threads(threads) if (threads > 1) reduction(|| : saturated)
  {
    std::vector<std::pair<int, uint64_t>> windows;  // start and code
#pragma omp for schedule(dynamic, 256)
    for (int f = 0; f < number_of_fragments; f++) {
      const starter *s = all_starters[f];
      windows.clear();
      for_each_seed_window(s->sequence, s->length, k, 1, [&](int p, uint64_t code) { windows.push_back({p, code}); });
      constexpr size_t ahead = 8;
      uint64_t word = ~0ULL, bits = 0;  // marks gathered for one word of bits_
      const auto flush = [&] {
        if (bits) __atomic_fetch_or(&bits_[word], bits, __ATOMIC_RELAXED);
      };
      for (size_t i = 0; i < windows.size(); i++) {
        if (i + 2 * ahead < windows.size()) HashPrefetchRange(index, windows[i + 2 * ahead].second);
        if (i + ahead < windows.size()) HashPrefetchEntry(index, windows[i + ahead].second);
        uint64_t first, count;
        if (!get_seed_info_code(index, windows[i].second, &first, &count)) continue;
        saturated = saturated || count == mask_nbseed;
        if (count > max_marked_occurrences || !follows_one_seed(first, count)) continue;
        const uint64_t b = first_bit_[f] + static_cast<uint64_t>(windows[i].first);
        if (b >> 6 != word) {
          flush();
          word = b >> 6;
          bits = 0;
        }
        bits |= 1ULL << (b & 63);
      }
      flush();
    }
  }
  // A saturated seed lost occurrences: the index may miss a seed before a
  // marked one.
  if (saturated) release();
}

void seed_continuations::release() {
  free(bits_);
  free(first_bit_);
  bits_ = nullptr;
  first_bit_ = nullptr;
}
