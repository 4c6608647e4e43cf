/*
 * Keeps memoised extension answers in a hash table with linear probing. A slot is in use only
 * while its stamp equals the current one, so clear frees them all by advancing the stamp, and grow
 * carries over only slots in use.
 */
#include "PositionMaps.h"

static constexpr size_t kInitialSlots = 64;

PositionMaps::PositionMaps() : slots_(kInitialSlots, slot{0, 0, 0, {0, kNoEdge}}), mask_(kInitialSlots - 1) {}

void PositionMaps::store(uint32_t node, bool right, int offset, int count, uint32_t next) {
  const uint64_t key = key_of(node, right);
  size_t i = hash(key, offset) & mask_;
  for (;; i = (i + 1) & mask_) {
    const slot &s = slots_[i];
    if (s.stamp != stamp_) break;
    if (s.key == key && s.offset == offset) return;
  }
  slots_[i] = slot{key, offset, stamp_, {count, next}};
  // Keeps over half the slots free, so every probe reaches a free one: the 32nd entry in 64 slots
  // doubles them to 128.
  if (++live_ * 2 >= slots_.size()) grow();
}

void PositionMaps::clear() {
  live_ = 0;
  if (++stamp_ == 0) {  // stamps wrapped: mark every slot free once
    for (slot &s : slots_) s.stamp = 0;
    stamp_ = 1;
  }
}

void PositionMaps::grow() {
  std::vector<slot> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, slot{0, 0, 0, {0, kNoEdge}});
  mask_ = slots_.size() - 1;
  for (const slot &s : old) {
    if (s.stamp != stamp_) continue;
    size_t i = hash(s.key, s.offset) & mask_;
    while (slots_[i].stamp == stamp_) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}
