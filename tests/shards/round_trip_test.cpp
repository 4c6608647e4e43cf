// A run split into shards by read sets, with every split of four read sets
// (one set per shard, uneven groups, one shard), merged: the result files,
// the tables (--tsv, --summary and the MultiQC files), the results on
// standard output and the concatenated mapping files must be those of one
// run over all read sets. Merges of partials that do not belong
// together must be refused with a message naming the partial, status 1, and
// no result file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nucleotide.h"
#include "test_output.h"

namespace {

// A temporary directory that lives as long as the object. The tests keep their inputs, outputs and
// partials in it, so it must outlive every program run that uses its paths.
class scratch_dir {
 public:
  scratch_dir() {
    // mkdtemp replaces the X letters in place, so the template has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/verilap_shards_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~scratch_dir() {
    const std::string cmd = "rm -rf '" + path_ + "'";
    // A failed removal is reported on standard error but does not fail the test.
    if (std::system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path_.c_str());
  }
  // An empty name gives the directory with a trailing slash. The refusal tests use that as the
  // prefix of the paths they expect in messages.
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// What a finished program left behind: its exit status, or -1 when it did not exit normally, and
// the full text of both output streams.
struct outcome {
  int status;
  std::string out, err;
};

// Runs a program with arguments (no quoting needed: scratch paths only).
outcome run(const scratch_dir &dir, const std::string &program, const std::vector<std::string> &args) {
  std::string cmd = program;
  for (const std::string &a : args) cmd += " " + a;
  // The same two files are overwritten by each run, so their text is read into the outcome before
  // the next program starts.
  cmd += " >" + (dir / ".out") + " 2>" + (dir / ".err");
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code, so it has to be unpacked. The -1 matches
  // neither the 0 nor the 1 that the tests expect.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text_of_file(dir / ".out"), text_of_file(dir / ".err")};
}

// Joins two argument lists. The left one is taken by value, so the caller's list, such as the
// shared settings, stays unchanged and the calls can be chained.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every way to cut n read sets into consecutive groups: group sizes.
std::vector<std::vector<int>> every_split(int n) {
  std::vector<std::vector<int>> splits;
  // Bit i - 1 of cuts says whether a new group starts at set i, so n sets give 2^(n-1) splits, 8
  // for four sets. With n = 4, cuts = 0 gives {4}, cuts = 7 gives {1, 1, 1, 1}, and cuts = 2 gives
  // {2, 2}: set 1 joins the first group, set 2 opens a second one and set 3 joins it.
  for (unsigned cuts = 0; cuts < (1u << (n - 1)); cuts++) {
    std::vector<int> sizes{1};
    for (int i = 1; i < n; i++) {
      if (cuts >> (i - 1) & 1)
        sizes.push_back(1);
      else
        sizes.back()++;
    }
    splits.push_back(sizes);
  }
  return splits;
}

std::string random_dna(std::mt19937_64 &rng, int n) {
  std::string s(static_cast<size_t>(n), 'A');
  for (char &c : s) c = "ACGT"[rng() % 4];
  return s;
}

// Works on its own copy of the string, because revcomp changes the letters in place.
std::string reverse_complement(std::string s) {
  ::revcomp(&s[0], static_cast<int>(s.size()));
  return s;
}

// Draws again until the letter differs from c, so a substitution made with it is a real change.
char other_letter(char c, std::mt19937_64 &rng) {
  char x;
  do x = "ACGT"[rng() % 4];
  while (x == c);
  return x;
}

// Reads sampled from both strands of the genomes with a few substitutions.
std::string reads_file(std::mt19937_64 &rng, const std::vector<std::string> &genomes, int reads, int length,
                       bool fastq) {
  std::string text;
  for (int i = 0; i < reads; i++) {
    const std::string &g = genomes[rng() % genomes.size()];
    // The + 1 lets a read end on the last letter: a genome of 1500 and reads of 45 give the starts
    // 0 to 1455. Genomes must be at least as long as a read, because the subtraction is unsigned
    // and would wrap around.
    std::string read = g.substr(rng() % (g.size() - length + 1), static_cast<size_t>(length));
    if (rng() % 2) read = reverse_complement(read);
    // One letter in 60 is replaced on average, which is 0.75 per read of 45 letters. Many reads
    // therefore match exactly and others need the allowed substitution.
    for (char &c : read)
      if (rng() % 60 == 0) c = other_letter(c, rng);
    if (fastq) {
      std::string q(read.size(), '#');
      // Quality letters run from '#' to 'J', that is '#' plus 0 to 39.
      for (char &c : q) c = static_cast<char>('#' + rng() % 40);
      text += "@r" + std::to_string(i) + "\n" + read + "\n+\n" + q + "\n";
    } else {
      text += ">r" + std::to_string(i) + "\n" + read + "\n";
    }
  }
  return text;
}

// The tables a run wrote under `names` in `dir`, each after its name ("none"
// when it was not written), removed once read so that the next run writes
// them afresh under the same names. The VCF header line of the command line
// is left out: a merge's differs from one run's.
std::string take_tables(const scratch_dir &dir, const std::vector<std::string> &names) {
  std::string all;
  for (const std::string &name : names) {
    const std::string path = dir / name;
    all += "== " + name + "\n";
    // A table that was not written becomes the text "none". A table that one run writes and the
    // other does not then shows up as a difference instead of going unnoticed.
    std::istringstream text(exists(path) ? text_of_file(path) : "none\n");
    for (std::string line; std::getline(text, line);)
      if (line.compare(0, 17, "##verilapCommand=") != 0) all += line + "\n";
    // Without the removal, a later merge that failed to write a table would be compared with the
    // file left by an earlier run and would pass.
    unlink(path.c_str());
  }
  return all;
}

// Standard output from the line that ends reading the records on: the
// results when they go to standard output, and the summary.
std::string checker_results(const std::string &out) {
  const std::string mark = " fragments stored\n";
  // The last occurrence of the mark counts. If there is none, the whole output is returned behind
  // a note, so a mismatch shows what the program really printed.
  const size_t at = out.rfind(mark);
  return at == std::string::npos ? "(no records line)\n" + out : out.substr(at + mark.size());
}

// The result lines of the graph mapper's standard output: the mapping and
// editing figures, and the written graph.
std::string graph_results(const std::string &out) {
  std::string kept;
  const size_t write = out.find("Write the obtained graph");
  // When the write line is absent, write is npos and substr takes the whole output, so the figures
  // are still scanned.
  std::istringstream lines(out.substr(0, write));
  for (std::string line; std::getline(lines, line);) {
    const size_t done = line.find("done, ");
    // The text before "done, " on the line is dropped and only the figures after it are compared.
    if (done != std::string::npos) kept += line.substr(done) + "\n";
  }
  return write == std::string::npos ? "(no write line)\n" + out : kept + out.substr(write);
}

// ---------------------------------------------------------------- checker

struct checker_case {
  // Also seeds the random generator of the case and becomes part of the test's name, so renaming a
  // case changes its data.
  const char *name;
  const char *mode;  // "", "-n" or "-I"
  // When false, the second read set is written as FASTA, so the run has at least one set without
  // quality values.
  bool quality;
  // Adds -f to the settings of the case.
  bool fasta_form;
};

// A file to check for the mode: sequences from the genome, some mutated,
// some foreign; bubbles as lower-case flanks around an upper-case core whose
// central letter differs between the two paths.
// The second allele of every bubble is written into `alleles`, a copy of
// the genome that reads are also drawn from.
std::string file_to_check(std::mt19937_64 &rng, const std::string &genome, const std::string &mode,
                          std::string &alleles) {
  std::string text;
  alleles = genome;
  const int events = 10;
  // One piece in five is foreign random sequence. The others are cut from the genome, and a
  // quarter of those have a letter drawn anew at a random position.
  auto piece = [&](int length) {
    if (rng() % 5 == 0) return random_dna(rng, length);
    std::string s = genome.substr(rng() % (genome.size() - length + 1), static_cast<size_t>(length));
    if (rng() % 4 == 0) s[rng() % s.size()] = other_letter(s[0], rng);
    return s;
  };
  for (int e = 0; e < events; e++) {
    if (mode == "-n") {
      // Cores are 31 letters long and start 140 apart, so they do not overlap. The last one, for e
      // = 9, starts at 1300 and ends before 1331, so in this mode the genome must have at least
      // 1331 letters.
      const size_t at = 40 + static_cast<size_t>(e) * 140;
      std::string core = genome.substr(at, 31);
      std::string lower = random_dna(rng, 6);
      for (char &c : lower) c = static_cast<char>(c - 'A' + 'a');
      std::string other = core;
      // Index 15 is the middle of the 31 letters, with 15 unchanged ones on either side. The two
      // paths of a bubble differ there and nowhere else.
      other[15] = other_letter(core[15], rng);
      if (e % 3 != 2) alleles[at + 15] = other[15];  // some lower paths have no reads
      text += ">SNP_higher_path_" + std::to_string(e) + "\n" + lower + core + lower + "\n";
      text += ">SNP_lower_path_" + std::to_string(e) + "\n" + lower + other + lower + "\n";
    } else {
      // For inversions an event is four consecutive sequences; in the default mode each sequence
      // is an event of its own.
      for (int p = 0; p < (mode == "-I" ? 4 : 1); p++)
        text += ">seq_" + std::to_string(e) + "_" + std::to_string(p) + "\n" + piece(30 + rng() % 40) + "\n";
    }
  }
  return text;
}

// GoogleTest finds this function by argument type and prints the case's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const checker_case &c, std::ostream *os) { *os << c.name; }

class CheckerRoundTrip : public ::testing::TestWithParam<checker_case> {};

// One run over the four read sets gives the reference. Each of the 8 splits is then run as shards
// that write partials, the partials are merged, and the merge is compared with the reference. Both
// runs are done twice, with result files and with results on standard output.
TEST_P(CheckerRoundTrip, EverySplitMergesToTheOneRunResults) {
  const checker_case &c = GetParam();
  scratch_dir dir;
  // The seed comes from the case's name, so each mode has data of its own that is the same on
  // every run with a given standard library.
  std::mt19937_64 rng(std::hash<std::string>()(c.name));
  const std::string genome = random_dna(rng, 1500);
  std::string alleles;
  write_text_file(dir / "check.fa", file_to_check(rng, genome, c.mode, alleles));
  std::vector<std::string> sets;
  for (int s = 0; s < 4; s++) {
    // Without quality the second set is FASTA; the sets differ in depth,
    // and the first has no second alleles. Sets 0 and 1 share a file name
    // in folders of their own: their names come from all the run's paths.
    const bool fastq = c.quality || s != 1;
    const std::string folder = s < 2 ? "s" + std::to_string(s) + "/reads" : "reads_" + std::to_string(s);
    mkdir((dir / ("s" + std::to_string(s))).c_str(), 0755);
    const std::string name = dir / (folder + (fastq ? ".fq" : ".fa"));
    write_text_file(name,
               reads_file(rng, s == 0 ? std::vector<std::string>{genome} : std::vector<std::string>{genome, alleles},
                          60 + 80 * s, 45, fastq));
    sets.push_back(name);
  }
  // These settings go unchanged to the single run, the shards and the merge. They must agree,
  // because a merge refuses partials made with others.
  std::vector<std::string> settings{"-k", "11", "-c", "2", "-d", "1"};
  if (*c.mode) settings.push_back(c.mode);
  if (c.fasta_form) settings.push_back("-f");

  const std::string check = dir / "check.fa";
  std::vector<std::string> tables{"t.tsv", "s.tsv", "s_verilap_mqc.yaml", "s_verilap_reads_mqc.yaml",
                                  "s_verilap_ranks_mqc.yaml"};
  std::vector<std::string> table_options{"--tsv", dir / "t.tsv", "--summary", dir / "s.tsv"};
#if VERILAP_HTSLIB
  if (std::string(c.mode) == "-n") {
    // The VCF file is asked for only for bubbles, and only in a build with HTSlib. It joins the
    // list of tables, so the merge must reproduce it as well.
    tables.push_back("v.vcf");
    table_options = table_options + std::vector<std::string>{"--vcf", dir / "v.vcf"};
  }
#endif
  outcome one = run(dir, VERILAP_BIN,
                    std::vector<std::string>{check} + sets + settings + table_options +
                        std::vector<std::string>{"-o", dir / "one.co", "-u", dir / "one.un", "-m", dir / "one.map"});
  ASSERT_EQ(one.status, 0) << one.err;
  // Taking the tables also deletes them, which leaves the names free for the first merge.
  const std::string one_tables = take_tables(dir, tables);
  // Two read files are both named reads.fq or the like, so the table has to tell them apart by
  // folder. This confirms that the longer name is really used before the merges are held to it.
  ASSERT_NE(one_tables.find("\ts0/reads\t"), std::string::npos) << one_tables;
  const std::string one_results = checker_results(one.out);
  // Without -o and -u the results go to standard output, which gives a second reference for merges
  // run the same way.
  outcome one_stdout = run(dir, VERILAP_BIN, std::vector<std::string>{check} + sets + settings);
  ASSERT_EQ(one_stdout.status, 0) << one_stdout.err;
  // The sets really differ: some event is coherent and some is not.
  ASSERT_FALSE(text_of_file(dir / "one.co").empty());
  // Guards the comparisons below: two empty result files would be equal and prove nothing.
  ASSERT_FALSE(text_of_file(dir / "one.un").empty());

  for (const std::vector<int> &split : every_split(4)) {
    std::vector<std::string> partials;
    std::string maps;
    // Zero-based index of the shard's first read set, while --first-set counts from 1. For the
    // split {2, 1, 1} it is 0, 2 and 3, so the shards are told 1, 3 and 4.
    int first = 0;
    for (size_t j = 0; j < split.size(); j++) {
      const std::string partial = dir / ("p" + std::to_string(j)), map = dir / ("m" + std::to_string(j));
      std::vector<std::string> shard_sets(sets.begin() + first, sets.begin() + first + split[j]);
      outcome shard =
          run(dir, VERILAP_BIN,
              std::vector<std::string>{check} + shard_sets + settings +
                  std::vector<std::string>{"--partial=" + partial, "--first-set=" + std::to_string(first + 1),
                                           "--sets-in-run=4", "-m", map});
      ASSERT_EQ(shard.status, 0) << shard.err;
      const std::string text = text_of_file(map);
      maps += j == 0 ? text : text.substr(text.find('\n') + 1);  // one header line
      partials.push_back(partial);
      first += split[j];
    }
    // Names the split in every failure message up to the end of this pass of the loop.
    SCOPED_TRACE("split into " + std::to_string(split.size()) + " shards, first of " + std::to_string(split[0]));
    // The merge gets the file to check and the partials in read set order, but no read files. What
    // it knows of the reads has to come from the partials.
    outcome merged = run(dir, VERILAP_BIN,
                         std::vector<std::string>{"merge", check} + partials + settings + table_options +
                             std::vector<std::string>{"-o", dir / "m.co", "-u", dir / "m.un"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(take_tables(dir, tables), one_tables);
    EXPECT_EQ(text_of_file(dir / "m.co"), text_of_file(dir / "one.co"));
    EXPECT_EQ(text_of_file(dir / "m.un"), text_of_file(dir / "one.un"));
    EXPECT_EQ(checker_results(merged.out), one_results);
    // The mapping files come from the shards, not from the merge. Put one after the other with a
    // single header, they must equal the file of the one run.
    EXPECT_EQ(maps, text_of_file(dir / "one.map"));
    outcome merged_stdout = run(dir, VERILAP_BIN, std::vector<std::string>{"merge", check} + partials + settings);
    ASSERT_EQ(merged_stdout.status, 0) << merged_stdout.err;
    EXPECT_EQ(checker_results(merged_stdout.out), checker_results(one_stdout.out));
  }
}

// The three input modes, each with quality in all read sets and with one FASTA set. The -f form is
// combined with both kinds. The last argument makes the case names the test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, CheckerRoundTrip,
                         ::testing::Values(checker_case{"sequences_quality", "", true, false},
                                           checker_case{"sequences_no_quality", "", false, true},
                                           checker_case{"bubbles_quality", "-n", true, false},
                                           checker_case{"bubbles_no_quality", "-n", false, true},
                                           checker_case{"inversions_quality", "-I", true, true},
                                           checker_case{"inversions_no_quality", "-I", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Shards of one run, and ways to spoil them.
class CheckerRefusals : public ::testing::Test {
 protected:
  // Makes a run of three read sets with one shard per set, p1 to p3, which the tests then mix with
  // spoiled partials. The two files to check come from the same genome but from successive draws
  // of one generator, so their contents differ.
  void SetUp() override {
    std::mt19937_64 rng(7);
    const std::string genome = random_dna(rng, 800);
    std::string alleles;
    write_text_file(dir / "check.fa", file_to_check(rng, genome, "", alleles));
    write_text_file(dir / "other.fa", file_to_check(rng, genome, "", alleles));
    for (int s = 0; s < 3; s++)
      write_text_file(dir / ("r" + std::to_string(s) + ".fq"), reads_file(rng, {genome}, 50, 40, true));
    shard("p1", "r0.fq", 1, {});
    shard("p2", "r1.fq", 2, {});
    shard("p3", "r2.fq", 3, {});
  }
  // Writes the partial of a single read set. The extra options follow the default -k 11, so a case
  // can pass -k again with another value and the later one is expected to count.
  void shard(const std::string &partial, const std::string &reads, int first, const std::vector<std::string> &extra,
             const std::string &check = "check.fa") {
    outcome o = run(dir, VERILAP_BIN,
                    std::vector<std::string>{dir / check, dir / reads, "-k", "11"} + extra +
                        std::vector<std::string>{"--partial=" + (dir / partial), "--first-set=" + std::to_string(first),
                                                 "--sets-in-run=3"});
    // A failed assertion leaves only this helper. The test goes on and then fails again at the
    // merge that needs the partial.
    ASSERT_EQ(o.status, 0) << o.err;
  }
  // Merges the partials; expects a refusal naming `named`, and no result.
  void expect_refused(const std::vector<std::string> &partials, const std::string &message,
                      const std::vector<std::string> &extra = {}) {
    std::vector<std::string> paths;
    for (const std::string &p : partials) paths.push_back(dir / p);
    outcome o = run(dir, VERILAP_BIN,
                    std::vector<std::string>{"merge", dir / "check.fa"} + paths + std::vector<std::string>{"-k", "11"} +
                        extra + std::vector<std::string>{"-o", dir / "res.co", "-u", dir / "res.un"});
    // The exact status is checked, so a crash or another error code does not pass for a refusal.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
    // The directory is shared by the refusals of a test, so a result file written by one of them
    // would also fail those after it.
    EXPECT_FALSE(exists(dir / "res.co"));
    EXPECT_FALSE(exists(dir / "res.un"));
  }
  scratch_dir dir;
};

TEST_F(CheckerRefusals, PartialsThatDoNotBelongTogether) {
  // Each of these partials is made as read set 2 and differs from p2 in one respect. Placed
  // between p1 and p3 it fits the order of the sets, so that one difference is what the message
  // must name.
  shard("other_file", "r1.fq", 2, {}, "other.fa");
  shard("other_k", "r1.fq", 2, {"-k", "13"});
  shard("other_mode", "r1.fq", 2, {"-I"});
  shard("other_c", "r1.fq", 2, {"-c", "3"});
  shard("other_stride", "r1.fq", 2, {"-i", "2"});
  const std::string p = dir / "";
  expect_refused({"p1", "other_file", "p3"},
                 "partial file " + p + "other_file does not belong to this run: the file to check differs");
  expect_refused({"p1", "other_k", "p3"},
                 "partial file " + p + "other_k does not belong to this run: the seed length (-k) differs");
  expect_refused({"p1", "other_mode", "p3"},
                 "partial file " + p + "other_mode does not belong to this run: the input mode (-n, -I) differs");
  expect_refused({"p1", "other_c", "p3"},
                 "partial file " + p + "other_c does not belong to this run: min_coverage (-c) differs");
  expect_refused({"p1", "other_stride", "p3"},
                 "partial file " + p + "other_stride does not belong to this run: the index stride (-i) differs");
  // The merge's own settings must be those of the shards too.
  expect_refused({"p1", "p2", "p3"},
                 "partial file " + p + "p1 does not belong to this run: max_substitutions (-d) differs", {"-d", "2"});
}

// Partials must be given in read set order without gaps or repeats. A wrong one is reported where
// the order breaks, with the set that should come next. When the last one is missing, the partials
// that are there do fit, so the message speaks of the end of the run instead. A partial given
// twice is caught by the same order check.
TEST_F(CheckerRefusals, PartialsOutOfOrderOrMissing) {
  const std::string p = dir / "";
  expect_refused({"p2", "p1", "p3"}, "partial file " + p + "p2 holds read sets 2 to 2, but read set 1 comes next");
  expect_refused({"p1", "p3"}, "partial file " + p + "p3 holds read sets 3 to 3, but read set 2 comes next");
  expect_refused({"p1", "p2"}, "the partial files end with read set 2 of a run of 3 read sets");
  expect_refused({"p1", "p1", "p3"}, "partial file " + p + "p1 holds read sets 1 to 1, but read set 2 comes next");
}

TEST_F(CheckerRefusals, DamagedPartials) {
  const std::string whole = text_of_file(dir / "p2");
  write_text_file(dir / "short", whole.substr(0, whole.size() - 9));
  // So short a file is expected to be reported as truncated, while the file that lost 9 bytes from
  // its end must fail the checksum.
  write_text_file(dir / "head_only", whole.substr(0, 40));
  std::string flipped = whole;
  flipped[whole.size() - 14] ^= 0x10;  // a count of the last record
  write_text_file(dir / "flipped", flipped);
  write_text_file(dir / "longer", whole + "x");
  write_text_file(dir / "not_partial", ">seq\nACGT\n");
  std::string more_sets = whole;
  more_sets[60] = 2;  // a head that claims a second read set the file does not hold
  write_text_file(dir / "more_sets", more_sets);
  std::string layout = whole;
  // The expected message reads this byte back as layout version 9. The change also upsets the
  // checksum, yet the message is about the version, so the version has to be looked at before the
  // sum.
  layout[8] = 9;
  write_text_file(dir / "layout", layout);
  const std::string p = dir / "";
  // The sum is checked before any field is believed: a cut, a byte added or
  // a changed field of the head is damage of the file.
  expect_refused({"p1", "short", "p3"}, "partial file " + p + "short is corrupt (checksum mismatch)");
  expect_refused({"p1", "head_only", "p3"}, "partial file " + p + "head_only is truncated");
  expect_refused({"p1", "flipped", "p3"}, "partial file " + p + "flipped is corrupt (checksum mismatch)");
  expect_refused({"p1", "longer", "p3"}, "partial file " + p + "longer is corrupt (checksum mismatch)");
  expect_refused({"p1", "more_sets", "p3"}, "partial file " + p + "more_sets is corrupt (checksum mismatch)");
  // A file of another kind gets a message of its own, not one about a damaged checksum.
  expect_refused({"p1", "not_partial", "p3"}, p + "not_partial is not a partial file of this program");
  expect_refused({"p1", "layout", "p3"},
                 "partial file " + p + "layout has layout version 9, this program reads version 4");
  expect_refused({"p1", "missing", "p3"}, "cannot open partial file " + p + "missing");
}

// ---------------------------------------------------------------- graph mapper

// The compacted de Bruijn graph (k = 11) of a random genome with bubbles
// and tips, its unitigs stored in either orientation, as node and edge lists.
// Ids are numbers in a single graph and texts "n<number>" in a multi-graph file.
std::string graph_lists(std::mt19937_64 &rng, const std::string &genome, int first_id, bool text_ids) {
  // Node ids run on from first_id in the order the unitigs are added. The quotes belong to the
  // text form, so the callers paste the result into the JSON as it is.
  auto id = [&](int i) {
    return text_ids ? "\"n" + std::to_string(first_id + i) + "\"" : std::to_string(first_id + i);
  };
  const int k = 11;
  std::vector<std::string> unitigs;
  // Whether a unitig is stored as its reverse complement. Links are kept for the genome's own
  // strand, and this flag is applied only when the text is written.
  std::vector<bool> flipped;
  std::vector<std::pair<int, int>> links;
  // The unitigs that the next segment must be linked from: both paths after a bubble, the segment
  // itself after a tip.
  std::vector<int> open;
  auto add = [&](std::string text) {
    unitigs.push_back(std::move(text));
    flipped.push_back(rng() % 2);
    return static_cast<int>(unitigs.size()) - 1;
  };
  int segment_start = 0;
  const int n = static_cast<int>(genome.size());
  // p is the genome position where the next bubble or tip branches off. The bound leaves at least
  // 52 letters after the last branch, enough for the far end of a bubble and a closing segment.
  for (int p = 20 + static_cast<int>(rng() % 15); p + 2 * k + 30 < n;) {
    const int u = add(genome.substr(segment_start, p - segment_start));
    for (int o : open) links.push_back({o, u});
    open.clear();
    const bool bubble = rng() % 10 < 7;
    // The branch starts k - 1 = 10 letters before p, so it overlaps the end of the segment as
    // neighbours in the graph must. A bubble path has 2k - 1 = 21 letters, from p - 10 to p + 10.
    // A tip has 11 to 20 letters and leads nowhere.
    std::string alternative = genome.substr(p - k + 1, bubble ? 2 * k - 1 : k + static_cast<int>(rng() % (k - 1)));
    // Index k - 1 is genome position p, the first letter after the overlap. Changing it makes this
    // path differ from the genome while the 10 shared letters stay intact.
    alternative[k - 1] = other_letter(alternative[k - 1], rng);
    const int alt = add(alternative);
    links.push_back({u, alt});
    if (bubble) {
      const int ref = add(genome.substr(p - k + 1, 2 * k - 1));
      links.push_back({u, ref});
      open = {alt, ref};
      // The next segment starts just after the changed letter, so its first 10 letters, p + 1 to p
      // + 10, are the last 10 of both bubble paths.
      segment_start = p + 1;
    } else {
      open = {u};
      // After a tip the genome goes on from the segment itself, so the next one repeats its last
      // 10 letters.
      segment_start = p - k + 1;
    }
    // The step is 12 to 26. After a bubble the next segment runs from p + 1 to the new p, so a
    // step of 12 still leaves it 11 letters, the length of one k-mer.
    p += k + 1 + static_cast<int>(rng() % 15);
  }
  const int last = add(genome.substr(segment_start));
  for (int o : open) links.push_back({o, last});

  std::string text = "\"nodes\": [\n";
  for (size_t i = 0; i < unitigs.size(); i++)
    text += "{ \"data\": { \"id\": " + id(static_cast<int>(i)) + ", \"sequence\": \"" +
            (flipped[i] ? reverse_complement(unitigs[i]) : unitigs[i]) + "\" } }" +
            (i + 1 < unitigs.size() ? ",\n" : "\n");
  text += "],\n\"edges\": [\n";
  auto edge = [&](int a, int b, char da, char db, bool comma) {
    text += "{ \"data\": { \"source\": " + id(a) + ", \"target\": " + id(b) + ", \"direction\": \"" + da + db +
            "\" } }" + (comma ? ",\n" : "\n");
  };
  // Each link is written as two edges, one for each strand. The second swaps the ends and turns
  // both letters: FF from a to b comes with RR from b to a. If only a is stored flipped, the edge
  // is RF and its mate is RF too. The comma is left out after the mate of the last link.
  for (size_t i = 0; i < links.size(); i++) {
    const int a = links[i].first, b = links[i].second;
    edge(a, b, flipped[a] ? 'R' : 'F', flipped[b] ? 'R' : 'F', true);
    edge(b, a, flipped[b] ? 'F' : 'R', flipped[a] ? 'F' : 'R', i + 1 < links.size());
  }
  return text + "]\n";
}

// Describes one mode of the graph mapper. The last two members have defaults, so the cases that do
// not use those options leave them out.
struct graph_case {
  const char *name;
  const char *type;  // "c" or "m"
  bool multi;
  bool all_components = false;  // -t m keeps every pruned component
  bool wide = false;  // --wide-counters
};

void PrintTo(const graph_case &c, std::ostream *os) { *os << c.name; }

class GraphRoundTrip : public ::testing::TestWithParam<graph_case> {};

// Writes the graph file of the case and returns the genomes it was made of.
std::vector<std::string> write_graph_file(std::mt19937_64 &rng, const std::string &path, bool multi) {
  std::vector<std::string> genomes;
  std::string text;
  if (multi) {
    text = "{\n\"info\": \"three graphs\",\n\"extremGraphs\": [\n";
    for (int g = 0; g < 3; g++) {
      genomes.push_back(random_dna(rng, 300 + 100 * g));
      // Graphs start at ids 1, 1001 and 2001. The genomes have at most 500 letters, so the number
      // of unitigs stays well below 1000 and no id occurs in two graphs.
      const int first_id = 1000 * g + 1;
      text += "{\n\"data\": { \"firstNodeId\": \"n" + std::to_string(first_id) + "\" },\n" +
              graph_lists(rng, genomes.back(), first_id, true) + (g < 2 ? "},\n" : "}\n");
    }
    text += "]\n}\n";
  } else {
    genomes.push_back(random_dna(rng, 600));
    text = "{\n" + graph_lists(rng, genomes.back(), 1, false) + "}\n";
  }
  write_text_file(path, text);
  return genomes;
}

// Works like the checker's round trip: one run over four read sets, then every split into shards
// and a merge, compared in tables, written graph and printed figures. In modify mode this requires
// that the graph is edited by the counts of the whole run and not by those of a single shard.
TEST_P(GraphRoundTrip, EverySplitMergesToTheOneRunGraph) {
  const graph_case &c = GetParam();
  scratch_dir dir;
  std::mt19937_64 rng(std::hash<std::string>()(c.name));
  const std::string graph = dir / "graph.json";
  const std::vector<std::string> genomes = write_graph_file(rng, graph, c.multi);
  std::vector<std::string> sets;
  for (int s = 0; s < 4; s++) {
    // Sets 1 and 3 are FASTQ and the other two FASTA, so the shards of most splits see different
    // formats.
    const bool fastq = s % 2 == 1;
    const std::string name = dir / ("reads_" + std::to_string(s) + (fastq ? ".fq" : ".fa"));
    // Set 3 has few reads: in modify mode its coverage alone removes most.
    write_text_file(name, reads_file(rng, genomes, s == 3 ? 15 : 60 + 40 * s, 30, fastq));
    sets.push_back(name);
  }
  std::vector<std::string> settings{"-k", "11", "-c", "3", "-d", "1", "-t", c.type};
  if (c.multi) settings.push_back("-M");
  if (c.all_components) settings.push_back("--all-components");
  if (c.wide) settings.push_back("--wide-counters");

  const std::vector<std::string> tables{"s.tsv", "s_verilap_graph_mqc.yaml", "s_verilap_graph_reads_mqc.yaml",
                                        "n.tsv"};
  const std::vector<std::string> summary{"--summary", dir / "s.tsv", "--tsv", dir / "n.tsv"};
  outcome one = run(dir, VERILAP_GRAPH_BIN,
                    std::vector<std::string>{graph} + sets + settings + summary +
                        std::vector<std::string>{"-o", dir / "one.json"});
  ASSERT_EQ(one.status, 0) << one.out << one.err;
  const std::string one_tables = take_tables(dir, tables);
  // Without -o the graph goes to standard output, where graph_results can compare it as text.
  outcome one_stdout = run(dir, VERILAP_GRAPH_BIN, std::vector<std::string>{graph} + sets + settings);
  ASSERT_EQ(one_stdout.status, 0) << one_stdout.err;

  for (const std::vector<int> &split : every_split(4)) {
    std::vector<std::string> partials;
    int first = 0;
    for (size_t j = 0; j < split.size(); j++) {
      const std::string partial = dir / ("p" + std::to_string(j));
      std::vector<std::string> shard_sets(sets.begin() + first, sets.begin() + first + split[j]);
      outcome shard = run(dir, VERILAP_GRAPH_BIN,
                          std::vector<std::string>{graph} + shard_sets + settings +
                              std::vector<std::string>{"--partial=" + partial,
                                                       "--first-set=" + std::to_string(first + 1), "--sets-in-run=4"});
      ASSERT_EQ(shard.status, 0) << shard.err;
      partials.push_back(partial);
      first += split[j];
    }
    SCOPED_TRACE("split into " + std::to_string(split.size()) + " shards, first of " + std::to_string(split[0]));
    outcome merged = run(dir, VERILAP_GRAPH_BIN,
                         std::vector<std::string>{"merge", graph} + partials + settings + summary +
                             std::vector<std::string>{"-o", dir / "m.json"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(take_tables(dir, tables), one_tables);
    EXPECT_EQ(text_of_file(dir / "m.json"), text_of_file(dir / "one.json"));
    // Here only the mapping and editing figures before the write line are compared. The graph
    // itself is compared through the two files above.
    EXPECT_EQ(graph_results(merged.out).substr(0, graph_results(merged.out).find("Write")),
              graph_results(one.out).substr(0, graph_results(one.out).find("Write")));
    outcome merged_stdout = run(dir, VERILAP_GRAPH_BIN, std::vector<std::string>{"merge", graph} + partials + settings);
    ASSERT_EQ(merged_stdout.status, 0) << merged_stdout.err;
    // With the graph on standard output, the part from the write line on is compared as well.
    EXPECT_EQ(graph_results(merged_stdout.out), graph_results(one_stdout.out));
  }
}

// The values follow the member order of graph_case: name, mode, multi-graph file, all components,
// wide counters. Coverage and modify mode are each run on a single graph and on a multi-graph
// file.
INSTANTIATE_TEST_SUITE_P(Modes, GraphRoundTrip,
                         ::testing::Values(graph_case{"coverage", "c", false}, graph_case{"modify", "m", false},
                                           graph_case{"multi_coverage", "c", true},
                                           graph_case{"multi_modify", "m", true},
                                           graph_case{"modify_all_components", "m", false, true},
                                           graph_case{"wide_multi_coverage", "c", true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GraphRefusals, PartialsThatDoNotBelongTogether) {
  scratch_dir dir;
  std::mt19937_64 rng(11);
  const std::vector<std::string> genomes = write_graph_file(rng, dir / "graph.json", true);
  // The generator runs on from the first graph file, so this one has the same structure but other
  // sequences.
  write_graph_file(rng, dir / "other.json", true);
  for (int s = 0; s < 2; s++)
    write_text_file(dir / ("r" + std::to_string(s) + ".fa"), reads_file(rng, genomes, 40, 30, false));
  // The graph file is a parameter here, so a shard can be made on another graph with the same
  // reads and options.
  auto shard = [&](const std::string &partial, const std::string &reads, int first, std::vector<std::string> extra,
                   const std::string &graph) {
    outcome o = run(dir, VERILAP_GRAPH_BIN,
                    std::vector<std::string>{dir / graph, dir / reads, "-k", "11"} + extra +
                        std::vector<std::string>{"--partial=" + (dir / partial), "--first-set=" + std::to_string(first),
                                                 "--sets-in-run=2"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
  };
  shard("p1", "r0.fa", 1, {"-t", "c", "-M"}, "graph.json");
  shard("p2", "r1.fa", 2, {"-t", "c", "-M"}, "graph.json");
  shard("other_graph", "r1.fa", 2, {"-t", "c", "-M"}, "other.json");
  shard("other_mode", "r1.fa", 2, {"-t", "m", "-M"}, "graph.json");
  shard("other_width", "r1.fa", 2, {"-t", "c", "-M", "--wide-counters"}, "graph.json");
  const std::string whole = text_of_file(dir / "p2");
  write_text_file(dir / "short", whole.substr(0, whole.size() - 1));
  std::string flipped = whole;
  // Changes one bit near the end and keeps the length, so the damage can be noticed from the
  // content alone.
  flipped[whole.size() - 6] ^= 1;
  write_text_file(dir / "flipped", flipped);

  const std::string p = dir / "";
  // Each row names the partial given after p1 and the message expected for it. The last row gives
  // p1 twice, which must fail because read set 2 is due.
  const struct {
    const char *second;
    std::string message;
  } cases[] = {
      {"other_graph", "partial file " + p + "other_graph does not belong to this run: the graph file differs"},
      {"other_mode", "partial file " + p + "other_mode does not belong to this run: the mode (-t) differs"},
      {"other_width",
       "partial file " + p + "other_width does not belong to this run: the counter width (--wide-counters) differs"},
      {"short", "partial file " + p + "short is corrupt (checksum mismatch)"},
      {"flipped", "partial file " + p + "flipped is corrupt (checksum mismatch)"},
      {"p1", "partial file " + p + "p1 holds read sets 1 to 1, but read set 2 comes next"},
  };
  // Apart from the second partial the command is the same in every pass, with the settings p1 was
  // made with.
  for (const auto &c : cases) {
    outcome o = run(
        dir, VERILAP_GRAPH_BIN,
        {"merge", dir / "graph.json", dir / "p1", dir / c.second, "-k", "11", "-t", "c", "-M", "-o", dir / "res.json"});
    EXPECT_EQ(o.status, 1) << c.second;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(exists(dir / "res.json")) << c.second;
  }
  // The merge's own settings must be those of the shards.
  outcome o =
      run(dir, VERILAP_GRAPH_BIN,
          {"merge", dir / "graph.json", dir / "p1", dir / "p2", "-k", "13", "-t", "c", "-M", "-o", dir / "res.json"});
  // Both partials agree with each other here and only the merge's own -k differs. The first
  // partial is the one named.
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("partial file " + p + "p1 does not belong to this run: the seed length (-k) differs"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(exists(dir / "res.json"));
  // The shards ran without -c, so this shows that an option left at its default is recorded and
  // compared too.
  o = run(dir, VERILAP_GRAPH_BIN,
          {"merge", dir / "graph.json", dir / "p1", dir / "p2", "-k", "11", "-t", "c", "-M", "-c", "4", "-o",
           dir / "res.json"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("partial file " + p + "p1 does not belong to this run: min_coverage (-c) differs"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(exists(dir / "res.json"));
}

// A shard given its graph through a pipe records the graph by the bytes it
// loaded: its partial merges with the partials of the same graph given as a
// file, and not with those of another graph.
TEST(GraphShards, GraphThroughAPipeIsRecordedByItsBytes) {
  scratch_dir dir;
  std::mt19937_64 rng(12);
  const std::vector<std::string> genomes = write_graph_file(rng, dir / "graph.json", false);
  write_graph_file(rng, dir / "other.json", false);
  for (int s = 0; s < 2; s++)
    write_text_file(dir / ("r" + std::to_string(s) + ".fa"), reads_file(rng, genomes, 40, 30, false));
  // The command is written out because the graph comes from cat through a pipe, which can be read
  // only once. The status of a pipeline is that of its last command, so the assertion checks the
  // mapper and not cat.
  auto shard = [&](const std::string &graph, const std::string &reads, int first, const std::string &partial) {
    const std::string cmd = std::string("cat ") + (dir / graph) + " | " + VERILAP_GRAPH_BIN + " /dev/stdin " +
                            (dir / reads) + " -k 11 -t c --partial=" + (dir / partial) +
                            " --first-set=" + std::to_string(first) + " --sets-in-run=2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  shard("graph.json", "r0.fa", 1, "p1");
  shard("graph.json", "r1.fa", 2, "p2");
  shard("other.json", "r1.fa", 2, "other");
  outcome one = run(dir, VERILAP_GRAPH_BIN,
                    {dir / "graph.json", dir / "r0.fa", dir / "r1.fa", "-k", "11", "-t", "c", "-o", dir / "one.json"});
  ASSERT_EQ(one.status, 0) << one.err;
  // The shards read the graph from the pipe, while the merge gets it as a file under its real
  // path. It can accept the partials only if the graph is identified by content and not by name.
  outcome merged = run(dir, VERILAP_GRAPH_BIN,
                       {"merge", dir / "graph.json", dir / "p1", dir / "p2", "-k", "11", "-t", "c", "-o",
                        dir / "merged.json"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(text_of_file(dir / "merged.json"), text_of_file(dir / "one.json"));
  // Both partials were made from /dev/stdin, so their graph arguments were the same. The refusal
  // must therefore come from the bytes that were read.
  outcome refused = run(dir, VERILAP_GRAPH_BIN,
                        {"merge", dir / "graph.json", dir / "p1", dir / "other", "-k", "11", "-t", "c", "-o",
                         dir / "res.json"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("does not belong to this run: the graph file differs"), std::string::npos)
      << refused.err;
}

}  // namespace
