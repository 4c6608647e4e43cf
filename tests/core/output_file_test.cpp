#include "output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// Paths taken as open() takes them: a dangling link names its missing
// target, a descriptor name the file open there, and a link loop nothing.
TEST_F(OutputFile, SameFileResolvesPathsAsOpenWould) {
  write("a.fa", ">a\nACGT\n");
  ASSERT_EQ(symlink("t.txt", "dangling"), 0);
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  const int fd = ::open("a.fa", O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string by_descriptor = "/dev/fd/" + std::to_string(fd),
                    by_proc = "/proc/self/fd/" + std::to_string(fd);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"dangling", "t.txt", true},  {"dangling", "./t.txt", true}, {"dangling", "other.txt", false},
      {by_descriptor, "a.fa", true}, {by_proc, "./a.fa", true},    {by_descriptor, "dangling", false},
      {"loop1", "loop2", false},     {"loop1", "loop1", false},    {"", "", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(same_file(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
    EXPECT_EQ(same_file(c.b.c_str(), c.a.c_str()), c.same) << c.b << " " << c.a;
  }
  ::close(fd);
}

// Paths that can take no result are refused when opened, before any run
// writes: nothing is created and links stay links.
TEST_F(OutputFile, PathsThatTakeNoResultAreRefusedAtOnce) {
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("loop1/x", "through_loop"), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {"", ENOENT},          {std::string(256, 'n'), ENAMETOOLONG}, {"sub/" + std::string(300, 'n'), ENAMETOOLONG},
      {"loop1", ELOOP},      {"through_loop", ELOOP},               {"sub", EISDIR},
      {"missing/x", ENOENT},
  };
  for (const auto &c : cases) {
    output_file out;
    errno = 0;
    EXPECT_FALSE(out.open(c.path.c_str())) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  EXPECT_EQ(listing(), "loop1\nloop2\nsub\nthrough_loop\n");
  struct stat st;
  ASSERT_EQ(lstat("loop1", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Descriptor names are written through the descriptor as it is open: a pipe,
// a log open for appending (appended to, not replaced), and standard output
// standing for the descriptor the caller gives.
TEST_F(OutputFile, DescriptorNamesAreWrittenInPlace) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    output_file out;
    ASSERT_TRUE(out.open(("/dev/fd/" + std::to_string(pipe_ends[1])).c_str()));
    fputs("through the pipe\n", out.stream());
    ASSERT_TRUE(out.commit());
  }
  ::close(pipe_ends[1]);
  char got[64] = {};
  EXPECT_EQ(::read(pipe_ends[0], got, sizeof got - 1), 17);
  EXPECT_STREQ(got, "through the pipe\n");
  ::close(pipe_ends[0]);

  write("log", "before\n");
  const int log = ::open("log", O_WRONLY | O_APPEND);
  ASSERT_GE(log, 0);
  for (const std::string &name : {"/proc/self/fd/" + std::to_string(log), std::string("/dev/stdout")}) {
    output_file out;
    ASSERT_TRUE(out.open(name.c_str(), log)) << name;
    fputs("result\n", out.stream());
    ASSERT_TRUE(out.commit()) << name;
  }
  ::close(log);
  EXPECT_EQ(read("log"), "before\nresult\nresult\n");
  EXPECT_EQ(listing(), "log\n");
}

void commit_three(void (*between_renames)()) {
  output_file a, b, c;
  if (!a.open("a.txt") || !b.open("b.txt") || !c.open("c.txt")) return;
  for (output_file *f : {&a, &b, &c}) fputs("new\n", f->stream());
  output_file *all[] = {&a, &b, &c};
  commit_together(all, 3, between_renames);
}

// A signal that comes between the renames of a run's results waits for the
// last one: the run ends with every result new, as the signal asks.
TEST_F(OutputFile, SignalBetweenRenamesWaitsForTheLast) {
  for (const char *name : {"a.txt", "b.txt", "c.txt"}) write(name, "old\n");
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    static int sent;
    sent = signal_number;
    EXPECT_EXIT(commit_three([] { kill(getpid(), sent); }), ::testing::KilledBySignal(signal_number), "");
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(read(name), "new\n") << name;
    EXPECT_EQ(listing(), "a.txt\nb.txt\nc.txt\n");
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) write(name, "old\n");
  }
  // Without a signal the run goes on.
  commit_three(nullptr);
  for (const char *name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(read(name), "new\n") << name;
}

// The temporary file of a run killed outright goes with the next run that
// writes the same target; that of a run still going stays.
TEST_F(OutputFile, StaleTemporaryFilesOfDeadRunsAreRemoved) {
  auto left_by_child = [](bool stay_alive, int *ready) {
    const pid_t child = fork();
    if (child == 0) {
      output_file out;
      if (!out.open("out.txt")) _exit(1);
      fputs("half", out.stream());
      if (ready) {
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1) _exit(1);
      }
      if (stay_alive) pause();
      kill(getpid(), SIGKILL);
    }
    return child;
  };
  auto write_whole = [] {
    output_file out;
    ASSERT_TRUE(out.open("out.txt"));
    fputs("whole\n", out.stream());
    ASSERT_TRUE(out.commit());
  };
  const pid_t dead = left_by_child(false, nullptr);
  int status;
  ASSERT_EQ(waitpid(dead, &status, 0), dead);
  const std::string left = listing();
  EXPECT_NE(left.find(".out.txt."), std::string::npos) << left;
  EXPECT_NE(left.find("." + std::to_string(dead) + ".0.tmp"), std::string::npos) << left;
  write_whole();
  EXPECT_EQ(listing(), "out.txt\n");

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t alive = left_by_child(true, ready);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  write_whole();
  const std::string after = listing();
  EXPECT_NE(after.find("." + std::to_string(alive) + ".0.tmp"), std::string::npos) << after;
  kill(alive, SIGKILL);
  ASSERT_EQ(waitpid(alive, &status, 0), alive);
  write_whole();
  EXPECT_EQ(listing(), "out.txt\n");
  EXPECT_EQ(read("out.txt"), "whole\n");
  ::close(ready[0]);
  ::close(ready[1]);
}

// Runs `scenario` in a child process as a user who is not root (nobody when
// the tests run as root, the folder handed over to it); the child's exit
// status tells whether every expectation held.
void as_plain_user(const std::string &folder, const std::function<bool()> &scenario) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0) {
      if (system(("chown -R 65534:65534 " + folder).c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(2);
    }
    _exit(scenario() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A replaced file keeps its mode; one the user could not open for writing is
// refused; one in a folder that takes no new file, but writable itself, is
// written in place (its old tail cut).
TEST_F(OutputFile, ModesAndRightsOfReplacedFiles) {
  ASSERT_EQ(mkdir("shut", 0755), 0);
  write("shut/result.txt", "an old result, longer than the new one\n");
  write("readonly.txt", "kept\n");
  write("group.txt", "old\n");
  ASSERT_EQ(chmod("readonly.txt", 0444), 0);
  ASSERT_EQ(chmod("group.txt", 0660), 0);
  as_plain_user(dir_, [] {
    if (chmod("shut", 0555) != 0) return false;
    bool ok = true;
    output_file out;
    errno = 0;
    ok &= !out.open("readonly.txt") && errno == EACCES;
    ok &= out.open("shut/result.txt");
    if (ok) {
      fputs("new\n", out.stream());
      ok &= out.commit();
    }
    ok &= out.open("group.txt");
    if (ok) {
      fputs("new\n", out.stream());
      ok &= out.commit();
    }
    return ok;
  });
  EXPECT_EQ(read("readonly.txt"), "kept\n");
  EXPECT_EQ(read("shut/result.txt"), "new\n");
  EXPECT_EQ(read("group.txt"), "new\n");
  struct stat st;
  ASSERT_EQ(stat("group.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ASSERT_EQ(chmod("shut", 0755), 0);
  EXPECT_EQ(listing(), "group.txt\nreadonly.txt\nshut\n");
}

// Run as root, a replaced file keeps its owner too.
TEST_F(OutputFile, ReplacedFileKeepsItsOwnerWhereTheUserMayGiveIt) {
  write("theirs.txt", "old\n");
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ASSERT_EQ(chown("theirs.txt", 65534, 65534), 0);
  output_file out;
  ASSERT_TRUE(out.open("theirs.txt"));
  fputs("new\n", out.stream());
  ASSERT_TRUE(out.commit());
  struct stat st;
  ASSERT_EQ(stat("theirs.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(read("theirs.txt"), "new\n");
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
