// Generates the graph mapper benchmark data: the compacted de Bruijn graph
// (k = 25) of a random phage-sized genome with sequencing-error bubbles and
// tips, its unitigs stored in either orientation as graph builders do, and
// 100-letter reads sampled from both strands of the genome with about one
// substitution per hundred letters.
//
// Usage: graph_mapper_data <graph.json> <reads.fa> [reads] [genome length]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "nucleotide.h"

namespace {

constexpr int k = 25;
constexpr int read_length = 100;


// The reverse complement, by the core's in-place routine.
std::string reverse_complement(std::string s) {
  ::revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

struct Unitig {
  std::string text;  // in walk orientation
  bool flipped;      // stored reverse-complemented
};

struct Link {
  int from, to;  // walk orientation: from's end overlaps to's start
};

char other_letter(char c, std::mt19937_64 &rng) {
  static const char letters[] = "ACGT";
  char x;
  do x = letters[rng() % 4];
  while (x == c);
  return x;
}

}  // namespace

int main(int argc, char **argv) {
  init_static_variables();
  if (argc < 3) {
    fprintf(stderr, "usage: %s graph.json reads.fa [reads] [genome length]\n", argv[0]);
    return 1;
  }
  const long reads = argc > 3 ? atol(argv[3]) : 1000000;
  const int genome_length = argc > 4 ? atoi(argv[4]) : 160000;
  std::mt19937_64 rng(20261221);
  std::string genome(genome_length, 'A');
  for (char &c : genome) c = "ACGT"[rng() % 4];

  // Error events every 26 to 46 letters: a bubble (an alternative letter
  // whose k-mers rejoin the genome) or a tip (an alternative letter followed
  // by a few letters, then a dead end). Each event ends the genome unitig
  // with the last k-mer before the alternative one.
  std::vector<Unitig> unitigs;
  std::vector<Link> links;
  std::vector<int> open;  // unitigs whose end leads into the next genome unitig
  auto add = [&](std::string text) {
    unitigs.push_back({std::move(text), false});
    return static_cast<int>(unitigs.size()) - 1;
  };
  int segment_start = 0;
  for (int p = 30 + static_cast<int>(rng() % 21); p + 2 * k + 50 < genome_length;) {
    const int u = add(genome.substr(segment_start, p - segment_start));
    for (int o : open) links.push_back({o, u});
    open.clear();
    const bool bubble = rng() % 10 < 7;
    std::string alternative = genome.substr(p - k + 1, bubble ? 2 * k - 1 : k + static_cast<int>(rng() % (k - 1)));
    alternative[k - 1] = other_letter(alternative[k - 1], rng);
    const int alt = add(alternative);
    links.push_back({u, alt});
    if (bubble) {
      const int ref = add(genome.substr(p - k + 1, 2 * k - 1));
      links.push_back({u, ref});
      open = {alt, ref};
      segment_start = p + 1;
      p += k + 1 + static_cast<int>(rng() % 21);
    } else {
      open = {u};
      segment_start = p - k + 1;
      p += k + 1 + static_cast<int>(rng() % 21);
    }
  }
  const int last = add(genome.substr(segment_start));
  for (int o : open) links.push_back({o, last});

  for (Unitig &u : unitigs) u.flipped = rng() % 2;

  FILE *g = fopen(argv[1], "w");
  if (!g) {
    perror(argv[1]);
    return 1;
  }
  size_t letters = 0;
  fprintf(g, "{\n\"nodes\": [\n");
  for (size_t i = 0; i < unitigs.size(); i++) {
    const std::string stored = unitigs[i].flipped ? reverse_complement(unitigs[i].text) : unitigs[i].text;
    letters += stored.size();
    fprintf(g, "{ \"data\": { \"id\": %zu, \"sequence\": \"%s\" } }%s\n", i + 1, stored.c_str(),
            i + 1 < unitigs.size() ? "," : "");
  }
  fprintf(g, "],\n\"edges\": [\n");
  for (size_t i = 0; i < links.size(); i++) {
    const Link &l = links[i];
    const bool fx = unitigs[l.from].flipped, fy = unitigs[l.to].flipped;
    // from followed by to; the reverse edge reads to's reverse complement
    // followed by from's.
    fprintf(g, "{ \"data\": { \"source\": %d, \"target\": %d, \"direction\": \"%c%c\" } },\n", l.from + 1, l.to + 1,
            fx ? 'R' : 'F', fy ? 'R' : 'F');
    fprintf(g, "{ \"data\": { \"source\": %d, \"target\": %d, \"direction\": \"%c%c\" } }%s\n", l.to + 1, l.from + 1,
            fy ? 'F' : 'R', fx ? 'F' : 'R', i + 1 < links.size() ? "," : "");
  }
  fprintf(g, "]\n}\n");
  fclose(g);

  FILE *r = fopen(argv[2], "w");
  if (!r) {
    perror(argv[2]);
    return 1;
  }
  std::string read;
  for (long i = 0; i < reads; i++) {
    const int start = static_cast<int>(rng() % (genome_length - read_length + 1));
    read = genome.substr(start, read_length);
    if (rng() % 2) read = reverse_complement(read);
    for (char &c : read)
      if (rng() % 100 == 0) c = other_letter(c, rng);
    fprintf(r, ">r%ld\n%s\n", i, read.c_str());
  }
  fclose(r);
  fprintf(stderr, "graph: %zu nodes, %zu letters, %zu edges; %ld reads of %d letters\n", unitigs.size(), letters,
          2 * links.size(), reads, read_length);
  return 0;
}
