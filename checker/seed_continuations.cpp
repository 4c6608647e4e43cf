#include "seed_continuations.h"

#include <cstdlib>

#include "fatal.h"
#include "nucleotide.h"

namespace {

// Seeds with more occurrences are left unmarked: checking them costs more
// than the lookups they would save.
constexpr uint64_t max_marked_occurrences = 8;

}  // namespace

void seed_continuations::build(HashTable *index, const couple *occurrences, starter *const *all_starters,
                               int number_of_fragments, int index_stride, int k) {
  release();
  if (index_stride != 1) return;
  first_bit_ = static_cast<uint64_t *>(xmalloc(sizeof(uint64_t) * (number_of_fragments + 1ul), "seed_continuations"));
  uint64_t positions = 0;
  for (int f = 0; f < number_of_fragments; f++) {
    first_bit_[f] = positions;
    positions += static_cast<uint64_t>(all_starters[f]->length);
  }
  bits_ = static_cast<uint64_t *>(xcalloc(positions / 64 + 1, sizeof(uint64_t), "seed_continuations"));
  bool saturated = false;
  for (HashEntry *e = HashFirstBucket(index); e; e = HashNextBucket(index)) {
    const uint64_t first = seed_info_offset(e->value), count = seed_info_count(e->value);
    saturated = saturated || count == mask_nbseed;
    if (count > max_marked_occurrences) continue;
    // Every occurrence must follow a seed (a valid window, so indexed with
    // a stride of 1), the same seed each time.
    bool follows = true;
    uint64_t before = 0;
    for (uint64_t j = 0; j < count && follows; j++) {
      const couple &o = occurrences[first + j];
      follows = o.pos > 0 && valid_character(all_starters[o.seq]->sequence[o.pos - 1]);
      if (!follows) break;
      const uint64_t code = code_seed(all_starters[o.seq]->sequence + o.pos - 1, k);
      follows = j == 0 || code == before;
      before = code;
    }
    if (!follows) continue;
    for (uint64_t j = 0; j < count; j++) {
      const uint64_t b = first_bit_[occurrences[first + j].seq] + static_cast<uint64_t>(occurrences[first + j].pos);
      bits_[b >> 6] |= 1ULL << (b & 63);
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
