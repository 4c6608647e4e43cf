// The checker program run with -t 2, 3 and 8 against the same run with -t 1,
// the reference: random files to check in every mode and read sets of
// unequal sizes (several batches each, reads short and long, FASTA and FASTQ,
// plain, gzip and BGZF) give the same result files, mapping file, standard output,
// standard error and exit status; so do damaged read files in several read
// sets at once. Standard output differs only where it repeats the command
// line and the thread count, which are left out of the comparison.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checker_test_files.h"
#include "gzip_text.h"
#include "test_output.h"

namespace {

// What a user sees of one run.
struct run_result {
  std::string stdout_text, stderr_text, results, uncoherent, mapping;
  int status;
  bool operator==(const run_result &o) const {
    return stdout_text == o.stdout_text && stderr_text == o.stderr_text && results == o.results &&
           uncoherent == o.uncoherent && mapping == o.mapping && status == o.status;
  }
};

std::ostream &operator<<(std::ostream &out, const run_result &r) {
  return out << "status " << r.status << "\nstderr:\n" << r.stderr_text << "stdout:\n" << r.stdout_text;
}

// Runs verilap in `folder` with `arguments` and -t threads.
run_result run(const std::string &folder, const std::string &arguments, int threads, bool mapping_file) {
  const std::string command = "cd '" + folder + "' && rm -f coherent uncoherent align && " VERILAP_PROGRAM " " +
                              arguments + " -t " + std::to_string(threads) + " -o coherent -u uncoherent" +
                              (mapping_file ? " -m align" : "") + " >stdout 2>stderr";
  const int status = system(command.c_str());
  run_result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(text_of_file(folder + "/stdout"));
  int number = 0;
  for (std::string line; std::getline(lines, line);)
    if (++number != 3 && line.find(" Will authorize up to ") != 0) r.stdout_text += line + "\n";
  r.stderr_text = text_of_file(folder + "/stderr");
  r.results = text_of_file(folder + "/coherent");
  r.uncoherent = text_of_file(folder + "/uncoherent");
  r.mapping = text_of_file(folder + "/align");
  return r;
}

std::string folder_of(const std::string &path) { return path.substr(0, path.rfind('/')); }

std::string random_letters(std::mt19937 &rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += "ACGT"[rng() % 4];
  return s;
}

std::string reverse_complement(const std::string &t) {
  std::string r;
  for (auto c = t.rbegin(); c != t.rend(); ++c) {
    const char *pair = strchr("AaTtCcGgNn", *c);
    r += pair ? "TtAaGgCcNn"[pair - "AaTtCcGgNn"] : 'N';
  }
  return r;
}

enum compression { plain, gzip, bgzf };

struct thread_case {
  int mode;  // 0 single sequences, 1 bubbles (-n), 2 inversions (-I)
  bool quality;
  compression packed;
  int stride;
  int max_substitutions;
};

class ThreadCount : public ::testing::TestWithParam<thread_case> {};

// Sequences to check of the mode, cut from `genome`, one record per line
// pair; the reads come from the same genome.
std::string file_to_check(std::mt19937 &rng, const std::string &genome, int mode) {
  std::string text;
  const int events = 60;
  for (int e = 0; e < events; e++) {
    const size_t length = 20 + rng() % 150;
    const size_t start = rng() % (genome.size() - length);
    std::string s = genome.substr(start, length);
    if (mode == 0) {
      if (rng() % 4 == 0) s[rng() % s.size()] = "ACGTN"[rng() % 5];
      text += ">seq" + std::to_string(e) + "\n" + s + "\n";
    } else if (mode == 1) {
      // Two paths: lower-case flanks around the same upper-case centre, but
      // for the central letter.
      std::string left = s.substr(0, 8), right = s.substr(s.size() - 8), centre = s.substr(8, s.size() - 16);
      for (char &c : left) c = static_cast<char>(tolower(c));
      for (char &c : right) c = static_cast<char>(tolower(c));
      std::string other = centre;
      other[other.size() / 2] = other[other.size() / 2] == 'A' ? 'C' : 'A';
      text += ">bubble" + std::to_string(e) + "_higher\n" + left + centre + right + "\n";
      text += ">bubble" + std::to_string(e) + "_lower\n" + left + other + right + "\n";
    } else {
      const std::string a = s.substr(0, s.size() / 2), b = s.substr(s.size() / 2);
      const std::string paths[] = {a + b, reverse_complement(a) + b, a + reverse_complement(b), b + a};
      for (int p = 0; p < 4; p++) text += ">inv" + std::to_string(e) + "_" + std::to_string(p) + "\n" + paths[p] + "\n";
    }
  }
  return text;
}

// A read set of `reads` reads of the genome, lengths from 1 to a few
// hundred letters, a few very long, with substitutions, both strands.
std::string read_set(std::mt19937 &rng, const std::string &genome, int reads, bool fastq) {
  std::string text;
  for (int i = 0; i < reads; i++) {
    size_t length = rng() % 10 == 0 ? 1 + rng() % 12 : 30 + rng() % 250;
    if (rng() % 200 == 0) length = 1500 + rng() % 1500;
    const size_t start = rng() % (genome.size() - length);
    std::string read = genome.substr(start, length);
    for (char &c : read)
      if (rng() % 60 == 0) c = "ACGTN"[rng() % 5];
    if (rng() % 2) read = reverse_complement(read);
    if (fastq) {
      std::string quality;
      for (size_t j = 0; j < length; j++) quality += static_cast<char>('!' + rng() % 41);
      text += "@r" + std::to_string(i) + "\n" + read + "\n+\n" + quality + "\n";
    } else {
      text += ">r" + std::to_string(i) + "\n" + read + "\n";
    }
  }
  return text;
}

const char *const mode_flags[] = {"", " -n", " -I"};

TEST_P(ThreadCount, SameOutputForEveryThreadCount) {
  const thread_case c = GetParam();
  std::mt19937 rng(97 + c.mode * 31 + c.quality * 7 + c.packed * 3 + c.stride + c.max_substitutions * 5);
  const std::string genome = random_letters(rng, 6000);
  const std::string tag = std::to_string(c.mode) + std::to_string(c.quality) + std::to_string(c.packed) +
                          std::to_string(c.stride) + std::to_string(c.max_substitutions + 1);
  const std::string check = write_test_file("threads_" + tag + ".fa", file_to_check(rng, genome, c.mode));
  std::string arguments = check;
  const int sizes[] = {5000, 300, 9000, 1};  // the largest spans several batches
  for (int s = 0; s < 4; s++) {
    const std::string name = "threads_" + tag + "_" + std::to_string(s) + (c.quality ? ".fq" : ".fa") +
                             (c.packed != plain ? ".gz" : "");
    const std::string reads = read_set(rng, genome, sizes[s], c.quality);
    // BGZF blocks are inflated on threads lent by the pipeline from 4 threads on.
    arguments += " " + (c.packed == bgzf ? write_test_file(name, bgzf_text(reads)) : write_test_file(name, reads, c.packed == gzip));
  }
  arguments += std::string(mode_flags[c.mode]) + " -k 11 -c 2 -i " + std::to_string(c.stride) + " -d " +
               std::to_string(c.max_substitutions);
  const std::string folder = folder_of(check);
  for (bool mapping_file : {true, false}) {
    const run_result one = run(folder, arguments, 1, mapping_file);
    ASSERT_EQ(one.status, 0) << one;
    if (mapping_file) {
      EXPECT_GT(one.mapping.size(), 100000u);  // reads do map
    }
    for (int threads : {2, 3, 8, 15}) EXPECT_EQ(run(folder, arguments, threads, mapping_file), one) << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadCount,
                         ::testing::Values(thread_case{0, false, plain, 1, 1}, thread_case{0, true, gzip, 2, 0},
                                           thread_case{0, true, plain, 3, 3}, thread_case{1, true, gzip, 1, -1},
                                           thread_case{1, false, plain, 2, 2}, thread_case{2, false, gzip, 1, 1},
                                           thread_case{2, true, plain, 3, 0}, thread_case{0, true, bgzf, 1, 1},
                                           thread_case{2, false, bgzf, 2, 0}));

// Damaged read files in several read sets: whatever the thread count, the
// run ends with the message of the first damaged read set in order, after
// the same mapping lines.
TEST(ThreadCount, DamagedReadSetsGiveTheOneThreadMessage) {
  std::mt19937 rng(5);
  const std::string genome = random_letters(rng, 6000);
  const std::string check = write_test_file("damaged_check.fa", file_to_check(rng, genome, 0));
  const std::string folder = folder_of(check);
  const std::string good = write_test_file("damaged_good.fq.gz", read_set(rng, genome, 6000, true), true);
  // A gzip file cut in its middle.
  const std::string cut_gzip = write_test_file("damaged_cut.fq.gz", read_set(rng, genome, 6000, true), true);
  const std::string whole = text_of_file(cut_gzip);
  std::ofstream(cut_gzip, std::ios::binary) << whole.substr(0, whole.size() / 2);
  // A record cut short at the end, and a quality line shorter than its read.
  const std::string cut_record =
      write_test_file("damaged_record.fq", read_set(rng, genome, 5000, true) + "@last\nACGTACGTACGTA\n");
  std::string short_text = read_set(rng, genome, 5000, true);
  short_text += "@short\nACGTACGTACGT\n+\nIIII\n" + read_set(rng, genome, 100, true);
  const std::string short_quality = write_test_file("damaged_quality.fq", short_text);
  const std::string missing = folder + "/damaged_missing.fq";

  const struct {
    std::vector<std::string> sets;
    std::string first_damaged;
  } cases[] = {
      {{good, cut_gzip, short_quality, cut_record}, cut_gzip},
      {{good, short_quality, cut_gzip}, short_quality},
      {{cut_record, good, cut_gzip}, cut_record},
      {{good, good, missing, cut_gzip}, missing},
      // Every read file is opened before the mapping, to read its format.
      {{good, cut_gzip, missing}, missing},
  };
  for (const auto &c : cases) {
    std::string arguments = check;
    for (const std::string &s : c.sets) arguments += " " + s;
    arguments += " -k 11";
    for (bool mapping_file : {true, false}) {
      const run_result one = run(folder, arguments, 1, mapping_file);
      EXPECT_EQ(one.status, 1) << one;
      EXPECT_NE(one.stderr_text.find(c.first_damaged), std::string::npos) << one;
      for (int threads : {2, 3, 8, 15}) EXPECT_EQ(run(folder, arguments, threads, mapping_file), one) << threads;
    }
  }
}

}  // namespace
