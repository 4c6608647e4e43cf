#include "seed_continuations.h"

#include <omp.h>

#include <cstdlib>
#include <vector>

#include "fatal.h"
#include "nucleotide.h"

namespace {

// Seeds with more occurrences are left unmarked: checking them costs more
// than the lookups they would save.
constexpr uint64_t max_marked_occurrences = 8;

}  // namespace

void seed_continuations::build(const HashTable *index, const couple *occurrences, starter *const *all_starters,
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
  if (threads <= 0) threads = omp_get_max_threads();
  const bool shared = threads > 1;  // words of bits_ are shared by the threads
  const auto mark = [&](const couple &o) {
    const uint64_t b = first_bit_[o.seq] + static_cast<uint64_t>(o.pos);
    if (shared)
      __atomic_fetch_or(&bits_[b >> 6], 1ULL << (b & 63), __ATOMIC_RELAXED);
    else
      bits_[b >> 6] |= 1ULL << (b & 63);
  };
  // The seeds before the occurrences of one seed share all their letters but
  // one: the letter before the seed, or past 32 letters (a code keeps the
  // last 32) the one that enters the last 32.
  const int added_letter = k > 32 ? k - 33 : -1;
  // Seeds of several occurrences are checked here, seed by seed (there are
  // few); a seed of one occurrence is marked here and unmarked afterwards,
  // by a walk of the fragments in order, where the letter before it is not
  // valid: no lookup per window, and no jump into the texts per seed.
  // The texts at hand, one load fewer per occurrence checked.
  std::vector<const char *> texts(static_cast<size_t>(number_of_fragments));
  for (int f = 0; f < number_of_fragments; f++) texts[static_cast<size_t>(f)] = all_starters[f]->sequence;
  bool saturated = false;
  const uint64_t ranges = HashRangeCount(index);
#pragma omp parallel for num_threads(threads) if (shared) schedule(dynamic, 1024) reduction(|| : saturated)
  for (uint64_t r = 0; r < ranges; r++) {
    uint32_t n;
    const HashEntry *entries = HashRangeEntries(index, r, &n);
    for (uint32_t i = 0; i < n; i++) {
      const uint64_t first = seed_info_offset(entries[i].value), count = seed_info_count(entries[i].value);
      saturated = saturated || count == mask_nbseed;
      if (count > max_marked_occurrences) continue;
      if (count == 1) {
        mark(occurrences[first]);
        continue;
      }
      // Every occurrence must follow a seed (a valid window, so indexed with
      // a stride of 1), the same seed each time.
      bool follows = true;
      int letter = 0;
      for (uint64_t j = 0; j < count && follows; j++) {
        const couple &o = occurrences[first + j];
        const char *text = texts[o.seq];
        follows = o.pos > 0 && valid_character(text[o.pos - 1]);
        if (!follows) break;
        const int added = NT2int(text[o.pos + added_letter]);
        follows = j == 0 || added == letter;
        letter = added;
      }
      for (uint64_t j = 0; follows && j < count; j++) mark(occurrences[first + j]);
    }
  }
  // Every position marked above for a seed of several occurrences follows a
  // valid letter, so the walk only unmarks single occurrences.
#pragma omp parallel for num_threads(threads) if (shared) schedule(dynamic, 256)
  for (int f = 0; f < number_of_fragments; f++) {
    const starter *s = all_starters[f];
    uint64_t word = ~0ULL, clear = 0;  // marks to drop in one word of bits_, shared with the neighbours
    const auto flush = [&] {
      if (clear) __atomic_fetch_and(&bits_[word], ~clear, __ATOMIC_RELAXED);
    };
    for (int p = 0; p < s->length; p++) {
      if (p > 0 && valid_character(s->sequence[p - 1])) continue;
      const uint64_t b = first_bit_[f] + static_cast<uint64_t>(p);
      if (b >> 6 != word) {
        flush();
        word = b >> 6;
        clear = 0;
      }
      clear |= 1ULL << (b & 63);
    }
    flush();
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
