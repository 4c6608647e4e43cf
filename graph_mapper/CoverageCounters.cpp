/*
 * Allocates, raises and scans the counter blocks of the read sets, and reports counters that
 * reached their cap. allocate fixes the counter width and the point in a block where positions end
 * and edges begin; raise_positions and saturated cast the untyped blocks by that width, so they
 * need it to have run first. warn_saturated adds up the saturated counts of several graphs for
 * each read set.
 */
#include "CoverageCounters.h"

#include <cstdio>
#include <cstdlib>

#include "fatal.h"

void CoverageCounters::allocate(int read_sets, uint64_t positions, uint64_t edges, bool wide) {
  release();
  positions_ = positions;
  edges_ = edges;
  wide_ = wide;
  const uint64_t counters = positions + edges;
  // A graph with no positions and no edges still gets one counter per block, since a zero-size
  // calloc may return null.
  for (int j = 0; j < read_sets; j++)
    blocks_.push_back(xcalloc(counters ? counters : 1, wide ? 2 : 1, "coverage"));
}

void CoverageCounters::release() {
  for (void *b : blocks_) free(b);
  blocks_.clear();
  positions_ = edges_ = 0;
}

namespace {

template <typename Counter>
void raise_run(Counter *c, uint64_t from, uint64_t to, Counter cap) {
  // Adding the result of the comparison stops a counter without a branch: 254 becomes 255, while
  // 255 gets 0 added instead of wrapping round to 0.
  for (uint64_t p = from; p < to; p++) c[p] = static_cast<Counter>(c[p] + (c[p] != cap));
}

template <typename Counter>
uint64_t at_cap(const Counter *c, uint64_t from, uint64_t to, Counter cap) {
  uint64_t n = 0;
  for (uint64_t p = from; p < to; p++) n += c[p] == cap;
  return n;
}

}  // namespace

void CoverageCounters::raise_positions(int set, uint64_t from, uint64_t to) {
  void *b = blocks_[static_cast<size_t>(set)];
  if (wide_)
    raise_run(static_cast<uint16_t *>(b), from, to, static_cast<uint16_t>(65535));
  else
    raise_run(static_cast<uint8_t *>(b), from, to, static_cast<uint8_t>(255));
}

void CoverageCounters::saturated(int set, uint64_t &positions, uint64_t &edges) const {
  const void *b = blocks_[static_cast<size_t>(set)];
  // With 10 positions and 4 edges, [0, 10) holds the position counters and [10, 14) the edge
  // counters.
  const uint64_t all = positions_ + edges_;
  if (wide_) {
    positions = at_cap(static_cast<const uint16_t *>(b), 0, positions_, static_cast<uint16_t>(65535));
    edges = at_cap(static_cast<const uint16_t *>(b), positions_, all, static_cast<uint16_t>(65535));
  } else {
    positions = at_cap(static_cast<const uint8_t *>(b), 0, positions_, static_cast<uint8_t>(255));
    edges = at_cap(static_cast<const uint8_t *>(b), positions_, all, static_cast<uint8_t>(255));
  }
}

void warn_saturated(const std::vector<const CoverageCounters *> &graphs, int read_sets, int first_set,
                    const char *const *read_files) {
  for (int j = 0; j < read_sets; j++) {
    uint64_t positions = 0, edges = 0;
    bool wide = false;
    for (const CoverageCounters *c : graphs) {
      // Graphs may hold fewer read sets than asked for; set j of such a graph would index past its
      // blocks.
      if (j >= c->read_sets()) continue;
      uint64_t p, e;
      c->saturated(j, p, e);
      positions += p;
      edges += e;
      wide = c->wide();
    }
    if (!positions && !edges) continue;
    fprintf(stderr, "warning: read set %d", first_set + j);
    if (read_files) fprintf(stderr, " (%s)", read_files[j]);
    fprintf(stderr, ": %llu node positions and %llu edges stopped at %u, ", static_cast<unsigned long long>(positions),
            static_cast<unsigned long long>(edges), wide ? 65535u : 255u);
    fputs(wide ? "the cap of --wide-counters\n" : "the counters' cap: --wide-counters counts up to 65535\n", stderr);
  }
}
