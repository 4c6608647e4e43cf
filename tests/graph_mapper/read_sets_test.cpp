// The read sets of a run: read files given, or a list file's names, and the
// refusals of a graph or a list in the wrong place.
#include "ReadSets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_output.h"

namespace {

// A scratch folder holding the files of one test.
class ReadSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/read_sets_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only empty folders, so the files go first, then the nested folders, then the
    // scratch folder.
    for (const auto &p : created_) unlink(p.c_str());
    for (const auto &p : folders_) rmdir(p.c_str());
    rmdir(dir_.c_str());
  }
  // Returns the path even on failure, since ASSERT cannot be used in a function that returns a
  // value. The name may contain folders, which must exist already.
  std::string write(const std::string &name, const std::string &content) {
    const std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    created_.push_back(path);
    return path;
  }
  std::string write_gz(const std::string &name, const std::string &content) {
    const std::string path = dir_ + "/" + name;
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
    gzclose(f);
    created_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> created_;
  // Kept deepest first, so that each folder is empty when its turn comes to be removed.
  std::vector<std::string> folders_;
};

// Every read a block reader gives, and whether its last block tells damage.
std::vector<std::string> records_of(fastx_block_reader &reader, bool *failed = nullptr) {
  fastx_block_parser parser(fastx_rule::per_record);
  std::vector<std::string> reads;
  record_block block;
  // Ends at the block marked as the file's last, or when the reader has no more to give; the
  // failed mark is taken from the last block seen.
  while (reader.next(block)) {
    parser.start(block);
    fastx_record r;
    while (parser.next(r)) reads.emplace_back(r.letters, r.length);
    if (block.file_end) break;
  }
  if (failed) *failed = block.failed;
  return reads;
}

// Every read of read set j, through its block reader.
std::vector<std::string> reads_of(ReadSets &sets, int j) {
  // Builds new readers on every call, and reads only the one of set j.
  std::vector<std::unique_ptr<fastx_block_reader>> readers = sets.readers(64, false);
  fastx_block_reader &reader = *readers[static_cast<size_t>(j)];
  // A reader may come already open, so it is opened only when needed.
  if (!reader.opened()) {
    EXPECT_TRUE(reader.open(false));
  }
  return records_of(reader);
}

TEST_F(ReadSetsTest, ReadFilesOfBothFormatsPerRecord) {
  // Mixes FASTA and FASTQ records in one file. The quality line "@I" starts like a header but must
  // not begin a record.
  const std::string a = write("a.fa", ">a\nAC\n@q\nGT\n+\n@I\n>b\nT\n");
  const std::string b = write_gz("b.fq.gz", "@b\nGG\n+\nII\n");
  std::vector<char *> names{const_cast<char *>(a.c_str()), const_cast<char *>(b.c_str())};
  captured_output said(stdout);
  ReadSets sets(names.data(), 2);
  // Read files given directly are announced by no message.
  EXPECT_EQ(said.take(), "");
  ASSERT_EQ(sets.nb_files, 2);
  EXPECT_EQ(reads_of(sets, 0), (std::vector<std::string>{"AC", "GT", "T"}));
  EXPECT_EQ(reads_of(sets, 1), (std::vector<std::string>{"GG"}));
}

// A first read file that is not a regular file (a pipe) is read once, kept
// open from the look at its first byte: its gzip stream is still decoded
// ahead by the threads that share the inflating, with the same reads.
TEST_F(ReadSetsTest, GzipThroughAPipeSharesItsInflating) {
  std::string text;
  std::vector<std::string> expected;
  for (int r = 0; r < 30000; r++) {
    // Neighbouring reads differ in their letter, so a lost read or two swapped neighbours show in
    // the comparison.
    expected.push_back(std::string(100, "ACGT"[r % 4]));
    text += ">r\n" + expected.back() + "\n";
  }
  std::ifstream in(write_gz("reads.fa.gz", text), std::ios::binary);
  std::stringstream packed;
  packed << in.rdbuf();
  const std::string bytes = packed.str();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A pipe holds only a limited amount, so writing everything before reading could block for good;
  // a thread feeds it instead.
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size();) {
      // The global write must be named, as the fixture's own write hides it. It may take only part
      // of the bytes, hence the loop.
      const ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    // The reader sees the end of the file only once the writing end is closed.
    close(fds[1]);
  });
  const std::string name = "/dev/fd/" + std::to_string(fds[0]);
  std::vector<char *> names{const_cast<char *>(name.c_str())};
  ReadSets sets(names.data(), 1);
  std::vector<std::unique_ptr<fastx_block_reader>> readers = sets.readers(1 << 16, false, 4);
  fastx_block_reader &reader = *readers[0];
  EXPECT_TRUE(reader.opened());
  const std::shared_ptr<byte_source::shared_inflating> work = reader.shared_inflating_work();
  // EXPECT and not ASSERT: leaving the test here would destroy the writer thread unjoined, which
  // ends the program.
  EXPECT_TRUE(work != nullptr);
  std::atomic<bool> done{false};
  std::thread helper;
  if (work)
    helper = std::thread([&] {
      while (!done)
        if (!work->inflate_one()) std::this_thread::yield();
    });
  bool failed = true;
  const std::vector<std::string> reads = records_of(reader, &failed);
  // The helper loops until this is set, so it has to come before the join.
  done = true;
  if (helper.joinable()) helper.join();
  writer.join();
  close(fds[0]);
  EXPECT_FALSE(failed);
  // Compared as a plain truth value, so that a failure prints the count and not 30000 reads.
  EXPECT_TRUE(reads == expected) << reads.size() << " reads";
}

TEST_F(ReadSetsTest, ListFileNamesTheReadSets) {
  const std::string a = write("a.fa", ">a\nAC\n");
  const std::string b = write_gz("b.fq.gz", "@b\nGG\n+\nII\n");
  // A path of more than 1023 characters, through nested folders.
  std::string long_name;
  // Six folder names of 200 letters and their slashes make 1206 characters, while each name alone
  // stays within the usual limit of 255.
  for (int i = 0; i < 6; i++) {
    long_name += std::string(200, 'd' + i) + "/";
    ASSERT_EQ(mkdir((dir_ + "/" + long_name).c_str(), 0700), 0);
    folders_.insert(folders_.begin(), dir_ + "/" + long_name);
  }
  const std::string c = write(long_name + "c.fa", ">c\nT\n");
  // The three names end in a carriage return and line feed, in a line feed, and in nothing; each
  // must give a clean path.
  const std::string list = write("list.txt", a + "\r\n" + b + "\n" + c);
  std::vector<char *> names{const_cast<char *>(list.c_str())};
  captured_output said(stdout);
  ReadSets sets(names.data(), 1);
  EXPECT_EQ(said.take(), "File " + list + " starts with character \"/\", hence is interpreted as a list of file names\n" +
                             "Reading 3 read files\n");
  ASSERT_EQ(sets.nb_files, 3);
  EXPECT_EQ(sets.paths[2], c);
  EXPECT_EQ(reads_of(sets, 0), std::vector<std::string>{"AC"});
  EXPECT_EQ(reads_of(sets, 1), std::vector<std::string>{"GG"});
  EXPECT_EQ(reads_of(sets, 2), std::vector<std::string>{"T"});
  // A line feed at the end names no more read file.
  const std::string ended = write("ended.txt", a + "\n" + a + "\n");
  std::vector<char *> one{const_cast<char *>(ended.c_str())};
  captured_output again(stdout);
  // The same file named twice counts as two read sets.
  EXPECT_EQ(ReadSets(one.data(), 1).nb_files, 2);
}

// Exactly the limit is accepted; the refusal test below lists one name more. Repeating one file is
// enough to reach the count.
TEST_F(ReadSetsTest, ListOfTheMostNamesATakes) {
  const std::string a = write("a.fa", ">a\nAC\n");
  std::string lines;
  for (int i = 0; i < ReadSets::kMaxListedFiles; i++) lines += a + "\n";
  const std::string list = write("list.txt", lines);
  std::vector<char *> names{const_cast<char *>(list.c_str())};
  captured_output said(stdout);
  EXPECT_EQ(ReadSets(names.data(), 1).nb_files, ReadSets::kMaxListedFiles);
}

using ReadSetsDeathTest = ReadSetsTest;

// GoogleTest runs suites whose name ends in DeathTest before the others. Each case must end with
// status 1 and exactly its message on the error output.
TEST_F(ReadSetsDeathTest, RefusedFirstReadArguments) {
  const std::string a = write("a.fa", ">a\nAC\n");
  std::string lines;
  // The <= makes one line more than the limit.
  for (int i = 0; i <= ReadSets::kMaxListedFiles; i++) lines += a + "\n";
  const std::string long_list = write("long.txt", lines);
  const std::string list = write("list.txt", a + "\n");
  const std::string graph = write("g.json", "{\"nodes\": []}\n");
  const std::string bzip2 = write("r.fq.gz", "BZh91AY&SY\x01\x02");
  const struct {
    std::vector<std::string> names;
    std::string message;
  } cases[] = {
      {{long_list}, "list file " + long_list + " names more than 2000 read files, the most a run takes\n"},
      {{list, a},
       "File " + list +
           " starts with character \"/\", not '>' or '@': a list of read files is taken only as the only read "
           "argument\n"},
      {{graph, a}, graph + " looks like a graph file: the graph comes first\n"},
      {{bzip2}, bzip2 + " is named .gz but is not gzip: it looks like bzip2 data\n"},
  };
  for (const auto &c : cases) {
    std::vector<char *> names;
    // The pointers lead into the case's own strings, which outlive the run.
    for (const std::string &n : c.names) names.push_back(const_cast<char *>(n.c_str()));
    const step_output r = run_captured([&] { ReadSets sets(names.data(), static_cast<int>(names.size())); });
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(ReadSetsDeathTest, UnopenableFirstFile) {
  const std::string missing = dir_ + "/missing.fa";
  std::vector<char *> names{const_cast<char *>(missing.c_str())};
  const step_output r = run_captured([&] { ReadSets sets(names.data(), 1); });
  EXPECT_EQ(r.status, 1);
  // This message is expected on standard output, unlike the refusals above.
  EXPECT_EQ(r.out, "error during fopen, filename: " + missing + " (buffer: No such file or directory) \n");
}

}  // namespace
