/*
 * Checks the tab-separated node table, which has one row per graph, node and read set, in that
 * order. A small graph with figures worked out by hand fixes the exact text, a merged node covers
 * missing counters, and random graphs are compared with the graph JSON and with direct sums over
 * the counters. Tables are captured as text and, except in the exact comparison, split into fields
 * first.
 */
#include "NodeTable.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DeBruijnGraph.h"
#include "graph_test_util.h"

namespace {

// Splits a table into rows of fields and keeps empty fields, including one after a trailing tab:
// "a", tab, tab gives three fields. The merged-node test depends on this, since its coverage
// columns are empty.
std::vector<std::vector<std::string>> rows_of(const std::string &table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    // The text after the last tab has no tab to end it, so the loop above leaves it over.
    fields.push_back(line.substr(from));
    rows.push_back(fields);
  }
  return rows;
}

TEST(NodeTable, SmallGraphByHand) {
  DBG g;
  Node_dbg *x = add_node(g, "ACGT", 3);
  Node_dbg *y = add_node(g, "", 8);
  add_pair(x, y, FR);
  g.alloc_coverage(2);
  // Read set 1 averages (1 + 0 + 3 + 5) / 4 = 2.25 with 3 positions above zero; read set 2 has a
  // single 255, so 255 / 4 = 63.75. The empty node must give 0.00 rather than a division by zero.
  const uint8_t row0[4] = {1, 0, 3, 5};
  for (int p = 0; p < 4; p++) set_node_counter(g, x, 0, p, row0[p]);
  set_node_counter(g, x, 1, 2, 255);
  set_edge_counter(g, x->edges[0], 0, 7);
  set_edge_counter(g, y->edges[0], 1, 255);
  // The tab inside this name has to come out as a space, or it would add a column to the row.
  const char *names[] = {"a.fq", "b\tc.fa"};
  EXPECT_EQ(capture([&](FILE *f) { write_node_table(f, {&g}, 2, names); }),
            "graph\tnode\tlength\tread_set\tread_set_name\taverage_coverage\tpositions_covered\treads_on_edges\n"
            "0\tn3\t4\t1\ta.fq\t2.25\t3\t7\n"
            "0\tn3\t4\t2\tb c.fa\t63.75\t1\t0\n"
            "0\tn8\t0\t1\ta.fq\t0.00\t0\t0\n"
            "0\tn8\t0\t2\tb c.fa\t0.00\t0\t255\n");
}

// A node merged with its neighbour lost its per-position counters: its
// coverage fields are empty, never a made-up figure.
TEST(NodeTable, MergedNodeHasNoCoverageFields) {
  DBG g;
  Node_dbg *x = add_node(g, "ACGTA", 1);
  g.alloc_coverage(1);
  // Growing the text from 5 to 7 letters after the counters were allocated is what makes the node
  // count as merged. The row shows the new length.
  x->fragment.append("CC", 2);
  const char *names[] = {"r.fa"};
  EXPECT_EQ(rows_of(capture([&](FILE *f) { write_node_table(f, {&g}, 1, names); }))[1],
            (std::vector<std::string>{"0", "n1", "7", "1", "r.fa", "", "", "0"}));
}

// On random graphs of two graphs and three read sets, every row's
// average_coverage is the avg_coverage the graph JSON gives the same node and
// read set, and the other figures are those counted by hand.
TEST(NodeTable, AgreesWithTheGraphJson) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; round++) {
    const int read_sets = 3;
    std::vector<DBG *> graphs{new DBG, new DBG};
    for (DBG *g : graphs) {
      const int nodes = 1 + static_cast<int>(random() % 6);
      for (int n = 0; n < nodes; n++) {
        // The letters do not matter here, only the length, which may be 0. Ids may repeat, so rows
        // are matched by order and not by id.
        std::string sequence(random() % 40, 'A');
        add_node(*g, sequence.c_str(), static_cast<int>(random() % 1000));
      }
      for (int e = 0; e < nodes; e++)
        add_pair(g->nodes[random() % nodes], g->nodes[random() % nodes], static_cast<uint8_t>(random() % 4));
      // Comes after all nodes and edges are in place, since later ones would have no counters to
      // set.
      g->alloc_coverage(read_sets);
      for (Node_dbg *node : g->nodes) {
        for (int j = 0; j < read_sets; j++)
          for (int p = 0; p < node->fragment.length; p++)
            set_node_counter(*g, node, j, p, random() % 3 ? 0 : static_cast<unsigned>(random() % 256));
        for (Edge_dbg *e : node->edges)
          for (int j = 0; j < read_sets; j++) set_edge_counter(*g, e, j, static_cast<unsigned>(random() % 256));
      }
    }
    const char *names[] = {"s1", "s2", "s3"};
    const auto rows = rows_of(capture([&](FILE *f) { write_node_table(f, graphs, read_sets, names); }));
    size_t row = 1;
    for (size_t k = 0; k < graphs.size(); k++) {
      int counter = 0;
      const std::string json = capture([&](FILE *f) { graphs[k]->output_graph(f, read_sets, counter, true, true, 1); });
      // Cut before the edges, so that only figures from the node list are collected.
      const std::string nodes = json.substr(0, json.find("\"edges\""));
      std::vector<std::string> averages;
      const std::string label = "\"avg_coverage\": ";
      for (size_t at = nodes.find(label); at != std::string::npos; at = nodes.find(label, at)) {
        at += label.size();
        // The average is kept as text, so the table must match the JSON digit for digit, rounding
        // included.
        averages.push_back(nodes.substr(at, nodes.find_first_not_of("0123456789.", at) - at));
      }
      // The JSON must hold one average per node and read set; the index a below walks them in that
      // same order.
      ASSERT_EQ(averages.size(), graphs[k]->nodes.size() * read_sets);
      size_t a = 0;
      for (const Node_dbg *node : graphs[k]->nodes)
        for (int j = 0; j < read_sets; j++, row++, a++) {
          ASSERT_LT(row, rows.size());
          const auto &r = rows[row];
          long covered = 0, on_edges = 0;
          for (int p = 0; p < node->fragment.length; p++) covered += graphs[k]->node_coverage(node, j, p) != 0;
          for (const Edge_dbg *e : node->edges) on_edges += graphs[k]->edge_coverage(e, j);
          EXPECT_EQ(r, (std::vector<std::string>{std::to_string(k), "n" + std::to_string(node->id),
                                                 std::to_string(node->fragment.length), std::to_string(j + 1),
                                                 names[j], averages[a], std::to_string(covered),
                                                 std::to_string(on_edges)}));
        }
    }
    // The row index started after the header and ran on through both graphs, so equality here
    // rules out surplus rows.
    EXPECT_EQ(row, rows.size());
    for (DBG *g : graphs) delete g;
  }
}

}  // namespace
