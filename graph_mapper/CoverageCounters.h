// The coverage counters of one graph. Each read set has one block: a counter
// per node position (node by node in the order they were numbered, each
// node's positions in order), then a counter per edge. Blocks are calloc'd,
// so the pages of counters that no read reaches are never touched. Counters
// are 8-bit and stop at 255, or with --wide-counters 16-bit and stop at
// 65,535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A node or an edge that has no counters (made after they were numbered).
constexpr uint64_t kUncounted = UINT64_MAX;

class CoverageCounters {
 public:
  // Where a counter stops: 8-bit, or 16-bit with --wide-counters.
  static constexpr unsigned kNarrowCap = 255;
  static constexpr unsigned kWideCap = 65535;

  CoverageCounters() = default;
  ~CoverageCounters() { release(); }
  CoverageCounters(const CoverageCounters &) = delete;
  CoverageCounters &operator=(const CoverageCounters &) = delete;

  // Zeroed counters of read_sets read sets over `positions` node positions and
  // `edges` edges, in place of any held before.
  void allocate(int read_sets, uint64_t positions, uint64_t edges, bool wide);
  void release();

  int read_sets() const { return static_cast<int>(blocks_.size()); }
  bool wide() const { return wide_; }
  unsigned cap() const { return wide_ ? kWideCap : kNarrowCap; }
  uint64_t positions() const { return positions_; }
  uint64_t edges() const { return edges_; }

  unsigned position(int set, uint64_t at) const { return get(set, at); }
  void set_position(int set, uint64_t at, unsigned value) { put(set, at, value); }
  // Adds one to positions [from, to) of read set `set`, each counter stopping
  // at the cap.
  void raise_positions(int set, uint64_t from, uint64_t to);
  unsigned edge(int set, uint64_t e) const { return get(set, positions_ + e); }
  void set_edge(int set, uint64_t e, unsigned value) { put(set, positions_ + e, value); }
  void raise_edge(int set, uint64_t e) {
    const uint64_t at = positions_ + e;
    const unsigned v = get(set, at);
    if (v < cap()) put(set, at, v + 1);
  }

  // The counters of read set `set` that stand at the cap: node positions and
  // edges.
  void saturated(int set, uint64_t &positions, uint64_t &edges) const;

 private:
  unsigned get(int set, uint64_t at) const {
    const void *b = blocks_[static_cast<size_t>(set)];
    return wide_ ? static_cast<const uint16_t *>(b)[at] : static_cast<const uint8_t *>(b)[at];
  }
  void put(int set, uint64_t at, unsigned value) {
    void *b = blocks_[static_cast<size_t>(set)];
    if (wide_)
      static_cast<uint16_t *>(b)[at] = static_cast<uint16_t>(value);
    else
      static_cast<uint8_t *>(b)[at] = static_cast<uint8_t>(value);
  }

  std::vector<void *> blocks_;
  uint64_t positions_ = 0, edges_ = 0;
  bool wide_ = false;
};

// After mapping or merging: one warning line on standard error for each read
// set some of whose counters, over all the graphs, stand at the cap, with how
// many node positions and edges do. Read set j is number first_set + j of the
// run, read from read_files[j] when the files are known (null in a merge).
void warn_saturated(const std::vector<const CoverageCounters *> &graphs, int read_sets, int first_set,
                    const char *const *read_files);
