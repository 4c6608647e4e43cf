// The file to check: its count, its records and comments, and the messages
// that end a reading, by table (the random texts: file_to_check_reference_test).
#include "file_to_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "checker_test_files.h"
#include "starter_index.h"
#include "test_output.h"

namespace {

struct record {
  std::string sequence, comment;
};

struct reading {
  int count = 0;
  std::vector<record> records;
};

// Reads the file to check as the checker does and takes `take` records (all
// counted when -1).
reading read_to_check(const std::string &path, bool central = false, int take = -1,
                      size_t block_bytes = byte_source::block_size) {
  file_to_check file(path.c_str(), block_bytes);
  EXPECT_TRUE(file.open());
  reading result;
  result.count = file.read(central);
  for (int f = 0; f < (take < 0 ? result.count : take); f++) {
    starter *s = file.take(f);
    result.records.push_back({s->sequence, s->comment});
    free_starter(s);
  }
  return result;
}

const std::string six_lines = ">a\n>a2\nACGT\nacgt\n>b\nGG\n";

TEST(FileToCheck, HeaderRunsCountOnceAndLinesJoin) {
  struct {
    std::string name, text;
    bool gzip;
    std::string comment_a;
  } cases[] = {
      {"six.fa", six_lines, false, "a"},
      {"six_crlf.fa", ">a\r\n>a2\r\nACGT\r\nacgt\r\n>b\r\nGG\r\n", false, "a\r"},
      {"six.fa.gz", six_lines, true, "a"},
      {"six_no_final_lf.fa", ">a\n>a2\nACGT\nacgt\n>b\nGG", false, "a"},
  };
  for (const auto &c : cases) {
    for (bool central : {false, true}) {
      for (size_t block : {size_t{1}, size_t{5}, byte_source::block_size}) {
        SCOPED_TRACE(c.name + (central ? " central " : " ") + std::to_string(block));
        const reading r = read_to_check(write_test_file(c.name, c.text, c.gzip), central, -1, block);
        ASSERT_EQ(r.count, 2);
        EXPECT_EQ(r.records[0].sequence, central ? "ACGT" : "ACGTACGT");
        EXPECT_EQ(r.records[0].comment, c.comment_a);
        EXPECT_EQ(r.records[1].sequence, "GG");
        EXPECT_EQ(r.records[1].comment, c.comment_a == "a" ? "b" : "b\r");
      }
    }
  }
}

TEST(FileToCheck, FastqCountsOnlyRecordStartLines) {
  // The first quality line begins with '@': only lines 1, 5, 9, ... count.
  const reading r = read_to_check(write_test_file("check.fq", "@q1\nacgt\n+\n@III\n@q2\nGG\n+\nII\n"));
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.records[0].sequence, "ACGT");
  EXPECT_EQ(r.records[0].comment, "@q1");
  EXPECT_EQ(r.records[1].sequence, "GG");
  EXPECT_EQ(r.records[1].comment, "@q2");
  // A sequence line ends at its first CR; a FASTQ sequence is one line,
  // whatever it begins with.
  const reading odd = read_to_check(write_test_file("odd.fq", "@a\n>ac\rgt\n+\nIIII\n@b\n@b2\n+\nx\nI\n"));
  ASSERT_EQ(odd.count, 2);
  EXPECT_EQ(odd.records[0].sequence, ">AC");
  EXPECT_EQ(odd.records[1].sequence, "+");
  EXPECT_EQ(odd.records[1].comment, "@b");
}

// An empty file holds no sequence; a file of another format ends the run,
// even with a NUL byte in its first line (the line is shown up to it).
TEST(FileToCheck, CountIsZeroForEmptyFilesAndUnknownFilesAreRefused) {
  using namespace std::string_literals;
  EXPECT_EQ(read_to_check(write_test_file("empty.fa", "")).count, 0);
  struct {
    std::string text, shown;
  } cases[] = {{"ACGT\n>a\nAC\n", "ACGT\n"}, {"\n>a\nAC\n", "\n"}, {"BAM\1\0\0>x\n"s, "BAM\1"}, {"hello", "hello"}};
  for (const auto &c : cases) {
    const step_output r = run_captured([&] { read_to_check(write_test_file("plain.txt", c.text)); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error, read file starts with line " + c.shown + ", witch is not fastq nor fasta format\n");
  }
}

TEST(FileToCheck, RecordsThatCannotBeReadEndTheRunNamingThem) {
  const std::string no_sequence = "file .*: no sequence could be read for record 2, exit\n";
  struct {
    const char *name, *text, *message;
  } cases[] = {
      {"header_at_end.fa", ">a\nAC\n>b\n", "no sequence could be read for record 2"},
      {"lone_mark.fa", ">a\nAC\n>", "no sequence could be read for record 2"},
      {"blank_sequence.fa", ">a\nAC\n>b\n\n>c\nA\n", "no sequence could be read for record 2"},
      {"no_separator.fq", "@a\nAC\n+\nII\n@b\nGG\n", "no sequence could be read for record 2"},
      {"stray_line.fq", "@a\n@b\nAC\n+\n@I\nXX\n", "could not determine if the file is fasta or fastq in line XX\n, exit"},
      {"ends_early.fq", "@a\n@b\nAC\n+\n@I\n", "could not determine if the file is fasta or fastq in line , exit"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const step_output r = run_captured([&] { read_to_check(write_test_file(c.name, c.text)); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Records that are not asked for are never refused.
    EXPECT_EQ(run_captured([&] { read_to_check(write_test_file(c.name, c.text), false, 1); }).status, -1);
  }
}

TEST(FileToCheck, RecordsLongerThanTheBlocksAreReadWhole) {
  std::string header(200000, 'h');
  std::string sequence(3000000, 'a');
  for (size_t i = 0; i < sequence.size(); i += 7) sequence[i] = 'c';
  std::string wrapped;  // the same sequence over lines of 1,500,000 letters
  for (size_t i = 0; i < sequence.size(); i += 1500000) wrapped += sequence.substr(i, 1500000) + "\n";
  std::string upper = sequence;
  for (char &c : upper) c = static_cast<char>(c - 'a' + 'A');
  for (bool gzip : {false, true}) {
    const reading r = read_to_check(write_test_file(gzip ? "long.fa.gz" : "long.fa",
                                                    ">" + header + "\n" + sequence + "\n>" + header + "\n" + wrapped,
                                                    gzip),
                                    false, -1, 1 << 16);
    ASSERT_EQ(r.count, 2);
    for (const record &rec : r.records) {
      EXPECT_TRUE(rec.sequence == upper);
      EXPECT_TRUE(rec.comment == header);
    }
  }
}

TEST(FileToCheck, DamageAndNulBytesEndTheRunInTheirOrder) {
  using namespace std::string_literals;
  std::string records;
  for (int i = 0; i < 20000; i++) records += ">r" + std::to_string(i) + "\nACGTTGCA" + std::to_string(i * 7919) + "\n";
  const std::string path = write_test_file("truncated.fa.gz", records, true);
  const std::string gz = text_of_file(path);
  write_text_file(path, gz.substr(0, gz.size() / 2));
  const step_output cut = run_captured([&] { read_to_check(path); });
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "error while reading " + path + ": truncated gzip data, exit\n");
  // A NUL byte before the damage is told first, even in the last record
  // before it.
  std::string last = ">last\nAC\0GT"s;
  for (unsigned i = 0, x = 1; i < 400000; i++, x = x * 1103515245 + 12345) last += "ACGT"[x >> 30];
  const std::string nul_path = write_test_file("nul_then_cut.fa.gz", records + last + "\n", true);
  const std::string nul_gz = text_of_file(nul_path);
  write_text_file(nul_path, nul_gz.substr(0, nul_gz.size() * 8 / 10));
  EXPECT_EQ(run_captured([&] { read_to_check(nul_path); }).err,
            "error while reading " + nul_path + ": NUL byte in a line, exit\n");
  const step_output nul = run_captured([&] { read_to_check(write_test_file("nul_check.fa", ">a\nAC\n>b\nG\0G\n"s)); });
  EXPECT_EQ(nul.status, 1);
  EXPECT_NE(nul.err.find("nul_check.fa: NUL byte in a line, exit\n"), std::string::npos);
}

// The file is read once, but a file that cannot be read again is refused:
// shard and merge runs read it apart to identify it.
TEST(FileToCheck, PipeIsRefused) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    const std::string text = ">a\nACGT\n";
    EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
  });
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  const step_output r = run_captured([&] { read_to_check(path); });
  writer.join();
  close(ends[0]);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error while reading " + path + ": cannot rewind, exit\n");
}

TEST(FormatComment, DropsOneHeaderMarkAndTheLineFeed) {
  struct {
    const char *header, *comment;
  } cases[] = {{">a\n", "a"}, {">>x\r\n", ">x\r"}, {"@q\n", "@q"}, {"a", "a"}, {"", ""}, {">", ""}};
  for (const auto &c : cases) {
    char *comment = format_comment(c.header, strlen(c.header));
    EXPECT_STREQ(comment, c.comment);
    free(comment);
  }
}

}  // namespace
