/*
 * Checks the exact text that three result writers print for bubbles, inversions and single
 * sequences, both in the one-line form and as standard FASTA. Each test builds records by hand,
 * fills in counts, coherence flags and quality values, and hands them to the fixture's run(),
 * which settles the quality figures before it calls the writer. Strings are compared whole, so a
 * changed separator or number format shows up here.
 */
#include "result_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "nucleotide.h"
#include "rank.h"
#include "run_settings.h"
#include "starter_fixture.h"
#include "test_output.h"

namespace {

// Sets the counts, coherence flags and one quality value per read set.
void set_read_set(starter *s, int read_set, int count, bool coherent) {
  s->number_mapped_reads[read_set] = count;
  s->read_coherent[read_set] = coherent ? 1 : 0;
}
void set_quality(starter *s, int read_set, int position, int coverage, int average) {
  s->read_coherent_positions[read_set][position] = static_cast<unsigned char>(coverage);
  s->sum_quality_per_position[read_set][position] = static_cast<unsigned char>(average);
}

class ResultWriter : public ::testing::Test {
 protected:
  bool standard_fasta = false;  // -f

  // Runs one writer, seeds of 3 letters; returns coherent output, non-coherent
  // output, summary.
  template <typename Writer>
  std::array<std::string, 3> run(Writer writer, starter **all, int read_sets, int events, bool quality) {
    // The function passed in tells how many records make one event: 2 for bubbles, 4 for
    // inversions, 1 otherwise. A new writer with several paths per event needs its own case here.
    const bool bubbles = writer == print_results_2_paths_per_event;
    const int paths = bubbles ? 2 : writer == print_results_invs ? 4 : 1;
    settle_quality_figures(all, events * paths, read_sets, bubbles, 3);
    std::string coherent, uncoherent;
    // The captures are nested because one writer call needs both streams open at once while its
    // standard output is collected as the summary.
    const std::string summary = stdout_of([&] {
      coherent = capture([&](FILE *c) {
        uncoherent =
            capture([&](FILE *u) { writer(c, u, all, read_sets, events, record_form{quality, standard_fasta}); });
      });
    });
    return {coherent, uncoherent, summary};
  }
};

TEST_F(ResultWriter, BubblesBothForms) {
  starter_fixture records(2);
  // Event 0: path 1 coherent with set 1 only, path 2 with set 2 only.
  starter *p1 = records.add("b0_up", "ACGTA", "gg", "t");
  starter *p2 = records.add("b0_lo", "ACTTA", "gg", "t");
  set_read_set(p1, 0, 10, true);
  set_read_set(p2, 1, 10, true);
  set_quality(p1, 0, 2, 3, 40);  // central position 2 covered in set 1
  set_quality(p1, 1, 2, 0, 50);  // stored average without coverage counts 0
  // Event 1: second path coherent with no set.
  starter *p3 = records.add("b1_up", "CCCCCCC", "", "");
  starter *p4 = records.add("b1_lo", "CCCGCCC", "", "");
  set_read_set(p3, 0, 3, true);
  set_read_set(p3, 1, 1, true);
  set_read_set(p4, 0, 3, false);
  set_read_set(p4, 1, 1, false);

  auto out = run(print_results_2_paths_per_event, records.all(), 2, 2, true);
  // Each set reads only one of the paths, 10 times, which gives rank 1. Q1_40 is the value at the
  // central position, 5 / 2 = 2.
  EXPECT_EQ(out[0],
            "1.000000 >b0_up|C1_10|C2_0|Q1_40|Q2_0|rank_1.00000;ggACGTAt;"
            ">b0_lo|C1_0|C2_10|Q1_0|Q2_0|rank_1.00000;ggACTTAt\n");
  // Both paths have the same counts, 3 and 1, hence rank 0. One path coherent with no set sends
  // the whole event here, although b1_up is coherent with both.
  EXPECT_EQ(out[1],
            "0.000000 >b1_up|C1_3|C2_1|Q1_0|Q2_0|rank_0.00000;CCCCCCC;"
            ">b1_lo|C1_3|C2_1|Q1_0|Q2_0|rank_0.00000;CCCGCCC\n");
  EXPECT_EQ(out[2], "Among 2 bubbles: 1 are read coherent\n");

  standard_fasta = true;
  out = run(print_results_2_paths_per_event, records.all(), 2, 1, false);
  EXPECT_EQ(out[0], ">b0_up|C1_10|C2_0|\nggACGTAt\n>b0_lo|C1_0|C2_10|\nggACTTAt\n");
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "Among 1 bubbles: 1 are read coherent\n");
}

// An empty sequence has no central position to take a quality from, so the figure must be 0, while
// the lower-case extensions are still printed, joined as acgtacgt.
TEST_F(ResultWriter, BubblePathWithoutUpperCaseLettersHasQualityZero) {
  starter_fixture records(1);
  records.add("up", "", "acgt", "acgt");
  records.add("lo", "A", "acg", "");
  auto out = run(print_results_2_paths_per_event, records.all(), 1, 1, true);
  EXPECT_EQ(out[1], "0.000000 >up|C1_0|Q1_0|rank_0.00000;acgtacgt;>lo|C1_0|Q1_0|rank_0.00000;acgA\n");
}

TEST_F(ResultWriter, InversionsBothForms) {
  starter_fixture records(2);
  const char *names[] = {"i1", "i2", "i3", "i4"};
  starter *paths[4];
  for (int i = 0; i < 4; i++) {
    paths[i] = records.add(names[i], "ACGTACG");  // L = 7, k = 3: quality over 2 .. 4
    set_read_set(paths[i], i % 2, i + 1, true);
  }
  set_quality(paths[0], 0, 1, 5, 60);  // outside the summed range
  set_quality(paths[0], 0, 2, 5, 30);
  set_quality(paths[0], 0, 4, 1, 31);
  set_quality(paths[0], 0, 3, 0, 99);  // not covered
  // Rows per set: (1 + 0, 0 + 2) and (3 + 0, 0 + 4).
  const int32_t a[] = {1, 2}, b[] = {3, 4};
  char rank[32];
  // The expected rank comes from rank_phi_N itself, so this test fixes which counts are added
  // together and how the rank is printed, not its formula.
  snprintf(rank, sizeof rank, "%.5f", static_cast<double>(rank_phi_N(a, b, 2)));
  const std::string r(rank);

  auto out = run(print_results_invs, records.all(), 2, 1, true);
  // Q1_61 is a plain sum, 30 at position 2 plus 31 at position 4; the 60 and the 99 are left out.
  // All four paths carry the one rank of their event.
  EXPECT_EQ(out[0], ">i1|C1_1|C2_0|Q1_61|Q2_0|rank_" + r + ";ACGTACG;>i2|C1_0|C2_2|Q1_0|Q2_0|rank_" + r +
                        ";ACGTACG;>i3|C1_3|C2_0|Q1_0|Q2_0|rank_" + r + ";ACGTACG;>i4|C1_0|C2_4|Q1_0|Q2_0|rank_" + r +
                        ";ACGTACG\n");
  EXPECT_EQ(out[2], "Among 1 inversions:\n\t1 read coherent and\n\t0 not read coherent\n");

  // This clears the only flag of i4, which moves all four paths to the other output. The counts
  // stay, so the rank does not change.
  paths[3]->read_coherent[1] = 0;  // one path coherent with no set
  standard_fasta = true;
  out = run(print_results_invs, records.all(), 2, 1, false);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], ">i1|C1_1|C2_0|rank_" + r + "\nACGTACG\n>i2|C1_0|C2_2|rank_" + r + "\nACGTACG\n>i3|C1_3|C2_0|rank_" +
                        r + "\nACGTACG\n>i4|C1_0|C2_4|rank_" + r + "\nACGTACG\n");
  EXPECT_EQ(out[2], "Among 1 inversions:\n\t0 read coherent and\n\t1 not read coherent\n");
}

TEST_F(ResultWriter, SequencesBothFormsAndShortQualityRange) {
  starter_fixture records(1);
  starter *s1 = records.add("s1", "ACGTA");  // L = 5 = 2k - 1: quality over position 2 only
  starter *s2 = records.add("s2", "ACGT");   // L < 2k - 1: quality 0
  set_read_set(s1, 0, 4, true);
  set_quality(s1, 0, 2, 2, 35);
  set_quality(s1, 0, 1, 2, 70);
  set_read_set(s2, 0, 2, false);
  // Both positions are covered, but the range from k - 1 = 2 to L - k = 1 is empty, so neither
  // value may reach Q1.
  set_quality(s2, 0, 1, 2, 70);
  set_quality(s2, 0, 2, 2, 70);

  auto out = run(print_generic_results, records.all(), 1, 2, true);
  EXPECT_EQ(out[0], ">s1|C1_4|Q1_35|;ACGTA\n");
  EXPECT_EQ(out[1], ">s2|C1_2|Q1_0|;ACGT\n");
  EXPECT_EQ(out[2], "Among 2 sequences:\n\t1 read coherent and\n\t1 not read coherent\n");

  standard_fasta = true;
  out = run(print_generic_results, records.all(), 1, 2, false);
  EXPECT_EQ(out[0], ">s1|C1_4|\nACGTA\n");
  EXPECT_EQ(out[1], ">s2|C1_2|\nACGT\n");
}

TEST_F(ResultWriter, NoReadSetMakesEveryEventNonCoherent) {
  starter_fixture records(0);
  records.add("u", "ACGT", "a", "c");
  records.add("l", "AGGT", "a", "c");
  // The rank of an event without counts is not a number, printed as the
  // platform prints one.
  const double nan_rank = rank_phi_N(nullptr, nullptr, 0);
  char head[32], tail[32];
  snprintf(head, sizeof head, "%2f", nan_rank);
  snprintf(tail, sizeof tail, "%.5f", nan_rank);
  auto out = run(print_results_2_paths_per_event, records.all(), 0, 1, true);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], std::string(head) + " >u|rank_" + tail + ";aACGTc;>l|rank_" + tail + ";aAGGTc\n");
  EXPECT_EQ(out[2], "Among 1 bubbles: 0 are read coherent\n");
  // The same two records now count as two events of one path, and this writer prints neither their
  // extensions nor a rank.
  out = run(print_generic_results, records.all(), 0, 2, true);
  EXPECT_EQ(out[1], ">u|;ACGT\n>l|;AGGT\n");
  EXPECT_EQ(out[2], "Among 2 sequences:\n\t0 read coherent and\n\t2 not read coherent\n");
}

}  // namespace
