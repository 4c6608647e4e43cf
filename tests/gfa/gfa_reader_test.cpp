/*
 * Writes small GFA graphs to temporary files, reads them with read_gfa and compares the outcome as
 * text. Most tests go through one helper that turns either the edges or the message of a refused
 * file into a single string, so good and bad input are checked the same way. The edge tests fix
 * which links become edges and how a pair is stored once; the naming tests fix how names become
 * ids; the last two fix the message and status of a stop. Each test builds its own graphs and
 * files, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "gfa_reader.h"
#include "gfa_test_support.h"
#include "graph_writers.h"
#include "nucleotide.h"

namespace {

// The JSON edges ("source target direction" per edge) of a GFA text, or the
// error message.
std::string edges_of(const std::string &gfa, int k = 0) {
  TempFile file(gfa);
  bridge_graph graph;
  std::deque<std::string> names;
  std::string error = run_step([&] { read_gfa(file.path(), k, graph, names); });
  if (!error.empty()) return error;
  std::string result;
  // Edges hold positions in graph.ids, not ids, so both ends are looked up before printing.
  for (const bridge_edge &e : graph.edges) {
    result += std::to_string(graph.ids[e.source]) + " " + std::to_string(graph.ids[e.target]) + " " +
              label_text(e.label) + ";";
    // The graph stores one edge of a pair; the other is rebuilt here by swapping the ends and
    // reversing the label. FF becomes RR, while FR and RF stay as they are, so a loop labelled FR
    // or RF turns into itself and is printed once.
    if (!own_reverse(e))
      result += std::to_string(graph.ids[e.target]) + " " + std::to_string(graph.ids[e.source]) + " " +
                label_text(reverse_label(e.label)) + ";";
  }
  return result;
}

// Segment 1 = AACCG and one segment per orientation pair that overlaps it
// by 3 letters: 1+ ends with CCG, 1- = CGGTT ends with GTT.
const char *segments =
    "S\t1\tAACCG\n"
    "S\t2\tCCGTA\n"   // starts with CCG: 1+ 2+
    "S\t3\tTACGG\n"   // 3- = CCGTA starts with CCG: 1+ 3-
    "S\t4\tGTTAC\n"   // starts with GTT: 1- 4+
    "S\t5\tGGAAC\n";  // 5- = GTTCC starts with GTT: 1- 5-

TEST(GfaReader, EachOrientationPairGivesTheEdgeAndItsReverse) {
  struct {
    const char *link, *reverse_link, *edges;
  } cases[] = {
      {"L\t1\t+\t2\t+\t3M\n", "L\t2\t-\t1\t-\t3M\n", "1 2 FF;2 1 RR;"},
      {"L\t1\t+\t3\t-\t3M\n", "L\t3\t+\t1\t-\t3M\n", "1 3 FR;3 1 FR;"},
      {"L\t1\t-\t4\t+\t3M\n", "L\t4\t-\t1\t+\t3M\n", "1 4 RF;4 1 RF;"},
      {"L\t1\t-\t5\t-\t3M\n", "L\t5\t+\t1\t+\t3M\n", "1 5 RR;5 1 FF;"},
  };
  // The order within the expected text matters: the link read first decides which edge of the pair
  // is stored, so a later reverse_link must not turn "1 2 FF;2 1 RR;" around.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(edges_of(std::string(segments) + c.link), c.edges);
    // Listing the link in both directions, or twice, keeps one pair.
    EXPECT_EQ(edges_of(std::string(segments) + c.link + c.reverse_link + c.link), c.edges);
    // Links may come before their segments.
    EXPECT_EQ(edges_of(std::string(c.link) + segments), c.edges);
  }
}

TEST(GfaReader, LoopsThatAreTheirOwnReverseGiveOneEdge) {
  // ACGT is its own reverse complement.
  EXPECT_EQ(edges_of("S\t7\tAACGT\nL\t7\t+\t7\t-\t4M\n"), "7 7 FR;");
  // Here 7- is AACGT, whose last four letters ACGT begin 7+.
  EXPECT_EQ(edges_of("S\t7\tACGTT\nL\t7\t-\t7\t+\t4M\n"), "7 7 RF;");
  // FF and RR are each other's reverse, so this loop does have two directions. The second L line
  // names the same pair and adds nothing; storing both would print four entries.
  EXPECT_EQ(edges_of("S\t7\tAAAA\nL\t7\t+\t7\t+\t3M\nL\t7\t-\t7\t-\t3M\n"), "7 7 FF;7 7 RR;");
}

// SX shows that the whole first field must match, not just its first letter. The carriage return
// directly after CCGTA has to be dropped before the sequence is checked, or it would be refused as
// not a letter.
TEST(GfaReader, SkipsHeadersCommentsOtherRecordsTagsAndCarriageReturns) {
  EXPECT_EQ(edges_of("H\tVN:Z:1.0\n# a comment\n\nP\tp\t1+,2+\t*\nSX\tz\n"
                     "S\t1\tAACCG\tLN:i:5\tKC:i:9\r\nS\t2\tCCGTA\r\nL\t1\t+\t2\t+\t3M\tRC:i:2\r\n"),
            "1 2 FF;2 1 RR;");
}

// utg1 stands first in the file and still gets 13, so ids can be handed out only after the largest
// integer, 12, is known. utg1 and 007 then take 13 and 14 in file order; the leading zeros keep
// 007 from counting as an integer.
TEST(GfaReader, NamesThatAreNotIntegersAreNumberedAfterTheLargestInteger) {
  TempFile file("S\tutg1\tAC\nS\t12\tAC\nS\t007\tAC\nS\t-3\tAC\nS\t0\tAC\n");
  bridge_graph graph;
  std::deque<std::string> names;
  read_gfa(file.path(), 0, graph, names);
  EXPECT_EQ(graph.ids, (std::vector<int>{13, 12, 14, -3, 0}));
  EXPECT_EQ(capture([&](FILE *out) { write_segment_names(out, names, graph); }),
            "utg1\t13\n12\t12\n007\t14\n-3\t-3\n0\t0\n");
}

// An integer name must fit an int and be spelled just as the number prints: 01, -0 and +1 would
// not come back as the same text.
TEST(GfaReader, IntegerNames) {
  int id = 99;
  EXPECT_TRUE(integer_name("2147483647", 10, id));
  EXPECT_EQ(id, 2147483647);
  EXPECT_TRUE(integer_name("-2147483648", 11, id));
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant.
  EXPECT_EQ(id, -2147483647 - 1);
  for (const char *name : {"2147483648", "01", "-0", "-", "", "1a", "+1", "1 "})
    EXPECT_FALSE(integer_name(name, strlen(name), id)) << name;
}

TEST(GfaReader, MalformedLinesStopWithTheLineAndTheRule) {
  struct {
    const char *gfa;
    // With 4, links must say 3M. With 0 no k is given, and the first link sets the overlap the
    // later ones need.
    int k;
    const char *message;
  } cases[] = {
      {"S\t1\tAACCG\nS\t2\tCCGTA\nL\t1\t+\t2\t+\t4M\n", 4, ":3: overlap 4M, expected 3M for k = 4\n"},
      {"S\t1\tAACCG\nS\t2\tCCGTA\nL\t1\t+\t2\t+\t3M\nL\t2\t+\t1\t+\t2M\n", 0,
       ":4: overlap 2M, but the first link (line 3) has 3M: all links need the same\n"},
      {"S\t1\tAACCG\nL\t1\t+\t1\t+\t*\n", 0, ":2: overlap * is not of the form <k-1>M\n"},
      {"S\t1\tAACCG\nL\t1\t+\t1\t+\t3M1I\n", 0, ":2: overlap 3M1I is not of the form <k-1>M\n"},
      {"S\t1\tAACCG\nL\t1\t+\t1\t+\t0M\n", 0, ":2: overlap 0M: linked segments must share k-1 >= 1 letters\n"},
      {"S\t1\t*\n", 0, ":1: segment 1 has no sequence (*)\n"},
      {"S\t1\tAAC.G\n", 0, ":1: sequence of segment 1 holds '.', not a letter\n"},
      {"S\t1\tAACCG\nS\t1\tAACCG\n", 0, ":2: segment 1 is defined twice (first on line 1)\n"},
      {"S\t1\tAACCG\nL\t1\t+\tx\t+\t3M\n", 0, ":2: link to missing segment x\n"},
      {"S\t1\n", 0, ":1: S line has 2 fields, needs at least 3 (S, name, sequence)\n"},
      {"S\t1\tAACCG\nL\t1\t+\t1\t+\n", 0,
       ":2: L line has 5 fields, needs at least 6 (L, from, orientation, to, orientation, overlap)\n"},
      {"S\t\tAACCG\n", 0, ":1: S line with an empty segment name\n"},
      {"S\t1\tAACCG\nL\t1\tF\t1\t+\t3M\n", 0, ":2: orientation F is neither + nor -\n"},
      {"S\t1\tAACCG\nS\t2\tCCGTA\nL\t1\t+\t2\t-\t3M\n", 0, ":3: link 1+ 2-: the sequences do not share 3 letters\n"},
      {"S\t1\tAACCG\nS\t2\tCG\nL\t1\t+\t2\t+\t3M\n", 0, ":3: link 1+ 2+: the sequences do not share 3 letters\n"},
      {"S\t1\tAA\0C\n", 0, ":1: line holds a NUL byte\n"},
      {"", 0, ": no S line: a graph needs at least one segment\n"},
      {"H\tVN:Z:1.0\nL\t1\t+\t2\t+\t3M\n", 0, ": no S line: a graph needs at least one segment\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.gfa);
    // strlen stops at the NUL inside the one case that has it, after "S\t1\tAA" (6 bytes); the 3
    // added are the NUL, the C and the line feed.
    std::string gfa(c.gfa, strlen(c.gfa) + (strstr(c.message, "NUL") ? 3 : 0));
    std::string error = edges_of(gfa, c.k);
    // The text before the first colon is the path of the temporary file, which differs from run to
    // run. An edge list has no colon, so a graph accepted by mistake fails here.
    size_t colon = error.find(':');
    ASSERT_NE(colon, std::string::npos) << error;
    EXPECT_EQ(error.substr(colon), std::string(c.message) + "[status 1]");
  }
}

TEST(GfaReader, DamagedOrMissingFiles) {
  std::string gfa = "S\t1\tAACCG\n";
  for (int i = 0; i < 2000; i++) gfa += "S\ts" + std::to_string(i) + "\tACGTACGTAGCTAGCATCGATCGACTAGCATCGAC\n";
  TempFile whole("");
  write_gzip(whole.path(), gfa);
  FILE *f = fopen(whole.path(), "rb");
  // At most 4096 bytes are taken and half of them written out, so the copy ends inside the gzip
  // stream.
  std::string bytes(4096, '\0');
  bytes.resize(fread(&bytes[0], 1, bytes.size(), f));
  fclose(f);
  TempFile truncated("");
  f = fopen(truncated.path(), "wb");
  fwrite(bytes.data(), 1, bytes.size() / 2, f);
  fclose(f);
  bridge_graph graph;
  std::deque<std::string> names;
  std::string error = run_step([&] { read_gfa(truncated.path(), 0, graph, names); });
  // The line number before this text is left out of the comparison, as it depends on how many
  // lines could be unpacked before the cut.
  EXPECT_NE(error.find(": the file is damaged or truncated here (truncated gzip data)\n[status 1]"),
            std::string::npos)
      << error;
  error = run_step([&] { read_gfa("/", 0, graph, names); });
  EXPECT_EQ(error, "/:1: the file is damaged or truncated here (Is a directory)\n[status 1]");
  error = run_step([&] { read_gfa("/nonexistent/x.gfa", 0, graph, names); });
  EXPECT_EQ(error, "/nonexistent/x.gfa: cannot open: No such file or directory\n[status 1]");
}

}  // namespace
