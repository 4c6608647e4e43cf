// Generates the data of the genotype check (bench/genotypes.sh) into a folder:
//   bubbles.fa   SNP bubbles of two strains: path 1 carries strain A's letter,
//                path 2 strain B's (51 upper-case letters around the SNP, 30
//                lower-case letters of context on each side); then "absent"
//                bubbles whose two letters neither strain carries
//   A.fq.gz      reads of strain A, B.fq.gz reads of strain B, AB.fq.gz half
//                of each: 100-letter FASTQ reads from both strands, 1%
//                substitutions, about <depth>x each
// Bubbles lie at least 150 letters apart, so that no read holds two of them.
// Usage: genotype_data <folder> <bubbles> <absent bubbles> <depth>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nucleotide.h"
#include "simulated_reads.h"

namespace {

constexpr int k = 25, flank = 30, spacing = 200;
using namespace simulated;




}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <folder> <bubbles> <absent bubbles> <depth>\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  const int bubbles = atoi(argv[2]), absent = atoi(argv[3]), depth = atoi(argv[4]);
  const int length = (bubbles + absent + 2) * spacing;
  rng r{7};
  std::string strain_a(static_cast<size_t>(length), 'A');
  for (char &c : strain_a) c = letters[r.below(4)];
  std::string strain_b = strain_a;
  FILE *f = fopen((dir + "/bubbles.fa").c_str(), "w");
  if (!f) {
    perror(dir.c_str());
    return 1;
  }
  for (int e = 0; e < bubbles + absent; e++) {
    const int p = (e + 1) * spacing + r.below(spacing - 2 * (k + flank + 1)) + k + flank;
    const int here = letter_code(strain_a[p]);
    std::string upper = strain_a.substr(p - k, 2 * k + 1);
    const std::string left = lower(strain_a.substr(p - k - flank, flank));
    const std::string right = lower(strain_a.substr(p + k + 1, flank));
    const bool carried = e < bubbles;
    if (carried) strain_b[p] = letters[(here + 1 + r.below(3)) % 4];
    const char first = carried ? strain_a[p] : letters[(here + 1) % 4];
    const char second = carried ? strain_b[p] : letters[(here + 2) % 4];
    const std::string name = (carried ? "bubble_" : "absent_") + std::to_string(e);
    upper[k] = first;
    fprintf(f, ">%s|P_1:%d_%c/%c\n%s%s%s\n", name.c_str(), k + flank, first, second, left.c_str(), upper.c_str(),
            right.c_str());
    upper[k] = second;
    fprintf(f, ">%s_lower|P_1:%d_%c/%c\n%s%s%s\n", name.c_str(), k + flank, first, second, left.c_str(),
            upper.c_str(), right.c_str());
  }
  fclose(f);
  const long reads = static_cast<long>(length) * depth / read_length;
  write_reads(dir + "/A.fq.gz", strain_a, strain_a, reads, 1, false);
  write_reads(dir + "/B.fq.gz", strain_b, strain_b, reads, 2, false);
  write_reads(dir + "/AB.fq.gz", strain_a, strain_b, reads, 3, false);
  return 0;
}
