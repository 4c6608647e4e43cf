// What the data generators of the benchmarks share: a seeded random source and
// simulated reads of two haplotypes (100-letter FASTQ reads from both strands,
// 1% substitutions), written gzip-compressed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nucleotide.h"

namespace simulated {

constexpr int read_length = 100;
constexpr char letters[] = "ACGT";

struct rng {
  uint64_t state;
  uint64_t next() {  // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

inline int letter_code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; }

// One of the three letters other than c.
inline char other_letter(char c, rng &r) { return letters[(letter_code(c) + 1 + r.below(3)) % 4]; }

inline std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// `reads` reads, each from `a` or `b` (of one length) at random; qualities all
// 'I', or random from '#' on when `random_quality`.
inline void write_reads(const std::string &path, const std::string &a, const std::string &b, long reads, uint64_t seed,
                        bool random_quality) {
  gzFile out = gzopen(path.c_str(), "wb1");
  if (!out) {
    perror(path.c_str());
    exit(1);
  }
  rng r{seed};
  std::string read, quality(read_length, 'I');
  for (long i = 0; i < reads; i++) {
    const std::string &source = r.below(2) ? a : b;
    read.assign(source, static_cast<size_t>(r.below(static_cast<int>(source.size()) - read_length)), read_length);
    if (r.below(2)) ::revcomp(&read[0], read_length);
    for (int j = 0; j < read_length; j++) {
      if (r.below(100) == 0) read[j] = other_letter(read[j], r);
      if (random_quality) quality[j] = static_cast<char>('#' + r.below(40));
    }
    gzprintf(out, "@r%ld\n%s\n+\n%s\n", i, read.c_str(), quality.c_str());
  }
  if (gzclose(out) != Z_OK) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
}

}  // namespace simulated
