/*
 * Writes two partial files, each with the coverage of one read set out of two, and merges them
 * into one graph that must hold both. The check of the partials comes first and yields the number
 * of read sets, then the counters are allocated, and only then are the partial counters read in. A
 * second round makes the mapped-read total overflow and expects the run to end with a message.
 */
#include "PartialCoverage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "graph_test_util.h"

namespace {

// Describes the run identically for the writing and the merging side; the test adds only the
// counter width.
graph_run run_of() {
  graph_run run;
  run.program_version = "test";
  run.graph_file.size = 10;
  run.graph_file.crc = 3;
  run.k = 5;
  return run;
}

// The two texts share GTAC, which is k - 1 letters for k = 5, hence the FF link. The caller owns
// the graph and deletes it.
DBG *two_nodes(int sets, bool wide = false) {
  DBG *g = new DBG();
  Node_dbg *a = add_node(*g, "ACGTAC", 1), *b = add_node(*g, "GTACGG", 2);
  add_pair(a, b, FF);
  g->alloc_coverage(sets, wide);
  return g;
}

// Shards' counters, read files, names and read counts merged into those of
// the whole run, for both counter widths; mapped-read counts that add up
// beyond a count are refused, naming the partial that overflows.
TEST(PartialCoverage, ShardsMergeAndCountsStayInRange) {
  // The process id keeps test runs going on at the same time from overwriting each other's files.
  const std::string dir = "/tmp/verilap_partial_coverage_" + std::to_string(getpid());
  const std::string p1 = dir + "1", p2 = dir + "2";
  char *paths[] = {const_cast<char *>(p1.c_str()), const_cast<char *>(p2.c_str())};
  std::vector<long> mapped;
  for (bool wide : {false, true}) {
    graph_run run = run_of();
    run.wide = wide;
    const unsigned unit = wide ? 1000 : 10;  // 16-bit values use both bytes
    // Writes a shard holding read set number first, counted from 1, of the 2 in the run. The last
    // argument tells whether names were given; it is false for the second shard, whose name
    // "ignored" must not come back from the merge.
    auto write = [&](const std::string &path, uint32_t first, long reads, unsigned value) {
      std::vector<DBG *> graphs{two_nodes(1, wide)};
      for (Node_dbg *n : graphs[0]->nodes) {
        // Adding p gives each position its own value, so counters merged into the wrong place
        // would show. The largest 8-bit case is 20 + 5 = 25.
        for (int p = 0; p < n->fragment.length; p++) set_node_counter(*graphs[0], n, 0, p, value + p);
        for (Edge_dbg *e : n->edges) set_edge_counter(*graphs[0], e, 0, value);
      }
      const graph_read_sets read_sets{{{first == 1 ? "reads A.fq" : "B", first == 1 ? "one" : "ignored"}},
                                      {first * 10LL},
                                      {first * 3LL}};
      write_graph_partial(path.c_str(), run, graphs, {reads}, partial_range{first, 1, 2}, read_sets, first == 1);
      delete graphs[0];
    };
    // Starts with 0 read sets, because the real number is known only once the partials have been
    // checked.
    std::vector<DBG *> graphs{two_nodes(0, wide)};
    write(p1, 1, 3, unit);
    write(p2, 2, 4, 2 * unit);
    graph_read_sets read_sets;
    const step_output merged = run_captured([&] {
      partial_merge partials = check_graph_partials(paths, 2, run, graphs, mapped, read_sets);
      ASSERT_EQ(partials.sets_in_run(), 2);
      graphs[0]->alloc_coverage(2, wide);
      read_graph_partials(partials, graphs);
    });
    // A status of -1 means that the step returned without ending the run.
    EXPECT_EQ(merged.status, -1) << merged.err;
    // One total per graph, summed over the shards: 3 + 4.
    EXPECT_EQ(mapped, std::vector<long>{7});
    ASSERT_EQ(read_sets.labels.size(), 2u);
    EXPECT_EQ(read_sets.labels[0].file, "reads A.fq");
    EXPECT_EQ(read_sets.labels[0].name, "one");
    EXPECT_EQ(read_sets.labels[1].file, "B");
    EXPECT_EQ(read_sets.labels[1].name, "");  // no --names: the merge names it
    EXPECT_EQ(read_sets.reads_tested, (std::vector<long long>{10, 20}));
    EXPECT_EQ(read_sets.reads_mapped, (std::vector<long long>{3, 6}));
    for (int s = 0; s < 2; s++)
      for (Node_dbg *n : graphs[0]->nodes) {
        for (int p = 0; p < n->fragment.length; p++)
          EXPECT_EQ(graphs[0]->node_coverage(n, s, p), unit * (s + 1) + static_cast<unsigned>(p));
        for (Edge_dbg *e : n->edges) EXPECT_EQ(graphs[0]->edge_coverage(e, s), unit * (s + 1));
      }
    delete graphs[0];

    // LONG_MAX alone still fits, and adding the 1 of the second shard does not, so p2 is the file
    // to be named. The 7 left in mapped by the merge above must not be counted in, or p1 would
    // already overflow.
    write(p1, 1, LONG_MAX, 1);
    write(p2, 2, 1, 1);
    graphs = {two_nodes(0, wide)};
    const step_output overflow = run_captured([&] { check_graph_partials(paths, 2, run, graphs, mapped, read_sets); });
    EXPECT_EQ(overflow.status, 1);
    EXPECT_EQ(overflow.err, "partial file " + p2 + " is corrupt (reads mapped on a graph), exit\n");
    delete graphs[0];
  }
  unlink(p1.c_str());
  unlink(p2.c_str());
}

}  // namespace
