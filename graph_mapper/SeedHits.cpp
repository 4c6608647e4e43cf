#include "SeedHits.h"

#include <algorithm>
#include <cstring>

#include "GraphIndex.h"
#include "edge_label.h"
#include "nucleotide.h"
#include "seed_windows.h"

namespace {

// How many windows before the end of a node the flags past it are loaded.
constexpr int kCrossingAhead = 8;

inline unsigned flags_at(const GraphIndex &index, uint64_t at) {
  return static_cast<unsigned>(index.window_flags[at >> 4] >> ((at & 15) * 4)) & 15;
}

// 16 nibbles of a nibble array from nibble `at` on: nibble t of the result is
// nibble at + t. Reads the word after that of `at`.
inline uint64_t nibbles_from(const uint64_t *words, uint64_t at) {
  const unsigned shift = static_cast<unsigned>(at & 15) * 4;
  const uint64_t low = words[at >> 4] >> shift;
  return shift ? low | (words[(at >> 4) + 1] << (64 - shift)) : low;
}

constexpr uint64_t kNibbleLows = 0x1111111111111111ULL;
constexpr uint64_t kCodeBits = 0x3333333333333333ULL;     // the letter codes of 16 nibbles
constexpr uint64_t kInvalidBits = 0x4444444444444444ULL;  // their marks of letters other than A, C, G, T

// The bits `bits` of the n <= 32 nibbles from nibble `first` (in two words
// when n is above 16).
inline uint64_t window_nibbles(const uint64_t *words, uint64_t first, int n, uint64_t bits) {
  const int low = n < 16 ? n : 16;
  uint64_t x = nibbles_from(words, first) & (bits >> (64 - 4 * low));
  if (n > 16) x |= nibbles_from(words, first + 16) & (bits >> (128 - 4 * n));
  return x;
}

// The codes of 16 nibbles, two bits each, the first lowest.
inline uint64_t packed_codes(uint64_t x) {
  x &= kCodeBits;
  x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0FULL;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FFULL;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFULL;
  return (x | (x >> 16)) & 0xFFFFFFFFULL;
}

// The seed code of k <= 32 letters given as nibbles from nibble `first`:
// first letter most significant.
inline uint64_t nibble_code(const uint64_t *words, uint64_t first, int k) {
  uint64_t x = packed_codes(nibbles_from(words, first)) | (packed_codes(nibbles_from(words, first + 16)) << 32);
  // The order of the 32 two-bit codes reversed.
  x = __builtin_bswap64(x);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  return x >> (64 - 2 * k);
}

// The nibbles of 8 letters loaded little-endian: each byte's letter code (its
// bits 1-2), and 4 when the byte is not A, C, G or T; the first one lowest.
inline uint64_t nibbles_of_eight(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ULL, low7 = 0x7F7F7F7F7F7F7F7FULL;
  const auto zero_bytes = [](uint64_t y) { return ~(((y & low7) + low7) | y | low7); };  // bit 7 of each zero byte
  const uint64_t valid =
      zero_bytes(x ^ ('A' * ones)) | zero_bytes(x ^ ('C' * ones)) | zero_bytes(x ^ ('G' * ones)) | zero_bytes(x ^ ('T' * ones));
  uint64_t b = ((x >> 1) & 0x0303030303030303ULL) | ((~valid & 0x8080808080808080ULL) >> 5);
  b = (b | (b >> 4)) & 0x00FF00FF00FF00FFULL;
  b = (b | (b >> 8)) & 0x0000FFFF0000FFFFULL;
  return (b | (b >> 16)) & 0xFFFFFFFFULL;
}

// The nibbles of n <= 16 letters, the first one lowest (past n: 4).
inline uint64_t letter_nibbles(const char *text, int n) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "letters loaded little-endian");
  char bytes[16] = {0};
  const char *from = text;
  if (n < 16) {
    memcpy(bytes, text, static_cast<size_t>(n));
    from = bytes;
  }
  uint64_t low, high;
  memcpy(&low, from, 8);
  memcpy(&high, from + 8, 8);
  return nibbles_of_eight(low) | (nibbles_of_eight(high) << 32);
}

// The hits of one window of one strand while the windows are walked.
struct window_hit {
  uint32_t count = 0;
  const couple *table = nullptr;  // from a lookup
  couple single{0, 0};            // with one occurrence
  // With one occurrence: its place in GraphIndex::window_flags, the length
  // and the edges of its node (GraphIndex::node_views), and whether what lies
  // past the node is loading.
  uint64_t at = 0;
  int32_t length = 0;
  uint32_t edges = 0, edges_end = 0;
  bool crossing_loaded = false;
};

// Finds hits of windows one after the other, both strands side by side.
class window_walk {
 public:
  window_walk(const GraphIndex &index, int &lookups) : index_(index), k_(index.k), lookups_(lookups) {}

  void look_up(window_hit &h, uint64_t code) {
    uint64_t start, count;
    h.count = 0;
    if (!index_.may_hold(code)) return;
    lookups_++;
    if (!get_seed_info_code(index_.seeds_count, code, &start, &count)) return;
    h.count = static_cast<uint32_t>(count);
    h.table = index_.seed_table + start;
    if (count == 1) {
      h.single = *h.table;
      h.at = index_.window_base[h.single.seq] + static_cast<uint64_t>(h.single.pos);
      const GraphIndex::node_view &node = index_.node_views[h.single.seq];
      h.length = node.length;
      h.edges = node.first_edge;
      h.edges_end = (&node)[1].first_edge;
      h.crossing_loaded = false;
      __builtin_prefetch(index_.edge_views.data() + h.edges);
      __builtin_prefetch(node.sequence);
      __builtin_prefetch(node.sequence + node.length - 1);
    }
  }

  // A single occurrence found without a lookup: at `at` of the window flags,
  // in a node of `length` letters with these edges, or in the node of `same`.
  static void found_once(window_hit &h, couple occurrence, uint64_t at, int32_t length, uint32_t edges,
                         uint32_t edges_end, bool crossing_loaded) {
    h.count = 1;
    h.single = occurrence;
    h.at = at;
    h.length = length;
    h.edges = edges;
    h.edges_end = edges_end;
    h.crossing_loaded = crossing_loaded;
  }
  static void found_once(window_hit &h, couple occurrence, uint64_t at, const window_hit &same, bool crossing_loaded) {
    found_once(h, occurrence, at, same.length, same.edges, same.edges_end, crossing_loaded);
  }

  // Starts loading the flags that `cross` reads past the node of a single
  // occurrence, a few windows before the read gets there.
  void prefetch_crossing(window_hit &h, int step) {
    const int pos = h.single.pos;
    if (h.crossing_loaded || (step > 0 ? pos + k_ + kCrossingAhead < h.length : pos > kCrossingAhead)) return;
    h.crossing_loaded = true;
    for (uint32_t e = h.edges; e < h.edges_end; e++) {
      const GraphIndex::edge_view &v = index_.edge_views[e];
      if (leaves_forward(v.label) != (step > 0) || v.target_length < k_) continue;
      const uint64_t at = v.target_window_base + (enters_forward(v.label) ? 0 : v.target_length - k_);
      __builtin_prefetch(&index_.window_flags[at >> 4]);
      __builtin_prefetch(&index_.window_flags[(at + k_ - 1) >> 4]);
    }
  }

  // Window h continues the window `from` by one letter (step 1: the new last
  // letter, step -1: the new first one) along the node of from's single
  // occurrence; the codes agree when that letter does. Flags are set only
  // where a window is indexed, so they also keep the window and its letters
  // inside the node.
  bool chain(window_hit &h, const window_hit &from, int step, char letter) {
    if (from.count != 1 || (step < 0 && from.single.pos == 0)) return false;
    const uint64_t at = from.at + static_cast<uint64_t>(step);
    const unsigned flags = flags_at(index_, at);
    if (!(flags & GraphIndex::kSeedOnce)) return false;
    const unsigned node_code = step > 0 ? flags_at(index_, at + static_cast<uint64_t>(k_) - 1) & 3 : flags & 3;
    if (node_code != static_cast<unsigned>(NT2int(letter))) return false;
    found_once(h, couple{from.single.seq, from.single.pos + step}, at, from, from.crossing_loaded);
    prefetch_crossing(h, step);
    return true;
  }

  // When the single occurrence of `from` is the last window of its node (step
  // 1) or its first (step -1), the next window along the read lies across an
  // edge that leaves the node that way, at the start of a target entered
  // forward (a window of the read) or at the end of one entered reverse (a
  // window of its reverse complement: the reverse complement of a window of
  // the read there). The first such window whose seed occurs once and has
  // the code of the read's window is its hit. Codes are compared whole, so
  // that links whose nodes do not overlap give no false hit.
  // The letters of the read's window are the nibbles from `first[0]` of
  // letters[0], those of its reverse complement's from `first[1]` of
  // letters[1].
  void cross(const window_hit &from, int step, const uint64_t *const letters[2], const uint64_t first[2], window_hit &f,
             window_hit &b, bool &known_f, bool &known_b) {
    if (from.count != 1 || (step > 0 ? from.single.pos + k_ != from.length : from.single.pos != 0)) return;
    for (uint32_t e = from.edges; e < from.edges_end; e++) {
      const GraphIndex::edge_view &v = index_.edge_views[e];
      if (leaves_forward(v.label) != (step > 0) || v.target_length < k_) continue;
      const bool forward = enters_forward(v.label);
      if (forward ? known_f : known_b) continue;
      const int pos = forward ? 0 : v.target_length - k_;
      const uint64_t at = v.target_window_base + static_cast<uint64_t>(pos);
      const int s = forward ? 0 : 1;
      if (!(flags_at(index_, at) & GraphIndex::kSeedOnce) || !same_codes(at, letters[s], first[s])) continue;
      window_hit &to = forward ? f : b;
      found_once(to, couple{static_cast<int32_t>(v.target), pos}, at, v.target_length, v.target_edges,
                 v.target_edges_end, false);
      // Its edges are read at its end, its letters when the read is placed.
      __builtin_prefetch(index_.edge_views.data() + v.target_edges);
      __builtin_prefetch(v.target_sequence);
      __builtin_prefetch(v.target_sequence + v.target_length - 1);
      (forward ? known_f : known_b) = true;
      return;
    }
  }

  // Whether the k letters of the nodes from `at` have the codes of the k
  // nibbles of `letters` from `first`: whether their seed codes are equal.
  bool same_codes(uint64_t at, const uint64_t *letters, uint64_t first) const {
    const uint64_t *flags = index_.window_flags.data();
    const int low = k_ < 16 ? k_ : 16;
    uint64_t differ = (nibbles_from(flags, at) ^ nibbles_from(letters, first)) & (kCodeBits >> (64 - 4 * low));
    if (k_ > 16)
      differ |= (nibbles_from(flags, at + 16) ^ nibbles_from(letters, first + 16)) & (kCodeBits >> (128 - 4 * k_));
    return !differ;
  }

  // The window `to` of letters `letters` (nibbles, GraphIndex::window_flags'
  // letter bits), `distance` windows further along a strand than a window
  // whose single occurrence is `from` (step 1: on the read, -1: on its reverse
  // complement), lies on the same node in the same alignment when the node's
  // window there is indexed, its seed occurs once and its letters have the
  // same codes: that occurrence is its hit.
  bool jump(window_hit &to, const window_hit &from, int distance, int step, const uint64_t *letters, uint64_t first) {
    const int pos = from.single.pos + step * distance;
    if (from.count != 1 || pos < 0 || pos + k_ > from.length) return false;
    const uint64_t at = from.at + static_cast<uint64_t>(pos - from.single.pos);
    if (!(flags_at(index_, at) & GraphIndex::kSeedOnce)) return false;
    if (!same_codes(at, letters, first)) return false;
    found_once(to, couple{from.single.seq, pos}, at, from, false);
    return true;
  }

  // A window of valid letters whose single occurrence has no reverse
  // complement in the index: the same letters on the other strand have no hit.
  bool no_reverse(const window_hit &h) const {
    return h.count == 1 && (flags_at(index_, h.at) & GraphIndex::kNoReverse);
  }

 private:
  const GraphIndex &index_;
  const int k_;
  int &lookups_;
};


// Of 16 pairs of a node position's flags and a read letter's nibble (its
// code, and 4 when it is not A, C, G or T), bit 0 of the nibbles where a
// window along the node continues the read's alignment without a lookup and
// without a hit on the other strand: the seed occurs once, its reverse
// complement nowhere, and the letter is valid and the node's.
inline uint64_t continuing(uint64_t flags, uint64_t node_letters, uint64_t letters) {
  const uint64_t differ = node_letters ^ letters;
  return (flags >> 2) & (flags >> 3) & ~(differ | (differ >> 1)) & ~(letters >> 2) & kNibbleLows;
}

// Adds the hits h of window p to the runs of a strand walked in the
// direction `step`, whose window walked before is `before`.
inline void add_hits(std::vector<SeedHits::run> &runs, int p, const window_hit &h, const window_hit &before,
                     int step) {
  if (!h.count) return;
  if (h.count == 1 && before.count == 1 && h.single.seq == before.single.seq &&
      h.single.pos == before.single.pos + step) {
    SeedHits::run &r = runs.back();
    if (step > 0) {
      r.last = p;
    } else {
      r.first = p;
      r.single = h.single;
    }
    return;
  }
  runs.push_back({p, p, h.count, h.single, h.table});
}

}  // namespace

void SeedHits::find(const GraphIndex &index, const char *read, const char *reversed, int len) {
  const int k = index.k;
  const int windows = len >= k ? len - k + 1 : 0;
  lookups_ = 0;
  runs_[0].clear();
  runs_[1].clear();
  if (!windows) return;
  const bool shortcuts = k <= 32;
  window_walk walk(index, lookups_);

  // The codes of window `coded` and of the same letters on the other strand,
  // made when a window needs them: the read's rolls forward, that of its
  // reverse complement backward.
  const uint64_t mask = seed_code_mask(k);
  uint64_t code[2] = {0, 0};
  int coded = -2;
  const auto codes_at = [&](int i) {
    const int j = windows - 1 - i;
    if (coded == i - 1) {
      code[0] = roll_seed_code(code[0], read[i + k - 1], mask);
      code[1] = prepend_seed_code(code[1], reversed[j + (k > 32 ? k - 32 : 0)], k);
    } else if (coded != i && shortcuts) {
      code[0] = nibble_code(nibbles_[0].data(), static_cast<uint64_t>(i) + 16, k);
      code[1] = nibble_code(nibbles_[1].data(), static_cast<uint64_t>(j) + 16, k);
    } else if (coded != i) {
      code[0] = code_seed(read + i, k);
      code[1] = code_seed(reversed + j, k);
    }
    coded = i;
  };

  // The letters of both strands as nibbles, 16 nibbles of none before them
  // and words of none after them, as far as 32 nibbles are read from the
  // last window's first letter. When all letters are A, C, G or T, those of
  // the reverse complement are those of the read in reverse order, each code
  // complemented (A 0 and T 2, C 1 and G 3: bit 1 flipped).
  const size_t last = static_cast<size_t>(len) / 16 + 3;
  const int full = len / 16, rest = len % 16;
  uint64_t marks = 0;  // of letters other than A, C, G, T
  for (int s = 0; s < 2; s++) {
    const char *text = s ? reversed : read;
    std::vector<uint64_t> &words = nibbles_[s];
    words.resize(last + 1);
    words[0] = words[last - 2] = words[last - 1] = words[last] = 0;
    if (s == 1 && !marks) {
      const uint64_t *forward = nibbles_[0].data();
      for (int w = 0; w <= full; w++) {
        // Letters len - 16 w - 16 to len - 16 w - 1 of the read, the last one first.
        uint64_t x = __builtin_bswap64(nibbles_from(forward, static_cast<uint64_t>(len - 16 * w)));
        x = ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
        words[static_cast<size_t>(w) + 1] = x ^ 0x2222222222222222ULL;
      }
      if (rest) words[static_cast<size_t>(full) + 1] &= ~0ULL >> (64 - 4 * rest);
      else words[static_cast<size_t>(full) + 1] = 0;
      break;
    }
    for (int w = 0; w < full; w++) {
      words[static_cast<size_t>(w) + 1] = letter_nibbles(text + w * 16, 16);
      marks |= words[static_cast<size_t>(w) + 1] & kInvalidBits;
    }
    if (rest) {
      words[static_cast<size_t>(full) + 1] = letter_nibbles(text + full * 16, rest);
      marks |= words[static_cast<size_t>(full) + 1] & kInvalidBits & (~0ULL >> (64 - 4 * rest));
    }
  }
  const uint64_t *const flags = index.window_flags.data();

  int last_hit = 0;  // the strand whose previous window had hits is looked up first
  window_hit before_f, before_b;  // of the windows walked before: i - 1 of the read, j + 1 of its reverse complement
  // The last window of each strand with a single occurrence.
  window_hit anchor_f, anchor_b;
  int anchor_f_window = 0, anchor_b_window = 0;
  for (int i = 0; i < windows; i++) {
    const int j = windows - 1 - i;  // the same letters on the other strand
    // Whether the window holds a letter outside A, C, G, T.
    const bool invalid = shortcuts && (window_nibbles(nibbles_[0].data(), static_cast<uint64_t>(i) + 16, k, kInvalidBits) != 0);
    window_hit f, b;
    bool known_f = false, known_b = false;
    if (shortcuts && i > 0) {
      known_f = walk.chain(f, before_f, 1, read[i + k - 1]);
      known_b = walk.chain(b, before_b, -1, reversed[j]);
      if (!known_f && !known_b) {
        const uint64_t *const letters[2] = {nibbles_[0].data(), nibbles_[1].data()};
        const uint64_t first[2] = {static_cast<uint64_t>(i) + 16, static_cast<uint64_t>(j) + 16};
        walk.cross(before_f, 1, letters, first, f, b, known_f, known_b);
        walk.cross(before_b, -1, letters, first, f, b, known_f, known_b);
      }
    }
    if (shortcuts && !invalid && known_f != known_b) {
      if (known_f && walk.no_reverse(f)) {
        known_b = true;
      } else if (known_b && walk.no_reverse(b)) {
        known_f = true;
      }
    }
    if (!known_f || !known_b) codes_at(i);
    if (!known_f && !known_b && !index.may_hold(code[0]) && !index.may_hold(code[1])) {
      // Neither the window's code nor that of its reverse complement is there.
      known_f = known_b = true;
    }
    // The hits of a window not known yet: none when the filter does not hold
    // its code, else along the node of the strand's last single occurrence,
    // else looked up.
    const auto find_f = [&] {
      f.count = 0;
      if (index.may_hold(code[0]) &&
          !(shortcuts &&
            walk.jump(f, anchor_f, i - anchor_f_window, 1, nibbles_[0].data(), static_cast<uint64_t>(i) + 16)))
        walk.look_up(f, code[0]);
    };
    const auto find_b = [&] {
      b.count = 0;
      if (index.may_hold(code[1]) &&
          !(shortcuts &&
            walk.jump(b, anchor_b, anchor_b_window - j, -1, nibbles_[1].data(), static_cast<uint64_t>(j) + 16)))
        walk.look_up(b, code[1]);
    };
    if (!known_f && !known_b) {
      if (last_hit == 0) {
        find_f();
        known_f = true;
        if (shortcuts && !invalid && walk.no_reverse(f)) known_b = true;
      } else {
        find_b();
        known_b = true;
        if (shortcuts && !invalid && walk.no_reverse(b)) known_f = true;
      }
    }
    if (!known_f) find_f();
    if (!known_b) find_b();
    add_hits(runs_[0], i, f, before_f, 1);
    add_hits(runs_[1], j, b, before_b, -1);
    if (f.count)
      last_hit = 0;
    else if (b.count)
      last_hit = 1;
    before_f = f;
    before_b = b;
    if (f.count == 1) {
      anchor_f = f;
      anchor_f_window = i;
    }
    if (b.count == 1) {
      anchor_b = b;
      anchor_b_window = j;
    }
    if (!f.count && !b.count) {
      // The windows after whose codes, and those of their reverse
      // complements, the filter does not hold have no hits, on either strand.
      codes_at(i);
      while (i + 1 < windows) {
        const int x = i + 1, y = windows - 1 - x;
        const uint64_t next[2] = {roll_seed_code(code[0], read[x + k - 1], mask),
                                  prepend_seed_code(code[1], reversed[y + (k > 32 ? k - 32 : 0)], k)};
        if (index.may_hold(next[0]) || index.may_hold(next[1])) break;
        code[0] = next[0];
        code[1] = next[1];
        coded = x;
        i = x;
      }
      continue;
    }
    if (!shortcuts || invalid || (f.count != 0) == (b.count != 0)) continue;
    // While one strand's single occurrence continues along its node as above
    // and its seed's reverse complement occurs nowhere, the windows after are
    // known 16 at a time: one more window of that run each, none on the other
    // strand.
    int more = 0;
    if (f.count == 1) {
      const int room = windows - 1 - i;
      while (more < room) {
        const int m = std::min(16, room - more);
        const uint64_t at = f.at + static_cast<uint64_t>(more) + 1;
        const uint64_t ok = continuing(nibbles_from(flags, at), nibbles_from(flags, at + static_cast<uint64_t>(k) - 1),
                                       nibbles_from(nibbles_[0].data(), static_cast<uint64_t>(i + more + k + 16)));
        const uint64_t stop = ~ok & (m == 16 ? kNibbleLows : kNibbleLows >> (64 - 4 * m));
        if (stop) {
          more += __builtin_ctzll(stop) >> 2;
          break;
        }
        more += m;
      }
      if (!more) continue;
      f.single.pos += more;
      f.at += static_cast<uint64_t>(more);
      walk.prefetch_crossing(f, 1);
      runs_[0].back().last = i + more;
      before_f = anchor_f = f;
      anchor_f_window = i + more;
    } else if (b.count == 1) {
      const int room = std::min(j, b.single.pos);
      while (more < room && b.at >= static_cast<uint64_t>(more) + 16) {
        // Positions at - more - 16 to at - more - 1, the last one first.
        const int m = std::min(16, room - more);
        const uint64_t at = b.at - static_cast<uint64_t>(more) - 16;
        const uint64_t node = nibbles_from(flags, at);
        const uint64_t ok = continuing(node, node, nibbles_from(nibbles_[1].data(), static_cast<uint64_t>(j - more)));
        const uint64_t stop = ~ok & (kNibbleLows << (64 - 4 * m));
        if (stop) {
          more += (__builtin_clzll(stop) - 3) >> 2;
          break;
        }
        more += m;
      }
      if (!more) continue;
      b.single.pos -= more;
      b.at -= static_cast<uint64_t>(more);
      walk.prefetch_crossing(b, -1);
      runs_[1].back().first = j - more;
      runs_[1].back().single = b.single;
      before_b = anchor_b = b;
      anchor_b_window = j - more;
    } else {
      continue;
    }
    i += more;
  }
  std::reverse(runs_[1].begin(), runs_[1].end());
}
