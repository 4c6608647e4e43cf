/*
 * Turns the read counts of the two alleles into a genotype call by computing a phred-scaled cost
 * for each of the three genotypes, taking the cheapest, and deriving PL and GQ from the distances
 * to it.
 */
#include "genotype_likelihoods.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxQuality = 99;
// PL values are written as 32-bit integers; depths beyond any real data set
// would pass that bound.
constexpr double kMaxLikelihood = 2147483647.0;

}  // namespace

genotype_call call_genotype(int32_t ref_reads, int32_t alt_reads, double error_rate) {
  genotype_call call;
  const double a = ref_reads, b = alt_reads;
  if (a + b <= 0) return call;
  const double right = std::log10(1 - error_rate), wrong = std::log10(error_rate);
  const double phred[3] = {-10 * (a * right + b * wrong), 10 * (a + b) * std::log10(2.0),
                           -10 * (a * wrong + b * right)};
  call.genotype = 0;
  for (int g = 1; g < 3; g++)
    if (phred[g] < phred[call.genotype]) call.genotype = g;
  call.quality = kMaxQuality;
  for (int g = 0; g < 3; g++) {
    // With 10 and 0 reads and an error rate of 0.01 the costs are about 0.44, 30.10 and 200, so
    // the PLs are 0, 30 and 200, and the quality is 30.
    const double scaled = std::min(phred[g] - phred[call.genotype], kMaxLikelihood);
    call.likelihoods[g] = static_cast<int32_t>(std::lround(scaled));
    if (g != call.genotype && call.likelihoods[g] < call.quality) call.quality = call.likelihoods[g];
  }
  return call;
}
