// The read files of the checker through the core reader and parse_read_block:
// FASTA and FASTQ reads, quality lines, the ends of records, damage.
#include "read_batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checker_test_files.h"
#include "fatal.h"
#include "read_file_names.h"
#include "test_output.h"

namespace {

// Every read of a read file, through the reader its name selects.
struct read_file {
  std::vector<int> lengths;
  std::vector<std::string> reads;
  std::vector<std::string> qualities;
};

read_file read_all(const std::string &path, bool quality) {
  fastx_block_reader reader(path.c_str(), fastx_rule::per_file, 1 << 16);
  EXPECT_TRUE(reader.open(false));
  fastx_block_parser parser(fastx_rule::per_file);
  record_block block;
  read_batch batch;
  read_file result;
  while (reader.next(block)) {
    parse_read_block(block, path.c_str(), quality, 0, parser, batch);
    for (const batch_read &r : batch.reads) {
      result.lengths.push_back(r.length);
      result.reads.push_back(batch.letters(r, false));
      if (quality && block.format == fastx_format::fastq) result.qualities.push_back(std::string(batch.quality_of(r, false), static_cast<size_t>(r.length)));
    }
    if (batch.failed) fatal(batch.failure.status, "%s", batch.failure.message.c_str());
    if (block.file_end) break;
  }
  result.lengths.push_back(-1);
  return result;
}

TEST(ReadFile, FastaReadsJoinLinesAndAreUpperCased) {
  // Header lines right after a header line are more of it: >r2 and >r2b are one read.
  read_file r = read_all(write_test_file("reads.fa", ">r1\nAC\ngt\n>r2\n>r2b\nTTn\n>r3\nA\r\nC\r\n>r4\n"), false);
  EXPECT_EQ(r.lengths, (std::vector<int>{4, 3, 2, 0, -1}));
  EXPECT_EQ(r.reads, (std::vector<std::string>{"ACGT", "TTN", "AC", ""}));
  EXPECT_EQ(read_all(write_test_file("no_lf.fa", ">r\nAC\nGT"), false).reads, std::vector<std::string>{"ACGT"});
  EXPECT_EQ(read_all(write_test_file("empty_reads.fa", ""), false).lengths, std::vector<int>{-1});
}

TEST(ReadFile, FastqReadsKeepTheirQualityLine) {
  read_file r = read_all(write_test_file("reads.fq", "@r1\nacgt\n+\n@BCD\n@r2\nGG\n+r2\nII"), true);
  EXPECT_EQ(r.lengths, (std::vector<int>{4, 2, -1}));
  EXPECT_EQ(r.reads, (std::vector<std::string>{"ACGT", "GG"}));
  EXPECT_EQ(r.qualities, (std::vector<std::string>{"@BCD", "II"}));
  EXPECT_EQ(read_all(write_test_file("empty_reads.fq", ""), true).lengths, std::vector<int>{-1});
}

TEST(ReadFile, BlankLinesAfterTheLastFastqRecordAreTheEnd) {
  for (const char *tail : {"\n", "\r\n\r\n", "\n\n\n"}) {
    read_file r = read_all(write_test_file("blank_tail.fq", std::string("@r1\nAC\n+\nII\n") + tail), true);
    EXPECT_EQ(r.lengths, (std::vector<int>{2, -1})) << tail;
  }
}

TEST(ReadFileDeathTest, CutShortFastqRecordIsNotTheEnd) {
  for (const char *text : {"@r1\nAC\n+\nII\n@r2\nAC\n", "@r1\nAC\n+\n", "@r1\n"})
    EXPECT_EXIT(read_all(write_test_file("cut_short.fq", text), true), testing::ExitedWithCode(1),
                "^error while reading .*cut_short.fq: last record cut short, exit\n$")
        << text;
  EXPECT_EXIT(read_all(write_test_file("cut_short.fq", "@r1\nAC\n@r2\nAC\n+\nII\n"), true),
              testing::ExitedWithCode(1), "^error while reading .*cut_short.fq: record 1 cut short, exit\n$");
}

TEST(ReadFileDeathTest, QualityLinesThatDoNotAddUpToTheirRead) {
  // A short quality line takes the lines after it until the read's length
  // is reached: the record is not what it says.
  for (const char *text : {"@r1\nACGT\n+\nII\n@r2\nACGT\n+\nIIII\n", "@r1\nACGT\n+\nII"})
    EXPECT_EXIT(read_all(write_test_file("short.fq", text), true), testing::ExitedWithCode(1),
                "^read 1 of .*short.fq has a quality line shorter than its sequence, exit\n$")
        << text;
  read_file r = read_all(write_test_file("wrapped.fq", "@r1\nAC\nGT\n+\nII\nJJ\n@r2\nA\n+\nIXX\n"), true);
  EXPECT_EQ(r.reads, (std::vector<std::string>{"ACGT", "A"}));
  EXPECT_EQ(r.qualities, (std::vector<std::string>{"IIJJ", "I"}));
}

TEST(ReadFile, LongReadsAreReadWhole) {
  std::string read(50000, 'G'), qual(50000, 'I');
  read_file fq = read_all(write_test_file("long.fq", "@r\n" + read + "\n+\n" + qual + "\n"), true);
  ASSERT_EQ(fq.lengths, (std::vector<int>{50000, -1}));
  EXPECT_TRUE(fq.reads[0] == read);
  EXPECT_TRUE(fq.qualities[0] == qual);
  read_file fa = read_all(write_test_file("long.fa", ">r\n" + read + "\n" + read + "\n"), false);
  ASSERT_EQ(fa.lengths, (std::vector<int>{100000, -1}));
}

// A gzip file of many reads, truncated or with its check value damaged.
std::string damaged_gzip(const std::string &name, bool truncate) {
  std::string reads;
  for (int i = 0; i < 20000; i++) reads += ">r" + std::to_string(i) + "\nACGTTGCA" + std::to_string(i * 7919) + "\n";
  std::string path = write_test_file(name, reads, true);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string gz = bytes.str();
  if (truncate)
    gz.resize(gz.size() / 2);
  else
    gz[gz.size() - 8] ^= 0x55;  // the CRC of the trailer
  return write_test_file(name, gz);
}

TEST(DamagedGzipDeathTest, DamageIsNeverTakenForTheEnd) {
  std::string truncated = damaged_gzip("truncated.fa.gz", true);
  std::string bad_crc = damaged_gzip("bad_crc.fa.gz", false);
  EXPECT_EXIT(read_all(truncated, false), testing::ExitedWithCode(1),
              "^error while reading .*truncated.fa.gz: truncated gzip data, exit\n$");
  EXPECT_EXIT(read_all(bad_crc, true), testing::ExitedWithCode(1),
              "^error while reading .*bad_crc.fa.gz: gzip data does not match its check value, exit\n$");
}

TEST(NulByteDeathTest, NulInsideALineIsDamagedInput) {
  using namespace std::string_literals;
  const std::string message = "^error while reading .*nul.*: NUL byte in a line, exit\n$";
  EXPECT_EXIT(read_all(write_test_file("nul_read.fa", ">r\nAC\0GT\n"s), false), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(read_all(write_test_file("nul_quality.fq", "@r\nACGT\n+\nII\0I\n"s), true), testing::ExitedWithCode(1),
              message);
  EXPECT_EXIT(read_all(write_test_file("nul_last_line.fa.gz", ">r\nACGT\nAC\0"s, true), false),
              testing::ExitedWithCode(1), message);
}

TEST(ReadFile, NameDecidesFastq) {
  for (const char *name : {"a.fq", "reads.fq.gz", "b.txt.gz", "x.fastq", "/tmp/run.Xfq9/reads.fa"})
    EXPECT_TRUE(fastq_file_name(name)) << name;
  for (const char *name : {"b.fasta", "reads.fa.gz", "r.fna", "FQ.FA"}) EXPECT_FALSE(fastq_file_name(name)) << name;
}

// The whole path decides, so a test folder whose random name held "fq" had
// every FASTA read file of a test read as FASTQ (half the records, rarely).
// About one random name in 800 holds a mark: enough folders to meet some.
TEST(ReadFile, TestFoldersNeverMarkFastq) {
  for (int i = 0; i < 4000; i++) {
    const std::string folder = make_test_folder();
    EXPECT_FALSE(fastq_file_name(folder.c_str())) << folder;
    rmdir(folder.c_str());
  }
}

}  // namespace
