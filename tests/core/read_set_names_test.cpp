/*
 * Compares the names given to read sets, either derived from file paths or listed by the user,
 * with tables of expected results. Derived names are compared directly; a refused list goes
 * through run_captured, which hands back the exit status and the error text.
 */
#include "read_set_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_output.h"

namespace {

// Its line closes each expected error text, which shows that a refusal went through the usage
// path.
[[noreturn]] void usage_line(const char *program, int status) {
  fprintf(stderr, "usage of %s\n", program);
  fatal_exit(status);
}

const usage_errors errors{"prog", usage_line};

TEST(ReadSetNames, DefaultsFromTheFileNames) {
  const struct {
    std::vector<const char *> paths;
    std::vector<std::string> names;
  } cases[] = {
      {{"reads_A.fq", "dir/reads_B.fastq.gz", "/abs/c.fa", "d.fasta.gz", "e.fna", "f.txt.gz", "g"},
       {"reads_A", "reads_B", "c", "d", "e", "f", "g"}},
      // Only the sequence extension after the last dot goes, then nothing else.
      {{"x.1.fq.gz", "y.gz", "z.bam", ".fq"}, {"x.1", "y", "z.bam", ".fq"}},
      // Names that collide get the shortest tail of their paths that differs.
      {{"s1/R1.fq.gz", "s2/R1.fq.gz", "s1/R2.fq.gz"}, {"s1/R1", "s2/R1", "R2"}},
      {{"run/a/s/R1.fq", "run/b/s/R1.fq", "other.fq"}, {"a/s/R1", "b/s/R1", "other"}},
      {{"./s1//R1.fq", "s2/R1.fq"}, {"s1/R1", "s2/R1"}},
      // No folder tells them apart: the paths as given.
      {{"R1.fq", "R1.fa"}, {"R1.fq", "R1.fa"}},
      // One file named twice: the read-set number.
      {{"a/R1.fq", "a/R1.fq", "b.fq"}, {"a/R1.fq#1", "a/R1.fq#2", "b"}},
      {{"/dev/fd/63", "/dev/fd/62"}, {"63", "62"}},
  };
  // The first path labels a failure, so each case needs at least one.
  for (const auto &c : cases) EXPECT_EQ(default_read_set_names(c.paths), c.names) << c.paths[0];
}

TEST(ReadSetNames, GivenNames) {
  EXPECT_EQ(given_read_set_names("A,B", 2, errors), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(given_read_set_names("a b", 1, errors), (std::vector<std::string>{"a b"}));
  // Apart from the first three, each list has as many names as sets, so the count cannot be what
  // is refused. A comma at the end opens another, empty name: "A," counts as two.
  const struct {
    const char *list;
    int sets;
    const char *err;
  } refused[] = {
      {"A,B", 3, "prog: --names gives 2 names for 3 read sets\n"},
      {"A", 2, "prog: --names gives 1 name for 2 read sets\n"},
      {"A,B,C", 1, "prog: --names gives 3 names for 1 read set\n"},
      {"A,,C", 3, "prog: --names: name 2 is empty\n"},
      {"A,", 2, "prog: --names: name 2 is empty\n"},
      {"A,B,A", 3, "prog: --names: the name A is given twice\n"},
      {"A\tB", 1, "prog: --names: name 1 holds a tab or a line break\n"},
      {"A,B\n", 2, "prog: --names: name 2 holds a tab or a line break\n"},
  };
  for (const auto &r : refused) {
    const step_output out = run_captured([&] { given_read_set_names(r.list, r.sets, errors); });
    EXPECT_EQ(out.status, 1) << r.list;
    // The shared last line is added here, so the table holds just the part that differs.
    EXPECT_EQ(out.err, std::string(r.err) + "usage of prog\n") << r.list;
  }
}

}  // namespace
