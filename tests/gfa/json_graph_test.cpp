/*
 * Checks the path from graph JSON to GFA and back: read_graph_json fills a bridge_graph,
 * shared_overlap works out the overlap from the sequences, and write_gfa prints it with the
 * coverage asked for. Since write_gfa takes k and prints k-1, callers that start from an overlap
 * add one. Other tests build a bridge_graph by hand, where edges name nodes by position, or feed
 * in broken JSON and compare the whole message.
 */
#include <gtest/gtest.h>

#include "gfa_reader.h"
#include "gfa_test_support.h"
#include "graph_writers.h"
#include "json_graph_reader.h"
#include "nucleotide.h"

namespace {

// A coverage-mode output of verilap_graph with two read sets, in its layout;
// the edge pair 1->2 FF / 2->1 RR and the loop 2->2 FR (its own reverse).
const char *coverage_json = R"({
"nodes": [
{ "data": { "id": "n1", "sequence": "AACCGT", "coverage":[
		{
			"id":"file_1",
			"avg_coverage": 2.40
		},
		{
			"id":"file_2",
			"avg_coverage": 0.00
		}
]
, "length": 6 }},
{ "data": { "id": "n2", "sequence": "CCGTACGT", "coverage":[
		{
			"id":"file_1",
			"avg_coverage": 1.25
		},
		{
			"id":"file_2",
			"avg_coverage": 3.10
		}
]
, "length": 8 }}
],
"edges": [

{ "data":{ "id": "e0", "source": "n1","target": "n2","direction": "FF", "coverage":[
		{
			"id":"file_1",
			"avg_coverage": 3
		},
		{
			"id":"file_2",
			"avg_coverage": 0
		}
]
}},
{ "data":{ "id": "e1", "source": "n2","target": "n1","direction": "RR", "coverage":[
		{
			"id":"file_1",
			"avg_coverage": 3
		},
		{
			"id":"file_2",
			"avg_coverage": 0
		}
]
}},
{ "data":{ "id": "e2", "source": "n2","target": "n2","direction": "FR", "coverage":[
		{
			"id":"file_1",
			"avg_coverage": 0
		},
		{
			"id":"file_2",
			"avg_coverage": 7
		}
]
}}
]})";

// The default choice puts read set 1 into the DP and RC tags, as the first coverage comparison
// below shows.
std::string gfa_of(const bridge_graph &graph, int k, coverage_choice choice = coverage_choice()) {
  return capture([&](FILE *out) { write_gfa(out, graph, k, choice); });
}

// The ids n1 and n2 come out as 1 and 2, and the length and depth tags are written anew from the
// graph.
TEST(JsonGraph, CoverageOutputBecomesGfaWithDepthAndReadCounts) {
  TempFile file(coverage_json);
  bridge_graph graph;
  read_graph_json(file.path(), graph);
  ASSERT_EQ(graph.read_sets, 2);
  // Three edge records give two edges: 2->1 RR is the reverse of 1->2 FF and folds into it, while
  // the FR loop has no separate reverse.
  ASSERT_EQ(graph.edges.size(), 2u);
  // AACCGT ends with CCGT, which begins CCGTACGT. The loop joins CCGTACGT to its reverse
  // complement ACGTACGG by ACGT, so both edges share 4 letters.
  EXPECT_EQ(shared_overlap(graph), 4u);
  const char *nodes_set1 =
      "H\tVN:Z:1.0\n"
      "S\t1\tAACCGT\tLN:i:6\tDP:f:2.40\tc1:f:2.40\tc2:f:0.00\n"
      "S\t2\tCCGTACGT\tLN:i:8\tDP:f:1.25\tc1:f:1.25\tc2:f:3.10\n";
  EXPECT_EQ(gfa_of(graph, 5), std::string(nodes_set1) + "L\t1\t+\t2\t+\t4M\tRC:i:3\nL\t2\t+\t2\t-\t4M\tRC:i:0\n");
  coverage_choice second;
  // Read sets are counted from 1 here. The choice changes only DP and RC; the c1 and c2 tags still
  // list both sets.
  second.read_set = 2;
  EXPECT_EQ(gfa_of(graph, 5, second),
            "H\tVN:Z:1.0\n"
            "S\t1\tAACCGT\tLN:i:6\tDP:f:0.00\tc1:f:2.40\tc2:f:0.00\n"
            "S\t2\tCCGTACGT\tLN:i:8\tDP:f:3.10\tc1:f:1.25\tc2:f:3.10\n"
            "L\t1\t+\t2\t+\t4M\tRC:i:0\nL\t2\t+\t2\t-\t4M\tRC:i:7\n");
  coverage_choice sum;
  // Summing adds up the sets for each node and edge: node 2 has 1.25 + 3.10 = 4.35, and the loop 0
  // + 7 = 7.
  sum.sum = true;
  EXPECT_EQ(gfa_of(graph, 5, sum),
            "H\tVN:Z:1.0\n"
            "S\t1\tAACCGT\tLN:i:6\tDP:f:2.40\tc1:f:2.40\tc2:f:0.00\n"
            "S\t2\tCCGTACGT\tLN:i:8\tDP:f:4.35\tc1:f:1.25\tc2:f:3.10\n"
            "L\t1\t+\t2\t+\t4M\tRC:i:3\nL\t2\t+\t2\t-\t4M\tRC:i:7\n");
}

// The text can come back byte for byte because it already has the writer's form: header first, an
// LN tag on each segment, and each pair linked once. The id -4 shows that negative ids survive the
// trip too.
TEST(JsonGraph, GfaToJsonToGfaIsExact) {
  std::string gfa =
      "H\tVN:Z:1.0\n"
      "S\t1\tAACCG\tLN:i:5\n"
      "S\t2\tCCGTA\tLN:i:5\n"
      "S\t3\tTACGG\tLN:i:5\n"
      "S\t-4\tGTTAC\tLN:i:5\n"
      "S\t5\tGGAAC\tLN:i:5\n"
      "L\t1\t+\t2\t+\t3M\n"
      "L\t1\t+\t3\t-\t3M\n"
      "L\t1\t-\t-4\t+\t3M\n"
      "L\t1\t-\t5\t-\t3M\n";
  TempFile gfa_file(gfa);
  bridge_graph from_gfa;
  std::deque<std::string> names;
  read_gfa(gfa_file.path(), 0, from_gfa, names);
  std::string json = capture([&](FILE *out) { write_graph_json(out, from_gfa); });
  TempFile json_file("");
  // Packed on purpose, so this also covers reading JSON from a gzip file.
  write_gzip(json_file.path(), json);
  bridge_graph from_json;
  read_graph_json(json_file.path(), from_json);
  // Without coverage in the JSON there are no read sets, and the writer leaves out the DP, RC and
  // per-set tags.
  EXPECT_EQ(from_json.read_sets, 0);
  EXPECT_EQ(gfa_of(from_json, static_cast<int>(shared_overlap(from_json)) + 1), gfa);
}

// The rr record comes first, so the pair is stored and written in that direction, 11- to 10-; the
// ff record after it is its reverse and adds no link.
TEST(JsonGraph, InputFormatWithIntegerIdsAndLowerCaseDirections) {
  TempFile file(
      "{\"nodes\":[{\"data\":{\"id\":10,\"sequence\":\"AACCG\"}},{\"data\":{\"id\":11,\"sequence\":\"CCGTA\"}}],"
      "\"edges\":[{\"data\":{\"source\":11,\"target\":10,\"direction\":\"rr\"}},"
      "{\"data\":{\"source\":10,\"target\":11,\"direction\":\"ff\"}}]}");
  bridge_graph graph;
  read_graph_json(file.path(), graph);
  EXPECT_EQ(gfa_of(graph, 4),
            "H\tVN:Z:1.0\nS\t10\tAACCG\tLN:i:5\nS\t11\tCCGTA\tLN:i:5\nL\t11\t-\t10\t-\t3M\n");
}

// With repeats, the longest overlap of the first edge may not fit the others.
TEST(JsonGraph, SharedOverlapFitsEveryEdge) {
  bridge_graph graph;
  graph.add_node(1, "CAAAAAAA", 8);
  graph.add_node(2, "AAAAAAAG", 8);
  graph.add_node(3, "AAAGT", 5);
  // The numbers are positions in the node list, so {0, 1} joins nodes 1 and 2. The last 7 letters
  // of CAAAAAAA are the first 7 of AAAAAAAG.
  graph.edges.push_back({0, 1, FF});
  EXPECT_EQ(shared_overlap(graph), 7u);
  // Node 3, AAAGT, can share only AAA with the end of node 1. The first edge fits 3 as well, since
  // its repeat of A matches at shorter lengths too, so 3 is the longest overlap good for both.
  graph.edges.push_back({0, 2, FF});
  EXPECT_EQ(shared_overlap(graph), 3u);
  // AAAGT ends with T and CAAAAAAA begins with C, so this edge shares nothing and 0 is returned
  // for the whole graph.
  graph.edges.push_back({2, 0, FF});
  EXPECT_EQ(shared_overlap(graph), 0u);
}

// Records and graphs are counted from 1, and record numbers start again in each graph. An edge may
// only name nodes of its own graph: target 1 is refused in graph 2 although graph 1 has that id.
// The first node record sets how many coverage entries the others need. A node's coverage may be a
// fraction such as 1.5, but an edge's must be a whole number.
TEST(JsonGraph, BadGraphsStopWithTheRecordAndTheRule) {
  const char *node1 = "{\"data\":{\"id\":1,\"sequence\":\"ACGT\"}}";
  struct {
    // The message starts right after the path. Only text that does not parse as JSON is reported
    // with a line number; later errors name the record instead. The escaped tab case is reported
    // as byte 0x09, so letters are checked after JSON escapes are decoded.
    std::string json, message;
  } cases[] = {
      {"", ": the file holds no JSON value\n"},
      {"{\"nodes\":[}", ":1: not valid JSON: Mismatch closing brace/bracket\n"},
      {"{\"edges\":[]}", ": there is no \"nodes\" list at the top level\n"},
      {"{\"extremGraphs\":[]}", ": \"extremGraphs\" holds no graph\n"},
      {"{\"extremGraphs\":{}}", ": \"extremGraphs\" is not a list\n"},
      {std::string("{\"extremGraphs\":[{\"nodes\":[") + node1 + "]},{\"edges\":[]}]}",
       ": graph 2: there is no \"nodes\" list in the graph\n"},
      // Graphs may share ids, a graph may not.
      {std::string("{\"extremGraphs\":[{\"nodes\":[") + node1 + "]},{\"nodes\":[" + node1 + "," + node1 + "]}]}",
       ": graph 2: node record 2: id 1 is already the id of node record 1\n"},
      {std::string("{\"extremGraphs\":[{\"nodes\":[") + node1 + "]},{\"nodes\":[{\"data\":{\"id\":2,\"sequence\":\"A\"}}],"
           "\"edges\":[{\"data\":{\"source\":2,\"target\":1,\"direction\":\"FF\"}}]}]}",
       ": graph 2: edge record 1: target 1 is not a node id\n"},
      {"{\"nodes\":[{\"id\":1}]}", ": node record 1 has no \"data\" object\n"},
      {std::string("{\"nodes\":[") + node1 + ",{\"data\":{\"sequence\":\"A\"}}]}", ": node record 2 has no \"id\"\n"},
      {"{\"nodes\":[{\"data\":{\"id\":\"n1x\",\"sequence\":\"A\"}}]}",
       ": node record 1: \"id\" is neither an integer nor a letter and an integer\n"},
      {"{\"nodes\":[{\"data\":{\"id\":1}}]}", ": node record 1 has no \"sequence\" text\n"},
      {std::string("{\"nodes\":[") + node1 + ",{\"data\":{\"id\":2,\"sequence\":\"A\"},\"data\":{}}]}",
       ": node record 2 has two \"data\" objects\n"},
      {"{\"nodes\":[{\"data\":{\"id\":2147483648,\"sequence\":\"A\"}}]}",
       ": node record 1: \"id\" is out of the range of node ids\n"},
      {"{\"nodes\":[{\"data\":{\"id\":1,\"sequence\":\"\"}}]}", ": node record 1 has an empty sequence\n"},
      {"{\"nodes\":[{\"data\":{\"id\":1,\"sequence\":\"AC\\tG\"}}]}",
       ": node record 1: the sequence holds the byte 0x09, not a letter\n"},
      {std::string("{\"nodes\":[") + node1 + "," + node1 + "]}",
       ": node record 2: id 1 is already the id of node record 1\n"},
      {std::string("{\"nodes\":[") + node1 + "],\"edges\":[{\"data\":{\"source\":1,\"target\":2,\"direction\":\"FF\"}}]}",
       ": edge record 1: target 2 is not a node id\n"},
      {std::string("{\"nodes\":[") + node1 + "],\"edges\":[{\"data\":{\"source\":1,\"target\":1,\"direction\":\"Ff\"}}]}",
       ": edge record 1: \"direction\" is none of FF, RR, FR, RF (or ff, rr, fr, rf)\n"},
      {"{\"nodes\":[{\"data\":{\"id\":1,\"sequence\":\"A\",\"coverage\":[{\"avg_coverage\":1.5}]}},"
       "{\"data\":{\"id\":2,\"sequence\":\"A\"}}]}",
       ": node record 2 has 0 coverage entries, the first node record 1\n"},
      {"{\"nodes\":[{\"data\":{\"id\":1,\"sequence\":\"A\",\"coverage\":[{\"avg_coverage\":1.5}]}}],"
       "\"edges\":[{\"data\":{\"source\":1,\"target\":1,\"direction\":\"FF\",\"coverage\":[{\"avg_coverage\":1.5}]}}]}",
       ": edge record 1: coverage entry 1 has no \"avg_coverage\" integer of 0 or more\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    TempFile file(c.json);
    bridge_graph graph;
    std::string error = run_step([&] { read_graph_json(file.path(), graph); });
    // Compared in full, path included, so extra output on standard error fails the case as well.
    EXPECT_EQ(error, std::string(file.path()) + c.message + "[status 1]");
  }
}

// GFA tag names have two characters: read sets 10 on are tagged cA-cZ, ca-cz.
TEST(JsonGraph, ReadSetTagsKeepTwoCharacters) {
  bridge_graph graph;
  graph.add_node(1, "ACGT", 4);
  graph.read_sets = max_tagged_read_sets;
  // With a single node the list is one value per read set. Set j + 1 gets the depth j + 1, so a
  // tag's value tells which set it stands for: cA must carry 10.00 and ca 36.00.
  for (int j = 0; j < graph.read_sets; j++) graph.node_coverage.push_back(static_cast<float>(j + 1));
  std::string gfa = gfa_of(graph, 5);
  // The pairs of neighbouring tags check the steps from 9 to A and from Z to a; the line feed
  // after cz checks that 61 is the last set.
  for (const char *tag : {"\tc1:f:1.00\t", "\tc9:f:9.00\tcA:f:10.00\t", "\tcZ:f:35.00\tca:f:36.00\t", "\tcz:f:61.00\n"})
    EXPECT_NE(gfa.find(tag), std::string::npos) << tag;
}

}  // namespace
