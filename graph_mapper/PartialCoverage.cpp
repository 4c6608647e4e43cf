/*
 * Saves one shard's coverage counters as a partial and merges the partials of a run into its
 * loaded graphs. Writing puts the graph table, names and read counts ahead of the counter records.
 * Merging takes two passes over the same open readers: check_graph_partials consumes everything
 * before the records, compares it with the graphs and sums the counts, then read_graph_partials
 * carries on with the counters. Both sides share frame_run, shape_of and one flat counter order,
 * so a change to what is written needs the same change in what is read.
 */
#include "PartialCoverage.h"

#include <algorithm>
#include <climits>

#include "fatal.h"

namespace {

const partial_kind kKind = {{'V', 'L', 'G', 'P', 'A', 'R', 'T', '\0'}, 4};
constexpr size_t kLongestName = 1 << 16;

struct graph_shape {
  uint32_t nodes = 0;
  uint64_t positions = 0;
  uint64_t edges = 0;
  bool operator==(const graph_shape &o) const {
    return nodes == o.nodes && positions == o.positions && edges == o.edges;
  }
};

graph_shape shape_of(const DBG &graph) {
  graph_shape shape;
  shape.nodes = static_cast<uint32_t>(graph.nodes.size());
  for (const Node_dbg *node : graph.nodes) {
    shape.positions += static_cast<uint64_t>(node->fragment.length);
    shape.edges += node->edges.size();
  }
  return shape;
}

// Writer and checker both build their frame here, so the settings keep one order and wording on
// both sides; booleans become 1 or 0.
partial_run frame_run(const graph_run &run) {
  partial_run frame;
  frame.program_version = run.program_version;
  frame.input = run.graph_file;
  frame.input_name = "the graph file";
  frame.settings = {{"the seed length (-k)", run.k},
                    {"min_coverage (-c)", run.min_coverage},
                    {"max_substitutions (-d)", run.max_substitutions},
                    {"the mode (-t)", run.modify ? 1 : 0},
                    {"the multi-graph input (-M)", run.multi ? 1 : 0},
                    {"the counter width (--wide-counters)", run.wide ? 1 : 0}};
  return frame;
}

// The counters of read set s, positions then edges, as little-endian values
// of the counters' width.
void write_counters(partial_writer &out, const CoverageCounters &c, int s) {
  // One flat index covers both kinds of counter: with 100 positions and 40 edges, indexes 0 to 99
  // are positions and 100 to 139 edges.
  const uint64_t n = c.positions() + c.edges();
  const unsigned width = c.wide() ? 2 : 1;
  uint8_t chunk[8192];
  // A chunk holds 8192 narrow or 4096 wide counters, so 10000 wide ones go out as 4096, 4096 and
  // 1808.
  for (uint64_t first = 0; first < n; first += sizeof chunk / width) {
    const uint64_t count = std::min<uint64_t>(sizeof chunk / width, n - first);
    for (uint64_t i = 0; i < count; i++) {
      const unsigned v = c.position(s, first + i);
      chunk[width * i] = static_cast<uint8_t>(v);
      if (width == 2) chunk[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    out.bytes(chunk, static_cast<size_t>(count * width));
  }
}

// Mirrors write_counters; the width comes from the graph's own counters, not from the partial, so
// they must be allocated at the run's width beforehand.
void read_counters(partial_reader &in, CoverageCounters &c, int s) {
  const uint64_t n = c.positions() + c.edges();
  const unsigned width = c.wide() ? 2 : 1;
  uint8_t chunk[8192];
  for (uint64_t first = 0; first < n; first += sizeof chunk / width) {
    const uint64_t count = std::min<uint64_t>(sizeof chunk / width, n - first);
    in.bytes(chunk, static_cast<size_t>(count * width));
    for (uint64_t i = 0; i < count; i++)
      c.set_position(s, first + i, width == 2 ? chunk[2 * i] | static_cast<unsigned>(chunk[2 * i + 1]) << 8 : chunk[i]);
  }
}

}  // namespace

void write_graph_partial(const char *path, const graph_run &run, const std::vector<DBG *> &graphs,
                         const std::vector<long> &mapped, const partial_range &range,
                         const graph_read_sets &read_sets, bool given_names) {
  partial_writer out(path, kKind, frame_run(run), range);
  out.u32(static_cast<uint32_t>(graphs.size()));
  for (size_t g = 0; g < graphs.size(); g++) {
    const graph_shape shape = shape_of(*graphs[g]);
    out.u32(shape.nodes);
    // Fills the entry up to 4 + 4 + 8 + 8 + 8 = 32 bytes; the checker rejects any value but zero.
    out.u32(0);
    out.u64(shape.positions);
    out.u64(shape.edges);
    out.i64(mapped[g]);
  }
  std::vector<const char *> files;
  for (uint32_t s = 0; s < range.sets; s++) files.push_back(read_sets.labels[s].file.c_str());
  write_read_set_names(out, files.data(), range.sets);
  for (uint32_t s = 0; s < range.sets; s++) {
    out.text(given_names ? read_sets.labels[s].name : std::string());
    out.i64(read_sets.reads_tested[s]);
    // The counts lie graph by graph in memory but are written set by set: with 2 graphs and 3
    // sets, set 1 takes elements 1 and 4.
    for (size_t g = 0; g < graphs.size(); g++) out.i64(read_sets.reads_mapped[g * range.sets + s]);
  }
  // The shard stopped before any editing: each graph's counters are still
  // numbered node by node, positions then edges, as the layout has them.
  for (uint32_t s = 0; s < range.sets; s++)
    for (const DBG *graph : graphs) write_counters(out, graph->counters, static_cast<int>(s));
  out.finish();
}

partial_merge check_graph_partials(char **paths, int count, const graph_run &run, const std::vector<DBG *> &graphs,
                                   std::vector<long> &mapped, graph_read_sets &read_sets) {
  // The totals below are added to, so they must start from zero whatever the caller passed in.
  mapped.assign(graphs.size(), 0);
  read_sets = {};
  std::vector<std::string> files;
  std::vector<std::vector<long long>> mapped_per_set;  // [read set][graph]
  int checked = 0;
  return partial_merge(paths, count, kKind, frame_run(run), [&](partial_reader &in) {
    if (in.u32() != graphs.size()) partial_mismatch(in.path(), "the number of graphs");
    uint64_t record_bytes = 0;
    for (size_t g = 0; g < graphs.size(); g++) {
      graph_shape shape;
      shape.nodes = in.u32();
      if (in.u32() != 0) in.corrupt("graph table");
      shape.positions = in.u64();
      shape.edges = in.u64();
      const int64_t reads = in.i64();
      if (reads < 0) in.corrupt("graph table");
      if (!(shape == shape_of(*graphs[g]))) partial_mismatch(in.path(), "the shape of a graph");
      // Tested by subtraction because the sum itself could overflow; reads is already known not to
      // be negative.
      if (reads > LONG_MAX - mapped[g]) in.corrupt("reads mapped on a graph");
      mapped[g] += static_cast<long>(reads);
      // The expected size of one read set's record: 100 positions and 40 edges add 140 bytes, or
      // 280 with wide counters.
      record_bytes += (shape.positions + shape.edges) * (run.wide ? 2 : 1);
    }
    read_read_set_names(in, files);
    for (uint32_t s = 0; s < in.range().sets; s++) {
      // Set numbers in a range start at 1, so with first_set 4 the shard's first label takes
      // files[3].
      read_set_label label{files[in.range().first_set - 1 + s], in.text(kLongestName, "read-set name")};
      const int64_t tested = in.i64();
      if (tested < 0) in.corrupt("read counts");
      std::vector<long long> on_graphs;
      for (size_t g = 0; g < graphs.size(); g++) {
        on_graphs.push_back(in.i64());
        if (on_graphs.back() < 0 || on_graphs.back() > tested) in.corrupt("read counts");
      }
      read_sets.labels.push_back(label);
      read_sets.reads_tested.push_back(tested);
      mapped_per_set.push_back(on_graphs);
    }
    in.expect_length(in.range().sets, record_bytes);
    // The row length of reads_mapped is the number of sets over all partials, known only after the
    // last one, so the counts wait in mapped_per_set until then.
    if (++checked < count) return;
    // After the last partial: graph by graph, as one run counts them.
    const size_t sets = mapped_per_set.size();
    read_sets.reads_mapped.assign(graphs.size() * sets, 0);
    for (size_t j = 0; j < sets; j++)
      for (size_t g = 0; g < graphs.size(); g++) read_sets.reads_mapped[g * sets + j] = mapped_per_set[j][g];
  });
}

void read_graph_partials(partial_merge &partials, const std::vector<DBG *> &graphs) {
  for (size_t i = 0; i < partials.size(); i++) {
    partial_reader &in = partials[i];
    const int first = static_cast<int>(in.range().first_set) - 1;
    for (uint32_t j = 0; j < in.range().sets; j++) {
      // Rows count from 0 across the whole run: a partial with first_set 4 and 2 sets fills rows 3
      // and 4.
      const int s = first + static_cast<int>(j);
      for (DBG *graph : graphs) read_counters(in, graph->counters, s);
    }
    in.finish();
    partials.close(i);
  }
}
