/*
 * Checks the two overlap tests and the bookkeeping that follows an accepted read, on small inputs
 * whose results can be worked out by hand. The table runs each overlap through both the general
 * and the central-position variant. The remaining tests call feed_coherent_positions directly on
 * records from a fixture, then read back the coverage, quality and read counters of a read set.
 * Those counters build up over calls, so the order of calls within a test matters.
 */
#include "read_coherence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "starter_fixture.h"

namespace {

// A fragment of 31 letters: position 15 is the central one.
const std::string bubble = "ACGTACGTACGTACGTACGTACGTACGTACG";

// Takes the text by value, so the caller's string stays as it is; position must lie inside it.
std::string with_letter(std::string text, int position, char letter) {
  text[position] = letter;
  return text;
}

struct substitution_case {
  const char *name;
  // Fragment position of the read's first letter, negative when the read starts before the
  // fragment.
  int offset;
  std::string fragment, read;
  int max_substitutions;
  bool generic, snp;  // expected results of the two variants
};

TEST(SubstitutionTest, Table) {
  // Ten letters, so the centre is position 5. The mismatches put into it below sit at 0, 1, 2 and
  // 7, which keeps the central rule out of those rows.
  const std::string f = "ACGTACGTAC";
  const substitution_case cases[] = {
      {"exact", 0, f, f, 0, true, true},
      {"one mismatch over the bound", 0, f, with_letter(f, 2, 'T'), 0, false, false},
      {"one mismatch within the bound", 0, f, with_letter(f, 2, 'T'), 1, true, true},
      {"two mismatches, bound 1", 0, f, with_letter(with_letter(f, 2, 'T'), 7, 'A'), 1, false, false},
      {"read runs past the fragment end", 6, f, "GTACTTTTTTTT", 0, true, true},
      {"read starts before the fragment", -4, f, "TTTTACGTAC", 0, true, true},
      {"overhang with a mismatch inside the overlap", -4, f, "TTTTAGGTAC", 0, false, false},
      {"fragment wildcards match anything", 0, "AC*T?CNTAC", f, 0, true, true},
      {"an N in the read is a mismatch", 0, f, with_letter(f, 0, 'N'), 0, false, false},
      {"bound -1, exact overlap", 0, f, f, -1, false, true},
      {"bound -1, one mismatch", 0, f, with_letter(f, 1, 'A'), -1, false, false},
      {"central mismatch, bound 3", 0, bubble, with_letter(bubble, 15, 'A'), 3, true, false},
      {"mismatch next to the centre", 0, bubble, with_letter(bubble, 14, 'A'), 1, true, true},
      {"central mismatch seen from an offset read", 10, bubble, with_letter(bubble.substr(10), 5, 'A'), 3, true,
       false},
      {"central wildcard", 0, with_letter(bubble, 15, 'N'), with_letter(bubble, 15, 'A'), 0, true, true},
      {"no overlap", -5, f, "ACGTA", 3, false, false},
  };
  // Both variants get the same arguments, so a row whose two expectations differ shows just the
  // difference between the rules. In the offset row, read letter 5 at offset 10 falls on position
  // 15, the centre of the 31 letters. In the last row, 5 letters at offset -5 end right before
  // position 0.
  for (const substitution_case &c : cases) {
    const int fl = static_cast<int>(c.fragment.size()), rl = static_cast<int>(c.read.size());
    EXPECT_EQ(read_coherent_generic(c.offset, c.fragment.c_str(), fl, c.read.c_str(), rl, c.max_substitutions),
              c.generic)
        << c.name;
    EXPECT_EQ(read_coherent_SNP(c.offset, c.fragment.c_str(), fl, c.read.c_str(), rl, c.max_substitutions), c.snp)
        << c.name;
  }
}

// Copied into ints to compare with, and print like, a plain list of numbers.
std::vector<int> coverage_of(const starter *s, int read_set) {
  return std::vector<int>(s->read_coherent_positions[read_set], s->read_coherent_positions[read_set] + s->length);
}
std::vector<int> quality_of(const starter *s, int read_set) {
  return std::vector<int>(s->sum_quality_per_position[read_set], s->sum_quality_per_position[read_set] + s->length);
}

TEST(FeedCoherentPositions, CoversTheWindowsOfKPlusOnePositionsSpanned) {
  starter_fixture records(2);
  starter *s = records.add("f", "AAACCCG");
  // With 7 letters and k = 5 the windows of 6 positions start at 0 and 1, as 0 + 7 - 5 = 2 is the
  // first start left out. Only read set 1 is fed, so set 0 has to stay at zero.
  feed_coherent_positions(s, 0, 7, 5, false, nullptr, 1);
  EXPECT_EQ(coverage_of(s, 1), (std::vector<int>{1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(coverage_of(s, 0), (std::vector<int>(7, 0)));
  EXPECT_EQ(s->number_mapped_reads[1], 1);
  EXPECT_EQ(s->number_mapped_reads[0], 0);
}

TEST(FeedCoherentPositions, OverhangsCountOnlyInsideTheFragment) {
  starter_fixture records(1);
  starter *s = records.add("f", "ACGTACGTAC");
  const char quality[] = "ABCDEFGHIJKL";
  // The coverage ends before -3 + 8 - 3 = 2, while quality reaches every overlapped position, up
  // to 4.
  feed_coherent_positions(s, -3, 8, 3, true, quality, 0);  // read letters 3..7 on positions 0..4
  EXPECT_EQ(coverage_of(s, 0), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(quality_of(s, 0), (std::vector<int>{'D', 'E', 'F', 'G', 'H', 0, 0, 0, 0, 0}));
  // The window bound 6 + 12 - 3 = 15 is cut to the fragment's 10 positions. Quality is off, so the
  // codes stored above remain.
  feed_coherent_positions(s, 6, 12, 3, false, nullptr, 0);  // positions 6..9, windows beyond the end
  EXPECT_EQ(coverage_of(s, 0), (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(FeedCoherentPositions, CountersStopAt255) {
  starter_fixture records(1);
  starter *s = records.add("f", "ACGTAC");
  // More calls than the counter can show: coverage stays at 255 instead of wrapping to a small
  // number, while the count of mapped reads goes on to 300.
  for (int i = 0; i < 300; i++) feed_coherent_positions(s, 0, 6, 5, false, nullptr, 0);
  EXPECT_EQ(coverage_of(s, 0), (std::vector<int>{255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s->number_mapped_reads[0], 300);
}

TEST(FeedCoherentPositions, RunningQualityAverage) {
  starter_fixture records(1);
  starter *s = records.add("f", "ACGTAC");
  // k = 5: only position 0 gets coverage, so the count c read before each
  // read is 0, 1, 2, 3 there and 0 elsewhere.
  feed_coherent_positions(s, 0, 6, 5, true, "(((((((", 0);  // c = 0: the code is stored
  EXPECT_EQ(quality_of(s, 0)[0], '(');
  feed_coherent_positions(s, 0, 6, 5, true, "IIIIII", 0);  // c = 1: weight 0 on the stored value
  EXPECT_EQ(quality_of(s, 0)[0], 'I');
  feed_coherent_positions(s, 0, 6, 5, true, "((((((", 0);  // c = 2: (73 + 40) / 2 = 56.5 -> 56
  EXPECT_EQ(quality_of(s, 0)[0], 56);
  feed_coherent_positions(s, 0, 6, 5, true, "!!!!!!", 0);  // c = 3: (56 * 2 + 33) / 3 = 48.33 -> 48
  // Positions 1 to 5 never gain coverage, so each read simply replaces the code there and the last
  // one, '!', is left.
  EXPECT_EQ(quality_of(s, 0), (std::vector<int>{48, '!', '!', '!', '!', '!'}));
}

}  // namespace
