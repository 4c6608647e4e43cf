// Coverage recording: a read placed on a graph raises the counters of the
// node positions it covers and of the edges its paths take. What a placement
// raises is found first, without changing the graph (on any thread), and
// then raised.
#include <algorithm>
#include <vector>

#include "DeBruijnGraph.h"
#include "GraphMessages.h"

namespace {

// Appends the counter run of positions [from, to) of node f, clipped to the
// node; none for a node without counters.
void add_run(std::vector<uint64_t> &runs, const Mapped_Fragment &f, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, f.length);
  if (from < to && f.counters_at != kUncounted) {
    runs.push_back(f.counters_at + static_cast<uint64_t>(from));
    runs.push_back(f.counters_at + static_cast<uint64_t>(to));
  }
}

// The runs along a path: every node but the farthest is covered whole, the
// farthest on `farthest_letters` letters at the end by which the path enters
// it.
void add_path_runs(std::vector<uint64_t> &runs, const Edge_dbg *const *path, size_t count, int farthest_letters) {
  for (size_t i = 0; i < count; i++) {
    const Mapped_Fragment &f = path[i]->target_node->fragment;
    if (i + 1 < count)
      add_run(runs, f, 0, f.length);
    else if (enters_forward(path[i]->label))
      add_run(runs, f, 0, farthest_letters);
    else
      add_run(runs, f, f.length - farthest_letters, f.length);
  }
}

// The first edge of a path that does not leave its source in the orientation
// the walk has reached there, or the path's length.
size_t first_unwalkable(const Edge_dbg *const *path, size_t count, bool forward) {
  for (size_t i = 0; i < count; i++) {
    if (leaves_forward(path[i]->label) != forward) return i;
    forward = enters_forward(path[i]->label);
  }
  return count;
}

// The messages of a path whose edge `at` leaves its source in the wrong
// orientation, `forward` or not.
void explain_unwalkable(const Edge_dbg *const *path, size_t count, size_t at, bool forward, const char *side,
                        GraphMessages &messages) {
  if (at + 1 < count) {
    for (size_t d = 0; d + 1 < count; d++) {
      const char *text = label_text(path[d]->label);
      messages.out("--%c%c-->%d", text[0], text[1], path[d]->target_node->id);
    }
  }
  messages.err("%s: Impossible to be in %s, leaving with label %d\n", side, forward ? "forward" : "revcomp",
               path[at]->label);
}

// The orientation a walk reaches at edge `at` of a path started in `forward`.
bool orientation_at(const Edge_dbg *const *path, size_t at, bool forward) {
  for (size_t i = 0; i < at; i++) forward = enters_forward(path[i]->label);
  return forward;
}

}  // namespace

coverage_plan DBG::plan_coverage(const Edge_dbg *const *left, const Edge_dbg *const *left_reverses,
                                 size_t left_count, const Edge_dbg *const *right,
                                 const Edge_dbg *const *right_reverses, size_t right_count, const Node_dbg *start,
                                 int offset, int read_len, int k, std::vector<uint64_t> &runs,
                                 std::vector<uint64_t> &edges) const {
  const int k1 = k - 1;
  int left_sum = 0;
  for (size_t i = 0; i < left_count; i++) left_sum += left[i]->target_node->fragment.length - k1;
  const int first = offset + left_sum;  // where the read begins in the farthest left node
  if (first < 0) return coverage_plan::nothing;
  if (first_unwalkable(left, left_count, false) != left_count || first_unwalkable(right, right_count, true) != right_count)
    return coverage_plan::unsure;

  const int start_length = start->fragment.length;
  add_run(runs, start->fragment, offset, offset + read_len);
  if (left_count) add_path_runs(runs, left, left_count, left[left_count - 1]->target_node->fragment.length - first);
  if (right_count) {
    int right_sum = 0;
    for (size_t i = 0; i < right_count; i++) right_sum += right[i]->target_node->fragment.length - k1;
    const Mapped_Fragment &farthest = right[right_count - 1]->target_node->fragment;
    add_path_runs(runs, right, right_count, farthest.length + offset + read_len - right_sum - start_length);
  }
  const auto add_edges = [&](const Edge_dbg *const *path, const Edge_dbg *const *reverses, size_t count) {
    for (size_t i = 0; i < count; i++) {
      if (!reverses[i]) return false;
      edges.push_back(path[i]->counter);
      edges.push_back(reverses[i]->counter);
    }
    return true;
  };
  return add_edges(left, left_reverses, left_count) && add_edges(right, right_reverses, right_count)
             ? coverage_plan::raises
             : coverage_plan::unsure;
}

void DBG::raise_planned(const uint64_t *runs, size_t run_numbers, const uint64_t *edges, size_t edge_count,
                        int read_set) {
  for (size_t i = 0; i < run_numbers; i += 2) counters.raise_positions(read_set, runs[i], runs[i + 1]);
  for (size_t i = 0; i < edge_count; i++) counters.raise_edge(read_set, edges[i]);
}

bool DBG::populate_given_paths(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right,
                               Node_dbg *start, int offset, int read_set, int read_len, int k,
                               GraphMessages *messages) {
  std::vector<const Edge_dbg *> reverses;
  for (const std::vector<Edge_dbg *> *path : {&left, &right})
    for (const Edge_dbg *e : *path) reverses.push_back(e->reverse_if_any());
  std::vector<uint64_t> runs, edges;
  const coverage_plan plan = plan_coverage(left.data(), reverses.data(), left.size(), right.data(),
                                           reverses.data() + left.size(), right.size(), start, offset, read_len, k,
                                           runs, edges);
  if (plan == coverage_plan::nothing) return false;
  if (plan == coverage_plan::raises) {
    raise_planned(runs.data(), runs.size(), edges.data(), edges.size(), read_set);
    return true;
  }
  GraphMessages now(true);
  GraphMessages &to = messages ? *messages : now;
  const size_t bad_left = first_unwalkable(left.data(), left.size(), false);
  if (bad_left != left.size()) {
    explain_unwalkable(left.data(), left.size(), bad_left, orientation_at(left.data(), bad_left, false), "Left", to);
    return false;
  }
  const size_t bad_right = first_unwalkable(right.data(), right.size(), true);
  if (bad_right != right.size()) {
    explain_unwalkable(right.data(), right.size(), bad_right, orientation_at(right.data(), bad_right, true), "Right",
                       to);
    return false;
  }
  // An edge without its reverse: the positions and the edges before it are
  // raised, then the run ends with its message.
  raise_planned(runs.data(), runs.size(), nullptr, 0, read_set);
  for (Edge_dbg *e : left) e->increase_coverage(counters, read_set, graph_file.c_str());
  for (Edge_dbg *e : right) e->increase_coverage(counters, read_set, graph_file.c_str());
  return true;
}
