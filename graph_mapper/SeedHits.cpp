#include "SeedHits.h"

#include "DeBruijnGraph.h"
#include "nucleotide.h"

void SeedHits::find(const DBG &graph, const char *read, const char *reversed, int len) {
  const int k = size_seeds;
  const int windows = len >= k ? len - k + 1 : 0;
  const char *text[2] = {read, reversed};
  lookups_ = 0;
  blocks_[0].resize(windows);
  blocks_[1].resize(windows);
  if (!windows) return;
  block *blocks[2] = {blocks_[0].data(), blocks_[1].data()};
  const bool shortcuts = k <= 32;

  // The codes of the current windows: the read's rolls forward, that of its
  // reverse complement backward (a code keeps the last 32 letters at most).
  const int kept = k < 32 ? k : 32;
  const uint64_t mask = k >= 32 ? ~0ULL : (1ULL << (2 * k)) - 1;
  uint64_t codes[2] = {0, codeSeed_uint64_t(reversed + windows - 1)};
  for (int x = 0; x < k - 1; x++) codes[0] = (codes[0] << 2) | static_cast<uint64_t>(NT2int(read[x]));

  auto look_up = [&](int s, int p) {
    block &b = blocks[s][p];
    uint64_t start;
    b.known = true;
    if (!graph.may_hold(codes[s])) {
      b.count = 0;
      return;
    }
    lookups_++;
    if (get_seed_info_code(graph.seeds_count, codes[s], &start, &b.count))
      b.first = graph.seed_table + start;
    else
      b.count = 0;
  };
  // Window p continues window p - step along the node of that window's
  // single occurrence: the codes agree when the one new letter does. The
  // flags are set only where a window is indexed, so they also keep the
  // window and its new letter inside the node.
  auto chain = [&](int s, int p, int step) {
    const block &from = blocks[s][p - step];
    if (from.count != 1) return;
    const couple at = *from.first;
    const int q = at.pos + step;
    if (q < 0) return;
    const unsigned flags = graph.window_flag(at.seq, q);
    if (!(flags & DBG::kSeedOnce)) return;
    const unsigned node_code = step > 0 ? graph.window_flag(at.seq, q + k - 1) & 3 : flags & 3;
    const char read_letter = step > 0 ? text[s][p + k - 1] : text[s][p];
    if (node_code != static_cast<unsigned>(NT2int(read_letter))) return;
    block &b = blocks[s][p];
    b.single = couple{at.seq, q};
    b.first = &b.single;
    b.count = 1;
    b.known = true;
  };
  // A window of valid letters whose single occurrence has no reverse
  // complement in the index: the same letters on the other strand have no hit.
  int invalid = 0;  // letters outside A, C, G, T in the current window of the read
  auto cross = [&](int s, int p, int other_p) {
    block &other = blocks[1 - s][other_p];
    const block &b = blocks[s][p];
    if (other.known || !b.known || b.count != 1 || invalid) return;
    if (!(graph.window_flag(b.first->seq, b.first->pos) & DBG::kNoReverse)) return;
    other.count = 0;
    other.known = true;
  };

  for (int x = 0; x < k - 1; x++) invalid += !valid_character(read[x]);
  int last_hit = 0;  // the strand whose previous window had hits is looked up first
  for (int i = 0; i < windows; i++) {
    const int j = windows - 1 - i;  // the same letters on the other strand
    invalid += !valid_character(read[i + k - 1]);
    codes[0] = ((codes[0] << 2) | static_cast<uint64_t>(NT2int(read[i + k - 1]))) & mask;
    if (i > 0) {
      invalid -= !valid_character(read[i - 1]);
      codes[1] = (codes[1] >> 2) | (static_cast<uint64_t>(NT2int(reversed[j + k - kept])) << (2 * kept - 2));
    }
    block &b0 = blocks[0][i], &b1 = blocks[1][j];
    b0.known = b1.known = false;
    if (shortcuts && i > 0) {
      chain(0, i, 1);
      chain(1, j, -1);
      cross(0, i, j);
      cross(1, j, i);
    }
    if (!b0.known && !b1.known) {
      const int p = last_hit == 0 ? i : j, other_p = last_hit == 0 ? j : i;
      look_up(last_hit, p);
      if (shortcuts) cross(last_hit, p, other_p);
    }
    if (!b0.known) look_up(0, i);
    if (!b1.known) look_up(1, j);
    if (b0.count)
      last_hit = 0;
    else if (b1.count)
      last_hit = 1;
  }
}
