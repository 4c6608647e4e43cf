// Generates the data of the checker benchmark into a folder:
//   generic.fa     single sequences of 300 letters taken from a random genome
//   generic-300.fa its first 300 sequences
//   bubbles.fa     SNP bubbles (two paths: 51 upper-case letters around the SNP,
//                  30 lower-case letters of context on each side)
//   inversions.fa  inversion quadruplets (two reference breakpoints, two
//                  inverted junctions, 200 letters each)
//   reads_<i>.fq.gz  read sets of 100-letter reads from the genome and from a
//                  second haplotype carrying the bubbles' other alleles, both
//                  strands, 1% substitutions
//   <mode>.stats   letters, indexed windows and distinct seeds of each file to
//                  check (k = 25), for the memory budget
// Usage: checker_data <folder> <read sets> <reads per set> <events per mode>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "nucleotide.h"
#include "simulated_reads.h"

namespace {

constexpr int k = 25;
constexpr int genome_length = 2000000;
using namespace simulated;




// The reverse complement, by the core's in-place routine.
std::string reverse_complement(std::string s) {
  ::revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}


FILE *open_or_die(const std::string &path) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  return f;
}

// Counts the windows of k upper-case letters, as the checker indexes them.
struct seed_stats {
  long long letters = 0, windows = 0;
  std::unordered_set<std::string> distinct;
  void add(const std::string &sequence) {
    std::string upper;
    for (char c : sequence)
      if (c >= 'A' && c <= 'Z') upper += c;
    letters += static_cast<long long>(upper.size());
    for (size_t p = 0; p + k <= upper.size(); p++, windows++) distinct.insert(upper.substr(p, k));
  }
  void write(const std::string &path) {
    FILE *f = open_or_die(path);
    fprintf(f, "%lld %lld %zu\n", letters, windows, distinct.size());
    fclose(f);
  }
};

void write_record(FILE *f, seed_stats &stats, const std::string &header, const std::string &sequence) {
  fprintf(f, ">%s\n%s\n", header.c_str(), sequence.c_str());
  stats.add(sequence);
}


}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <folder> <read sets> <reads per set> <events per mode>\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  const int read_sets = atoi(argv[2]), reads = atoi(argv[3]), events = atoi(argv[4]);
  rng r{42};
  std::string genome(genome_length, 'A');
  for (char &c : genome) c = letters[r.below(4)];
  std::string haplotype = genome;

  seed_stats generic, generic_300, bubbles, inversions;
  FILE *f = open_or_die(dir + "/generic.fa");
  FILE *f300 = open_or_die(dir + "/generic-300.fa");
  for (int e = 0; e < events; e++) {
    const int p = r.below(genome_length - 300);
    write_record(f, generic, "seq_" + std::to_string(e), genome.substr(p, 300));
    if (e < 300) write_record(f300, generic_300, "seq_" + std::to_string(e), genome.substr(p, 300));
  }
  fclose(f);
  fclose(f300);

  f = open_or_die(dir + "/bubbles.fa");
  for (int e = 0; e < events; e++) {
    const int p = 100 + r.below(genome_length - 200);  // SNP position
    const char other = other_letter(genome[p], r);
    haplotype[p] = other;
    std::string upper = genome.substr(p - k, 2 * k + 1);
    const std::string left = lower(genome.substr(p - k - 30, 30)), right = lower(genome.substr(p + k + 1, 30));
    write_record(f, bubbles, "SNP_higher_path_" + std::to_string(e), left + upper + right);
    upper[k] = other;
    write_record(f, bubbles, "SNP_lower_path_" + std::to_string(e), left + upper + right);
  }
  fclose(f);

  f = open_or_die(dir + "/inversions.fa");
  for (int e = 0; e < events; e++) {
    const int a = 100 + r.below(genome_length - 20000), b = a + 1000 + r.below(10000);
    const std::string id = std::to_string(e);
    write_record(f, inversions, "inv_" + id + "_ref_left", genome.substr(a - 100, 200));
    write_record(f, inversions, "inv_" + id + "_ref_right", genome.substr(b - 100, 200));
    write_record(f, inversions, "inv_" + id + "_alt_left", genome.substr(a - 100, 100) + reverse_complement(genome.substr(b - 100, 100)));
    write_record(f, inversions, "inv_" + id + "_alt_right", reverse_complement(genome.substr(a, 100)) + genome.substr(b, 100));
  }
  fclose(f);
  generic.write(dir + "/generic.stats");
  generic_300.write(dir + "/generic-300.stats");
  bubbles.write(dir + "/bubbles.stats");
  inversions.write(dir + "/inversions.stats");

  std::vector<std::thread> writers;
  for (int s = 0; s < read_sets; s++)
    writers.emplace_back(write_reads, dir + "/reads_" + std::to_string(s + 1) + ".fq.gz", std::cref(genome),
                         std::cref(haplotype), static_cast<long>(reads), 1000 + static_cast<uint64_t>(s), true);
  for (std::thread &t : writers) t.join();
  return 0;
}
