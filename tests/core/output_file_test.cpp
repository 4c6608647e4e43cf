#include "output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fatal.h"
#include "test_output.h"

namespace {

// A scratch folder, current while the test runs, removed afterwards.
class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/output_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_), 0);
    ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0);
  }
  static void write(const char *path, const char *text) { std::ofstream(path) << text; }
  static std::string read(const char *path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Names in the folder, one a line, as ls sorts them.
  static std::string listing() {
    FILE *ls = popen("ls -A", "r");
    std::string names;
    char line[256];
    while (fgets(line, sizeof line, ls)) names += line;
    pclose(ls);
    return names;
  }

  std::string dir_;
  char previous_[4096];
};

// The status f ends with through the fatal path, or -1 when f returned.
template <typename F>
int fatal_status(F f) {
  return run_captured(f).status;
}

TEST_F(OutputFile, SameFileByInodeOrByDirectoryAndName) {
  write("a.fa", ">a\nACGT\n");
  write("b.fa", ">a\nACGT\n");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(link("a.fa", "hard.fa"), 0);
  ASSERT_EQ(symlink("a.fa", "soft.fa"), 0);
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"a.fa", "a.fa", true},          {"a.fa", "./a.fa", true},       {"a.fa", "sub/../a.fa", true},
      {"a.fa", "hard.fa", true},       {"a.fa", "soft.fa", true},      {"a.fa", "b.fa", false},
      {"new.fa", "./new.fa", true},    {"new.fa", "sub/../new.fa", true}, {"new.fa", "sub/new.fa", false},
      {"new.fa", "other.fa", false},   {"a.fa", "sub", false},         {"/dev/null", "/dev/null", false},
      {"missing/x.fa", "missing/x.fa", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(same_file(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST_F(OutputFile, OutputsOverInputsOrEachOtherAreRefused) {
  write("in.fa", ">a\nACGT\n");
  EXPECT_EQ(fatal_status([] { refuse_outputs_over_inputs({"in.fa"}, {"./in.fa"}); }), 1);
  EXPECT_EQ(fatal_status([] { refuse_outputs_over_inputs({"in.fa"}, {"x.fa", nullptr, "./x.fa"}); }), 1);
  EXPECT_EQ(fatal_status([] { refuse_outputs_over_inputs({"in.fa", nullptr}, {"x.fa", nullptr, "y.fa"}); }), -1);
  EXPECT_EQ(read("in.fa"), ">a\nACGT\n");
}

TEST_F(OutputFile, ResultAppearsOnlyWhenCommitted) {
  write("old.txt", "old\n");
  chmod("old.txt", 0640);
  {
    output_file out;
    ASSERT_TRUE(out.open("old.txt"));
    fputs("new\n", out.stream());
    ASSERT_TRUE(out.close());
    EXPECT_EQ(read("old.txt"), "old\n");
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(read("old.txt"), "new\n");
  struct stat st;
  ASSERT_EQ(stat("old.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(listing(), "old.txt\n");
}

TEST_F(OutputFile, DroppedResultLeavesNothing) {
  write("old.txt", "old\n");
  {
    output_file kept, fresh;
    ASSERT_TRUE(kept.open("old.txt"));
    ASSERT_TRUE(fresh.open("fresh.txt"));
    fputs("partial", kept.stream());
    fputs("partial", fresh.stream());
  }  // neither committed
  EXPECT_EQ(read("old.txt"), "old\n");
  EXPECT_EQ(listing(), "old.txt\n");
}

TEST_F(OutputFile, FatalErrorRemovesUnfinishedResults) {
  write("old.txt", "old\n");
  output_file a, b;
  ASSERT_TRUE(a.open("old.txt"));
  ASSERT_TRUE(b.open("fresh.txt"));
  EXPECT_EQ(fatal_status([] { fatal(1, "damaged input\n"); }), 1);
  EXPECT_EQ(listing(), "old.txt\n");
  EXPECT_EQ(read("old.txt"), "old\n");
  a.discard();
  b.discard();
}

void open_two_and_raise(int signal_number) {
  output_file a, b;
  if (a.open("old.txt") && b.open("fresh.txt")) raise(signal_number);
}

TEST_F(OutputFile, SignalEndsTheRunAndRemovesUnfinishedResults) {
  write("old.txt", "old\n");
  EXPECT_EXIT(open_two_and_raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(listing(), "old.txt\n");
  EXPECT_EQ(read("old.txt"), "old\n");
}

TEST_F(OutputFile, ThroughSymbolicLinkTheLinkStays) {
  // An existing target, a target not there yet, and a chain of two links
  // through another folder.
  write("target.txt", "old\n");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("target.txt", "link.txt"), 0);
  ASSERT_EQ(symlink("new.txt", "dangling.txt"), 0);
  ASSERT_EQ(symlink("../chained.txt", "sub/inner.txt"), 0);
  ASSERT_EQ(symlink("sub/inner.txt", "outer.txt"), 0);
  for (const char *link : {"link.txt", "dangling.txt", "outer.txt", "sub/inner.txt"}) {
    output_file out;
    ASSERT_TRUE(out.open(link)) << link;
    fputs(link, out.stream());
    ASSERT_TRUE(out.commit()) << link;
    EXPECT_STREQ(out.path(), link);
    struct stat st;
    ASSERT_EQ(lstat(link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(read("target.txt"), "link.txt");
  EXPECT_EQ(read("new.txt"), "dangling.txt");
  EXPECT_EQ(read("chained.txt"), "sub/inner.txt");
}

TEST_F(OutputFile, UnwritableTargetsAndDevices) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  output_file out;
  EXPECT_FALSE(out.open("sub"));
  EXPECT_FALSE(out.open("missing/x.txt"));
  // A device is written directly; a full one fails at the close.
  ASSERT_TRUE(out.open("/dev/full"));
  fputs("text", out.stream());
  EXPECT_FALSE(out.commit());
  ASSERT_TRUE(out.open("/dev/null"));
  fputs("text", out.stream());
  EXPECT_TRUE(out.commit());
  EXPECT_EQ(listing(), "sub\n");
}

TEST(CloseStream, ReportsLostWrites) {
  FILE *full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  fputs("text", full);
  EXPECT_FALSE(close_stream(full));
  FILE *null = fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  fputs("text", null);
  EXPECT_TRUE(close_stream(null));
}

}  // namespace
