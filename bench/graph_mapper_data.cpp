// Generates the graph mapper benchmark data: the compacted de Bruijn graph
// (k = 25) of a random phage-sized genome with sequencing-error bubbles and
// tips, its unitigs stored in either orientation as graph builders do, and
// 100-letter reads sampled from both strands of the genome with about one
// substitution per hundred letters.
//
// With two more file names, also the graph cut into local graphs: runs of
// consecutive unitigs (neighbours along the genome) of 5 to 50 nodes, most of
// them 5, each with the links inside it, as one multi-graph file (string ids)
// and as one graph holding the same nodes and links.
//
// Usage: graph_mapper_data <graph.json> <reads.fa> [reads] [genome length]
//                          [<local graphs.json> <same nodes.json>]
#include <algorithm>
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

// The two records of a link: from followed by to, and the reverse edge that
// reads to's reverse complement followed by from's; ids as printed by `id`.
template <typename Id>
void write_link(FILE *g, const std::vector<Unitig> &unitigs, const Link &l, Id id, bool last) {
  const bool fx = unitigs[l.from].flipped, fy = unitigs[l.to].flipped;
  fprintf(g, "{ \"data\": { \"source\": %s, \"target\": %s, \"direction\": \"%c%c\" } },\n", id(l.from).c_str(),
          id(l.to).c_str(), fx ? 'R' : 'F', fy ? 'R' : 'F');
  fprintf(g, "{ \"data\": { \"source\": %s, \"target\": %s, \"direction\": \"%c%c\" } }%s\n", id(l.to).c_str(),
          id(l.from).c_str(), fy ? 'F' : 'R', fx ? 'F' : 'R', last ? "" : ",");
}

std::string stored(const Unitig &u) { return u.flipped ? reverse_complement(u.text) : u.text; }

// The local graphs: [first[i], first[i + 1]) are the unitigs of graph i.
void write_local_graphs(const char *multi_path, const char *same_path, const std::vector<Unitig> &unitigs,
                        const std::vector<Link> &links, std::mt19937_64 &rng) {
  std::vector<int> first{0};
  while (first.back() < static_cast<int>(unitigs.size())) {
    const int size = rng() % 100 < 97 ? 5 : 6 + static_cast<int>(rng() % 45);
    first.push_back(std::min(first.back() + size, static_cast<int>(unitigs.size())));
  }
  std::vector<int> graph_of(unitigs.size());
  for (size_t g = 0; g + 1 < first.size(); g++)
    for (int u = first[g]; u < first[g + 1]; u++) graph_of[u] = static_cast<int>(g);
  std::vector<std::vector<Link>> inside(first.size() - 1);
  for (const Link &l : links)
    if (graph_of[l.from] == graph_of[l.to]) inside[graph_of[l.from]].push_back(l);

  FILE *m = fopen(multi_path, "w"), *s = fopen(same_path, "w");
  if (!m || !s) {
    perror(m ? same_path : multi_path);
    exit(1);
  }
  auto text_id = [](int u) { return "\"n" + std::to_string(u + 1) + "\""; };
  auto number_id = [](int u) { return std::to_string(u + 1); };
  fprintf(m, "{\n\"extremGraphs\": [\n");
  fprintf(s, "{\n\"nodes\": [\n");
  for (size_t g = 0; g + 1 < first.size(); g++) {
    fprintf(m, "{\n\"data\": {\n\"firstNodeId\": \"n%d\"\n},\n\"nodes\": [\n", first[g] + 1);
    for (int u = first[g]; u < first[g + 1]; u++) {
      const std::string text = stored(unitigs[u]);
      fprintf(m, "{ \"data\": { \"id\": %s, \"sequence\": \"%s\" } }%s\n", text_id(u).c_str(), text.c_str(),
              u + 1 < first[g + 1] ? "," : "");
      fprintf(s, "{ \"data\": { \"id\": %d, \"sequence\": \"%s\" } }%s\n", u + 1, text.c_str(),
              u + 1 < static_cast<int>(unitigs.size()) ? "," : "");
    }
    fprintf(m, "],\n\"edges\": [\n");
    for (size_t i = 0; i < inside[g].size(); i++) write_link(m, unitigs, inside[g][i], text_id, i + 1 == inside[g].size());
    fprintf(m, "]\n}%s\n", g + 2 < first.size() ? "," : "");
  }
  fprintf(m, "]\n}\n");
  fprintf(s, "],\n\"edges\": [\n");
  std::vector<Link> all;
  for (const std::vector<Link> &in : inside) all.insert(all.end(), in.begin(), in.end());
  for (size_t i = 0; i < all.size(); i++) write_link(s, unitigs, all[i], number_id, i + 1 == all.size());
  fprintf(s, "]\n}\n");
  fclose(m);
  fclose(s);
  fprintf(stderr, "local graphs: %zu graphs, %zu links inside them\n", first.size() - 1, 2 * all.size());
}

char other_letter(char c, std::mt19937_64 &rng) {
  static const char letters[] = "ACGT";
  char x;
  do x = letters[rng() % 4];
  while (x == c);
  return x;
}

}  // namespace

int main(int argc, char **argv) {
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
    const std::string text = stored(unitigs[i]);
    letters += text.size();
    fprintf(g, "{ \"data\": { \"id\": %zu, \"sequence\": \"%s\" } }%s\n", i + 1, text.c_str(),
            i + 1 < unitigs.size() ? "," : "");
  }
  fprintf(g, "],\n\"edges\": [\n");
  for (size_t i = 0; i < links.size(); i++)
    write_link(g, unitigs, links[i], [](int u) { return std::to_string(u + 1); }, i + 1 == links.size());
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
  if (argc > 6) write_local_graphs(argv[5], argv[6], unitigs, links, rng);
  return 0;
}
