// Diploid genotypes of a SNP bubble in one read set, from the reads that
// cover the central position of each path (AD: a on path 1, the reference,
// b on path 2, the alternative).
//
// A read shows the allele of the chromosome it comes from with probability
// 1 - e and the other allele with probability e (e, the per-read error
// rate, --error-rate). Likelihoods of the genotypes 0/0, 0/1, 1/1:
//   L(0/0) = (1 - e)^a e^b,   L(0/1) = (1/2)^(a + b),   L(1/1) = e^a (1 - e)^b
// PL: -10 log10 L of each, less the smallest of the three, rounded to the
// nearest integer; GT: the genotype of the largest likelihood (the first in
// that order on a tie); GQ: the second smallest PL, at most 99. Without a
// read (a + b = 0) there is no call: GT missing, PL 0,0,0, GQ 0.
#pragma once

#include <cstdint>

struct genotype_call {
  int genotype = -1;             // 0: 0/0, 1: 0/1, 2: 1/1; -1: no call
  int32_t likelihoods[3] = {};   // PL, in the order 0/0, 0/1, 1/1
  int32_t quality = 0;           // GQ
};

genotype_call call_genotype(int32_t ref_reads, int32_t alt_reads, double error_rate);
