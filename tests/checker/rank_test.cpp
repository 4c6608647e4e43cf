/*
 * Checks rank_phi_N on paired arrays of per-row counts: against a table of known values, against
 * the 2 x 2 phi formula, and on all-zero input.
 */
#include "rank.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct RankCase {
  const char *name;
  std::vector<int> a, b;
  float expected;
};

TEST(RankPhiN, KnownTables) {
  const RankCase cases[] = {
      {"one read set", {7}, {0}, 0},
      {"one read set, all zero", {0}, {0}, 0},
      {"each set sees one row", {10, 0}, {0, 10}, 1},
      {"same proportions", {5, 5}, {5, 5}, 0},
      {"first row empty", {0, 0}, {3, 7}, 0},
      {"proportional rows", {2, 4, 6}, {1, 2, 3}, 0},
      {"a set with no read on either row", {10, 0, 0}, {0, 0, 10}, 1},
  };
  for (const RankCase &c : cases) {
    // The row count comes from a alone, so b needs as many entries.
    EXPECT_FLOAT_EQ(rank_phi_N(c.a.data(), c.b.data(), static_cast<int>(c.a.size())), c.expected) << c.name;
  }
}

TEST(RankPhiN, MatchesPhiCoefficient) {
  // 2 x 2 table: phi = |ad - bc| / sqrt((a+b)(c+d)(a+c)(b+d)).
  const int a[] = {12, 3}, b[] = {4, 9};
  // 96 / sqrt(37440), about 0.496.
  const double phi = std::fabs(12.0 * 9 - 3.0 * 4) / std::sqrt(15.0 * 13 * 16 * 12);
  EXPECT_NEAR(rank_phi_N(a, b, 2), phi, 1e-6);
}

TEST(RankPhiN, NotANumberWithoutReads) {
  const int zero[] = {0, 0, 0};
  // NaN equals nothing, itself included, so these cases need isnan and cannot join the table of
  // expected values.
  EXPECT_TRUE(std::isnan(rank_phi_N(zero, zero, 3)));
  EXPECT_TRUE(std::isnan(rank_phi_N(zero, zero, 2)));
  EXPECT_TRUE(std::isnan(rank_phi_N(zero, zero, 0)));
}

}  // namespace
