// Generates the reads of the big-reference benchmark: a random genome and
// 100-letter FASTQ reads sampled from both of its strands with substitutions
// at a given rate (HiSeq-like errors, no indels), from a fixed seed.
//
// Usage: big_reference_data <reads.fq> [reads] [genome length] [errors per 1000 letters]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "nucleotide.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <reads.fq> [reads] [genome length] [errors per 1000 letters]\n", argv[0]);
    return 1;
  }
  const long reads = argc > 2 ? atol(argv[2]) : 1000000;
  const long genome_length = argc > 3 ? atol(argv[3]) : 5000000;
  const int per_mille = argc > 4 ? atoi(argv[4]) : 10;
  constexpr int read_length = 100;
  std::mt19937_64 rng(19);
  static const char letters[] = "ACGT";
  std::string genome(static_cast<size_t>(genome_length), 'A');
  for (char &c : genome) c = letters[rng() % 4];
  FILE *out = fopen(argv[1], "w");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  const std::string quality(read_length, 'I');
  std::string read;
  for (long r = 0; r < reads; r++) {
    const size_t start = rng() % static_cast<size_t>(genome_length - read_length + 1);
    read.assign(genome, start, read_length);
    if (rng() & 1) revcomp(&read[0], read_length);
    for (char &c : read)
      if (static_cast<int>(rng() % 1000) < per_mille) {
        char x;
        do x = letters[rng() % 4];
        while (x == c);
        c = x;
      }
    fprintf(out, "@r%ld\n%s\n+\n%s\n", r, read.c_str(), quality.c_str());
  }
  return fclose(out) == 0 ? 0 : 1;
}
