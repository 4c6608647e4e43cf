// Entries of the position maps of every node of a graph, for the strand of
// the read being mapped: under (node, direction, alignment offset) the
// substitution count of the best extension from there and the edge it takes
// next (node and edge numbers of the index, GraphIndex.h). All maps live in one open-addressing table that is emptied in
// constant time between strands and keeps its slots, so mapping a strand
// allocates nothing once the table has grown to the working size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The edge number of no edge.
constexpr uint32_t kNoEdge = UINT32_MAX;

struct position_entry {
  int count;
  uint32_t next;  // kNoEdge when the read ends in the node or the extension failed
};

class PositionMaps {
 public:
  PositionMaps();

  const position_entry *find(uint32_t node, bool right, int offset) const {
    const uint64_t key = key_of(node, right);
    for (size_t i = hash(key, offset) & mask_;; i = (i + 1) & mask_) {
      const slot &s = slots_[i];
      if (s.stamp != stamp_) return nullptr;
      if (s.key == key && s.offset == offset) return &s.entry;
    }
  }
  // Writes the entry unless the key already holds one: the first write stays.
  void store(uint32_t node, bool right, int offset, int count, uint32_t next);
  // Forgets every entry.
  void clear();
  size_t size() const { return live_; }

 private:
  struct slot {
    uint64_t key;
    int32_t offset;
    uint32_t stamp;  // the slot is in use when it equals stamp_
    position_entry entry;
  };
  static uint64_t key_of(uint32_t node, bool right) { return static_cast<uint64_t>(node) * 2 + (right ? 1 : 0); }
  static size_t hash(uint64_t key, int offset) {
    uint64_t h = key * 0x9E3779B97F4A7C15ULL + static_cast<uint32_t>(offset) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return static_cast<size_t>(h ^ (h >> 32));
  }
  void grow();

  std::vector<slot> slots_;
  size_t mask_;
  size_t live_ = 0;
  uint32_t stamp_ = 1;
};
