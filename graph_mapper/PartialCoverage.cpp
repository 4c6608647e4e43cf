#include "PartialCoverage.h"

#include <algorithm>
#include <cstring>

#include "fatal.h"

namespace {

const char kMagic[8] = {'V', 'L', 'G', 'P', 'A', 'R', 'T', '\0'};
constexpr uint32_t kLayout = 1;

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

// The settings and the graph table of a partial, read after its head.
struct graph_partial_settings {
  graph_run run;
  std::vector<graph_shape> shapes;
  std::vector<long> mapped;
};

graph_partial_settings read_settings(partial_reader &in) {
  graph_partial_settings p;
  p.run.k = in.i32();
  p.run.min_coverage = in.i32();
  p.run.max_substitutions = in.i32();
  const uint8_t modify = in.u8(), multi = in.u8(), wide = in.u8();
  if (modify > 1 || multi > 1 || wide > 1 || in.u8() != 0) in.corrupt("settings");
  p.run.modify = modify == 1;
  p.run.multi = multi == 1;
  p.run.wide = wide == 1;
  const uint32_t graphs = in.u32();
  // Every graph has a node; a count beyond the file's size is no count.
  if (graphs == 0 || graphs > (1u << 28)) in.corrupt("number of graphs");
  for (uint32_t g = 0; g < graphs; g++) {
    graph_shape shape;
    shape.nodes = in.u32();
    if (in.u32() != 0) in.corrupt("graph table");
    shape.positions = in.u64();
    shape.edges = in.u64();
    const int64_t mapped = in.i64();
    if (mapped < 0) in.corrupt("graph table");
    p.shapes.push_back(shape);
    p.mapped.push_back(static_cast<long>(mapped));
  }
  return p;
}

// The counters of read set s, positions then edges, as little-endian values
// of the counters' width.
void write_counters(partial_writer &out, const CoverageCounters &c, int s) {
  const uint64_t n = c.positions() + c.edges();
  uint8_t chunk[8192];
  const uint64_t per_chunk = sizeof chunk / (c.wide() ? 2 : 1);
  for (uint64_t first = 0; first < n; first += per_chunk) {
    const uint64_t count = std::min(per_chunk, n - first);
    for (uint64_t i = 0; i < count; i++) {
      const unsigned v = c.position(s, first + i);
      if (c.wide()) {
        chunk[2 * i] = static_cast<uint8_t>(v);
        chunk[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        chunk[i] = static_cast<uint8_t>(v);
      }
    }
    out.bytes(chunk, static_cast<size_t>(count * (c.wide() ? 2 : 1)));
  }
}

void read_counters(partial_reader &in, CoverageCounters &c, int s) {
  const uint64_t n = c.positions() + c.edges();
  uint8_t chunk[8192];
  const uint64_t per_chunk = sizeof chunk / (c.wide() ? 2 : 1);
  for (uint64_t first = 0; first < n; first += per_chunk) {
    const uint64_t count = std::min(per_chunk, n - first);
    in.bytes(chunk, static_cast<size_t>(count * (c.wide() ? 2 : 1)));
    for (uint64_t i = 0; i < count; i++)
      c.set_position(s, first + i, c.wide() ? chunk[2 * i] | static_cast<unsigned>(chunk[2 * i + 1]) << 8 : chunk[i]);
  }
}

}  // namespace

void write_graph_partial(const char *path, const graph_run &run, const std::vector<DBG *> &graphs,
                         const std::vector<long> &mapped, int sets, uint32_t first_set, uint32_t sets_in_run) {
  partial_head head;
  head.layout = kLayout;
  strncpy(head.program_version, run.program_version, sizeof head.program_version - 1);
  head.input = run.graph_file;
  head.first_set = first_set;
  head.sets = static_cast<uint32_t>(sets);
  head.sets_in_run = sets_in_run;
  partial_writer out(path, kMagic, head);
  out.i32(run.k);
  out.i32(run.min_coverage);
  out.i32(run.max_substitutions);
  out.u8(run.modify ? 1 : 0);
  out.u8(run.multi ? 1 : 0);
  out.u8(run.wide ? 1 : 0);
  out.u8(0);
  out.u32(static_cast<uint32_t>(graphs.size()));
  for (size_t g = 0; g < graphs.size(); g++) {
    const graph_shape shape = shape_of(*graphs[g]);
    out.u32(shape.nodes);
    out.u32(0);
    out.u64(shape.positions);
    out.u64(shape.edges);
    out.i64(mapped[g]);
  }
  // The shard stopped before any editing: each graph's counters are still
  // numbered node by node, positions then edges, as the layout has them.
  for (int s = 0; s < sets; s++)
    for (const DBG *graph : graphs) write_counters(out, graph->counters, s);
  out.finish();
}

int check_graph_partials(char **paths, int count, const graph_run &run, const std::vector<DBG *> &graphs) {
  partial_order order;
  for (int i = 0; i < count; i++) {
    partial_reader in(paths[i], kMagic, kLayout);
    check_partial_head(in, run.program_version, run.graph_file, "the graph file");
    const graph_partial_settings p = read_settings(in);
    if (p.run.k != run.k) partial_mismatch(in.path(), "the seed length (-k)");
    if (p.run.min_coverage != run.min_coverage) partial_mismatch(in.path(), "min_coverage (-c)");
    if (p.run.max_substitutions != run.max_substitutions) partial_mismatch(in.path(), "max_substitutions (-d)");
    if (p.run.modify != run.modify) partial_mismatch(in.path(), "the mode (-t)");
    if (p.run.multi != run.multi) partial_mismatch(in.path(), "the multi-graph input (-M)");
    if (p.run.wide != run.wide) partial_mismatch(in.path(), "the counter width (--wide-counters)");
    if (p.shapes.size() != graphs.size()) partial_mismatch(in.path(), "the number of graphs");
    uint64_t record_bytes = 0;
    for (size_t g = 0; g < graphs.size(); g++) {
      if (!(p.shapes[g] == shape_of(*graphs[g]))) partial_mismatch(in.path(), "the shape of a graph");
      record_bytes += (p.shapes[g].positions + p.shapes[g].edges) * (run.wide ? 2 : 1);
    }
    order.check(in);
    in.expect_length(88 + 32 * static_cast<uint64_t>(graphs.size()), in.head().sets, record_bytes);
  }
  order.finish();
  return static_cast<int>(order.sets_in_run());
}

std::vector<long> read_graph_partials(char **paths, int count, const std::vector<DBG *> &graphs) {
  std::vector<long> mapped(graphs.size(), 0);
  for (int i = 0; i < count; i++) {
    partial_reader in(paths[i], kMagic, kLayout);
    const graph_partial_settings p = read_settings(in);
    if (p.shapes.size() != graphs.size()) in.corrupt("graph table");
    for (size_t g = 0; g < graphs.size(); g++) mapped[g] += p.mapped[g];
    const int first = static_cast<int>(in.head().first_set) - 1;
    for (uint32_t j = 0; j < in.head().sets; j++) {
      const int s = first + static_cast<int>(j);
      for (DBG *graph : graphs) read_counters(in, graph->counters, s);
    }
    in.finish();
  }
  return mapped;
}
