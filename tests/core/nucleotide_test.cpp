/*
 * Checks the helpers that pack nucleotides into two-bit codes, test letters for validity, and
 * reverse or reverse-complement a buffer in place. Packing maps every letter to some code, so N is
 * not rejected there, while the complement table turns letters it does not know into zero bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "nucleotide.h"

namespace {

std::string revcomped(std::string s) {
  revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

TEST(Nucleotide, CodesAreBitsOneAndTwo) {
  // Bits one and two of the ASCII value ignore case: 'C' is 1000011, giving 01, and 'G' is
  // 1000111, giving 11.
  const struct { char c; int code; } cases[] = {{'A', 0}, {'a', 0}, {'C', 1}, {'c', 1}, {'T', 2}, {'t', 2},
                                               {'G', 3}, {'g', 3}, {'N', 3}, {'n', 3}, {'U', 2}, {'u', 2}};
  for (const auto &c : cases) EXPECT_EQ(NT2int(c.c), c.code) << c.c;
}

TEST(Nucleotide, SeedCodes) {
  // The first letter lands highest: 00 01 11 10 is 30.
  EXPECT_EQ(code_seed("ACGT", 4), 30u);
  EXPECT_EQ(code_seed("ACGN", 4), 31u);
  EXPECT_EQ(code_seed("ACGG", 4), 31u);
  EXPECT_EQ(code_seed("acgt", 4), 30u);
  EXPECT_EQ(code_seed("ACGTTT", 4), 30u);  // only the first k letters
  EXPECT_EQ(code_seed(std::string(25, 'G').c_str(), 25), (1ULL << 50) - 1);
  EXPECT_EQ(code_seed(std::string(25, 'A').c_str(), 25), 0u);
  // 33 letters need 66 bits, so the leading C is shifted out of the 64-bit result.
  EXPECT_EQ(code_seed(("C" + std::string(32, 'A')).c_str(), 33), 0u);
  EXPECT_EQ(code_seed("ACGT", 0), 0u);
}

TEST(Nucleotide, ValidCharacters) {
  for (char c : std::string("ACGT")) EXPECT_TRUE(valid_character(c));
  for (char c : std::string("acgtNnU-\0")) EXPECT_FALSE(valid_character(c));
}

TEST(Nucleotide, ComplementTable) {
  EXPECT_EQ(comp['N'], 'N');
  EXPECT_EQ(comp['-'], '-');
  EXPECT_EQ(comp['U'], 0);
  EXPECT_EQ(comp['n'], 0);
  EXPECT_EQ(comp[117], 0);
  EXPECT_EQ(comp[200], 0);
  EXPECT_EQ(comp[255], 0);
}

TEST(Nucleotide, ReverseComplementInPlace) {
  EXPECT_EQ(revcomped("ACGTN"), "NACGT");
  EXPECT_EQ(revcomped("aCgT"), "AcGt");
  EXPECT_EQ(revcomped("A"), "T");
  EXPECT_EQ(revcomped(""), "");
  // The explicit length keeps the expected string from ending at its leading zero byte.
  EXPECT_EQ(revcomped(std::string("acgtn")), std::string("\0acgt", 5));
  EXPECT_EQ(revcomped(revcomped("GATTACAN")), "GATTACAN");
  std::string s = "ACGT";
  revcomp(&s[0], 0);
  revcomp(&s[0], -3);
  EXPECT_EQ(s, "ACGT");
  // Only the first len bytes are touched.
  s = "AACCxy";
  revcomp(&s[0], 4);
  EXPECT_EQ(s, "GGTTxy");
}

TEST(Nucleotide, Reverse) {
  std::string q = "IIH#";
  rev(&q[0], 4);
  EXPECT_EQ(q, "#HII");
  q = "abc";
  rev(&q[0], 3);
  EXPECT_EQ(q, "cba");
}

}  // namespace
