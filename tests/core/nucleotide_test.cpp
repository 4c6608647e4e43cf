#include <gtest/gtest.h>

#include <string>

#include "nucleotide.h"

namespace {

struct SeedLength {
  explicit SeedLength(int k) : saved(size_seeds) { size_seeds = k; }
  ~SeedLength() { size_seeds = saved; }
  int saved;
};

std::string revcomped(std::string s) {
  revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

TEST(Nucleotide, CodesAreBitsOneAndTwo) {
  const struct { char c; int code; } cases[] = {{'A', 0}, {'a', 0}, {'C', 1}, {'c', 1}, {'T', 2}, {'t', 2},
                                               {'G', 3}, {'g', 3}, {'N', 3}, {'n', 3}, {'U', 2}, {'u', 2}};
  for (const auto &c : cases) EXPECT_EQ(NT2int(c.c), c.code) << c.c;
}

TEST(Nucleotide, SeedCodes) {
  {
    SeedLength k(4);
    EXPECT_EQ(codeSeed_uint64_t("ACGT"), 30u);
    EXPECT_EQ(codeSeed_uint64_t("ACGN"), 31u);
    EXPECT_EQ(codeSeed_uint64_t("ACGG"), 31u);
    EXPECT_EQ(codeSeed("acgt"), 30u);
  }
  {
    SeedLength k(25);
    EXPECT_EQ(codeSeed_uint64_t(std::string(25, 'G').c_str()), (1ULL << 50) - 1);
    EXPECT_EQ(codeSeed_uint64_t(std::string(25, 'A').c_str()), 0u);
  }
  {
    SeedLength k(33);
    EXPECT_EQ(codeSeed_uint64_t(("C" + std::string(32, 'A')).c_str()), 0u);
  }
  {
    SeedLength k(0);
    EXPECT_EQ(codeSeed_uint64_t("ACGT"), 0u);
  }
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
