// Coverage recording: a read placed on a graph raises the counters of the
// node positions it covers and of the edges its paths take.
#include <algorithm>
#include <vector>

#include "DeBruijnGraph.h"
#include "GraphMessages.h"

namespace {

// Adds one to the counters of a read set at positions [from, to) of node f,
// each counter stopping at its cap.
void raise(CoverageCounters &counters, const Mapped_Fragment &f, int read_set, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, f.length);
  if (from < to && f.counters_at != kUncounted)
    counters.raise_positions(read_set, f.counters_at + static_cast<uint64_t>(from),
                             f.counters_at + static_cast<uint64_t>(to));
}

// Raises the counters of a read set along a path: every node but the farthest
// is covered whole, the farthest on `farthest_letters` letters at the end by
// which the path enters it.
void raise_path(CoverageCounters &counters, const std::vector<Edge_dbg *> &path, int read_set, int farthest_letters) {
  for (size_t i = 0; i < path.size(); i++) {
    const Mapped_Fragment &f = path[i]->target_node->fragment;
    if (i + 1 < path.size())
      raise(counters, f, read_set, 0, f.length);
    else if (enters_forward(path[i]->label))
      raise(counters, f, read_set, 0, farthest_letters);
    else
      raise(counters, f, read_set, f.length - farthest_letters, f.length);
  }
}

// Checks that every edge of a path leaves its source in the orientation the
// walk has reached there; on a mismatch writes the path's messages.
bool path_is_walkable(const std::vector<Edge_dbg *> &path, bool forward, const char *side, GraphMessages &messages) {
  for (size_t i = 0; i < path.size(); i++) {
    const Edge_dbg *e = path[i];
    if (leaves_forward(e->label) != forward) {
      if (i + 1 < path.size()) {
        for (size_t d = 0; d + 1 < path.size(); d++) {
          const char *text = label_text(path[d]->label);
          messages.out("--%c%c-->%d", text[0], text[1], path[d]->target_node->id);
        }
      }
      messages.err("%s: Impossible to be in %s, leaving with label %d\n", side, forward ? "forward" : "revcomp",
                   e->label);
      return false;
    }
    forward = enters_forward(e->label);
  }
  return true;
}

}  // namespace

bool DBG::populate_given_paths(const std::vector<Edge_dbg *> &left, const std::vector<Edge_dbg *> &right,
                               Node_dbg *start, int offset, int read_set, int read_len, int k,
                               GraphMessages *messages) {
  const int k1 = k - 1;
  int left_sum = 0;
  for (const Edge_dbg *e : left) left_sum += e->target_node->fragment.length - k1;
  const int first = offset + left_sum;  // where the read begins in the farthest left node
  if (first < 0) return false;
  GraphMessages now(true);
  GraphMessages &to = messages ? *messages : now;
  if (!path_is_walkable(left, false, "Left", to) || !path_is_walkable(right, true, "Right", to)) return false;

  const int start_length = start->fragment.length;
  raise(counters, start->fragment, read_set, offset, offset + read_len);

  if (!left.empty()) raise_path(counters, left, read_set, left.back()->target_node->fragment.length - first);
  if (!right.empty()) {
    int right_sum = 0;
    for (const Edge_dbg *e : right) right_sum += e->target_node->fragment.length - k1;
    const Mapped_Fragment &farthest = right.back()->target_node->fragment;
    raise_path(counters, right, read_set, farthest.length + offset + read_len - right_sum - start_length);
  }
  for (Edge_dbg *e : left) e->increase_coverage(counters, read_set, graph_file.c_str());
  for (Edge_dbg *e : right) e->increase_coverage(counters, read_set, graph_file.c_str());
  return true;
}
