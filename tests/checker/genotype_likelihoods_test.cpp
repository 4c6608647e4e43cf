#include "genotype_likelihoods.h"

#include <gtest/gtest.h>

namespace {

struct CallCase {
  const char *name;
  int32_t ref_reads, alt_reads;
  double error_rate;
  int genotype;
  int32_t pl[3];
  int32_t gq;
};

// Worked by hand: with e = 0.01, log10(0.99) = -0.0043648, log10(0.01) = -2,
// log10(2) = 0.30103; each phred value is -10 log10 L before the best is taken off.
TEST(CallGenotype, HandWorkedValues) {
  const CallCase cases[] = {
      // 0/0: 0.0436; 0/1: 100 x 0.30103 = 30.103; 1/1: 10 x 2 x 10 = 200.
      {"ten reads on path 1", 10, 0, 0.01, 0, {0, 30, 200}, 30},
      // 1/1: 3 x 0.0436 = 0.1309; 0/1: 30 x 0.30103 = 9.031; 0/0: 3 x 20 = 60.
      {"three reads on path 2", 0, 3, 0.01, 2, {60, 9, 0}, 9},
      // 0/0 and 1/1: 50 x 2 + 50 x 0.0043648 = 100.218; 0/1: 30.103.
      {"five and five", 5, 5, 0.01, 1, {70, 0, 70}, 70},
      // 0/0: 0.0436; 0/1: 3.0103; 1/1: 20.
      {"one read", 1, 0, 0.01, 0, {0, 3, 20}, 3},
      // e = 0.1: 0/0: 30 x 0.045757 + 10 = 11.373; 0/1: 40 x 0.30103 = 12.041; 1/1: 30 + 0.458 = 30.458.
      {"error rate 0.1", 3, 1, 0.1, 0, {0, 1, 19}, 1},
      // 0/0: 2 x 0.0436 + 20 = 20.087; 0/1: 9.031; 1/1: 40 + 0.0436 = 40.044.
      {"two and one", 2, 1, 0.01, 1, {11, 0, 31}, 11},
      // 200x on path 1: the second best is far, GQ stops at 99.
      {"deep homozygous", 200, 0, 0.01, 0, {0, 593, 3991}, 99},
      {"no read", 0, 0, 0.01, -1, {0, 0, 0}, 0},
  };
  for (const CallCase &c : cases) {
    const genotype_call call = call_genotype(c.ref_reads, c.alt_reads, c.error_rate);
    EXPECT_EQ(call.genotype, c.genotype) << c.name;
    for (int g = 0; g < 3; g++) EXPECT_EQ(call.likelihoods[g], c.pl[g]) << c.name << " PL " << g;
    EXPECT_EQ(call.quality, c.gq) << c.name;
  }
}

// Depths no data set reaches still give PL within 32 bits.
TEST(CallGenotype, HugeDepthStaysInRange) {
  const genotype_call call = call_genotype(2000000000, 0, 0.01);
  EXPECT_EQ(call.genotype, 0);
  EXPECT_EQ(call.likelihoods[2], 2147483647);
  EXPECT_GT(call.likelihoods[1], 0);
}

}  // namespace
