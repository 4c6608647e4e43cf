/*
 * Tests the two ways sequences are read: the file to check, whose records are counted and then
 * read one by one, and read files, which are cut into blocks and parsed into batches. The helpers
 * file_to_check and read_all run each path from opening to the last record and copy the results
 * into plain vectors. The tests then vary format, line ends, compression and damage. Input that is
 * refused must end the run with status 1 and an exact message, which the death tests match from
 * start to end.
 */
#include "sequence_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checker_test_files.h"
#include "fatal.h"
#include "read_batch.h"
#include "read_file_names.h"
#include "test_output.h"

namespace {

struct record {
  int length;
  std::string sequence;
  std::string comment;
};

// Opens the file to check as the checker does, counts its records and reads
// that many.
struct file_to_check {
  explicit file_to_check(const std::string &path) : name(path), handle(open_input(path.c_str())) {}
  ~file_to_check() { close_input(handle); }
  // Goes through the file, yet a read() that follows on the same handle gets the first record: the
  // tests rely on the counter leaving the handle at the start.
  int count() {
    text_buffer line = allocate_text_buffer(line_buffer_size, "line");
    int n = number_of_sequences_in_file(handle, name.c_str(), line);
    free_text_buffer(line);
    return n;
  }
  // The three buffers serve all n records, so each text is copied into a std::string before the
  // next call overwrites it. Asking for more records than the file has is allowed here and is used
  // to test the reader's refusal.
  std::vector<record> read(int n, bool central_position_mode) {
    text_buffer sequence = allocate_text_buffer(sequence_buffer_size, "temp_fragment");
    text_buffer comment = allocate_text_buffer(comment_buffer_size, "temp_fragment2");
    text_buffer line = allocate_text_buffer(line_buffer_size, "line");
    std::vector<record> records;
    for (int i = 0; i < n; i++) {
      int length = get_next_sequence_and_comments_for_starters(handle, name.c_str(), sequence, comment,
                                                               central_position_mode, line);
      // format_comment returns a heap string that the caller has to free.
      char *formatted = format_comment(comment.text);
      records.push_back({length, sequence.text, formatted});
      free(formatted);
    }
    free_text_buffer(sequence);
    free_text_buffer(comment);
    free_text_buffer(line);
    return records;
  }
  std::string name;
  input_file *handle;
};

// Every read of a read file, through the reader its name selects.
struct read_file {
  // One length per read, then a final -1 that read_all adds after the last block. The other two
  // vectors have no such end mark, and qualities stays empty unless the caller asks for them and
  // the block is FASTQ.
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
    // The failure is looked at before the end of the file, since the last block can be the one
    // that fails. With the two lines swapped, a record cut short at the end would pass for a
    // normal end.
    if (batch.failed) fatal(batch.failure.status, "%s", batch.failure.message.c_str());
    if (block.file_end) break;
  }
  result.lengths.push_back(-1);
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
      SCOPED_TRACE(c.name + (central ? " central" : ""));
      file_to_check f(write_test_file(c.name, c.text, c.gzip));
      ASSERT_EQ(f.count(), 2);
      std::vector<record> records = f.read(2, central);
      EXPECT_EQ(records[0].length, 8);
      // Only the central position mode keeps the case of the letters; otherwise they are turned to
      // upper case.
      EXPECT_EQ(records[0].sequence, central ? "ACGTacgt" : "ACGTACGT");
      // Of the two headers in a row the first one gives the comment. With CRLF line ends its
      // carriage return stays in the comment, but none enters the sequence, whose length is still
      // 8.
      EXPECT_EQ(records[0].comment, c.comment_a);
      EXPECT_EQ(records[1].length, 2);
      EXPECT_EQ(records[1].sequence, "GG");
      EXPECT_EQ(records[1].comment, c.comment_a == "a" ? "b" : "b\r");
    }
  }
}

TEST(FileToCheck, FastqCountsOnlyRecordStartLines) {
  // The first quality line begins with '@': only lines 1, 5, 9, ... count.
  file_to_check f(write_test_file("check.fq", "@q1\nacgt\n+\n@III\n@q2\nGG\n+\nII\n"));
  ASSERT_EQ(f.count(), 2);
  std::vector<record> records = f.read(2, false);
  EXPECT_EQ(records[0].sequence, "ACGT");
  EXPECT_EQ(records[0].comment, "@q1");
  EXPECT_EQ(records[1].sequence, "GG");
  EXPECT_EQ(records[1].comment, "@q2");
}

// An empty file holds no sequence; a file of another format ends the run.
TEST(FileToCheck, CountIsZeroForEmptyFilesAndUnknownFilesAreRefused) {
  EXPECT_EQ(file_to_check(write_test_file("empty.fa", "")).count(), 0);
  const step_output r = run_captured([] { file_to_check(write_test_file("plain.txt", "ACGT\n>a\nAC\n")).count(); });
  EXPECT_EQ(r.status, 1);
  // The message quotes the offending line together with its line feed, which is why the text
  // breaks before the comma.
  EXPECT_EQ(r.err, "Error, read file starts with line ACGT\n, witch is not fastq nor fasta format\n");
}

TEST(FileToCheck, EndsOfRecordsReadLikeTheEndOfTheFile) {
  // A header with nothing after it, and a FASTQ record without separator.
  file_to_check fasta(write_test_file("header_at_end.fa", ">a\nAC\n>b\n"));
  ASSERT_EQ(fasta.count(), 2);
  std::vector<record> records = fasta.read(2, false);
  EXPECT_EQ(records[0].length, 2);
  // A header without sequence still counts as a record and reads as length 0.
  EXPECT_EQ(records[1].length, 0);
  file_to_check fastq(write_test_file("cut.fq", "@a\nAC\n+\nII\n@b\nGG\n"));
  ASSERT_EQ(fastq.count(), 2);
  // The second record has its letters GG but no separator line, and it also reads as length 0.
  EXPECT_EQ(fastq.read(2, false)[1].length, 0);
}

TEST(FileToCheckDeathTest, RecordOfNoKnownFormatEndsTheRun) {
  // The file holds one record and two are asked for. The second call finds nothing more to read,
  // so the line quoted in the message is empty.
  file_to_check f(write_test_file("mixed.fa", ">a\nAC\n"));
  f.count();
  EXPECT_EXIT(f.read(2, false), testing::ExitedWithCode(1),
              "^could not determine if the file is fasta or fastq in line , exit\n$");
}

TEST(FileToCheck, RecordsLongerThanTheBuffersAreReadWhole) {
  std::string header(200000, 'h');
  std::string sequence(3000000, 'a');
  // A c at every seventh place lets the comparison notice letters that have shifted, which a run
  // of a single letter would hide.
  for (size_t i = 0; i < sequence.size(); i += 7) sequence[i] = 'c';
  std::string wrapped;  // the same sequence over lines of 1,500,000 letters
  for (size_t i = 0; i < sequence.size(); i += 1500000) wrapped += sequence.substr(i, 1500000) + "\n";
  for (bool gzip : {false, true}) {
    file_to_check f(write_test_file(gzip ? "long.fa.gz" : "long.fa",
                                    ">" + header + "\n" + sequence + "\n>" + header + "\n" + wrapped, gzip));
    ASSERT_EQ(f.count(), 2);
    // Central position mode is on because the expected sequence is in lower case.
    std::vector<record> records = f.read(2, true);
    for (const record &r : records) {
      EXPECT_EQ(r.length, 3000000);
      // Comparing inside EXPECT_TRUE keeps a failure from printing millions of letters.
      EXPECT_TRUE(r.sequence == sequence);
      EXPECT_TRUE(r.comment == header);
    }
  }
}

TEST(ReadFile, FastaReadsJoinLinesAndAreUpperCased) {
  // Header lines right after a header line are more of it: >r2 and >r2b are one read.
  read_file r = read_all(write_test_file("reads.fa", ">r1\nAC\ngt\n>r2\n>r2b\nTTn\n>r3\nA\r\nC\r\n>r4\n"), false);
  // Read r3 has length 2 because the carriage returns are not counted, and r4, a header at the end
  // of the file, is a read of length 0.
  EXPECT_EQ(r.lengths, (std::vector<int>{4, 3, 2, 0, -1}));
  EXPECT_EQ(r.reads, (std::vector<std::string>{"ACGT", "TTN", "AC", ""}));
  EXPECT_EQ(read_all(write_test_file("no_lf.fa", ">r\nAC\nGT"), false).reads, std::vector<std::string>{"ACGT"});
  EXPECT_EQ(read_all(write_test_file("empty_reads.fa", ""), false).lengths, std::vector<int>{-1});
}

TEST(ReadFile, FastqReadsKeepTheirQualityLine) {
  // The first quality line begins with '@' and must not be taken for a header. The last line has
  // no line feed and still counts.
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
  // The file ends after the sequence, after the separator and after the header in turn; the
  // message is the same for all three.
  for (const char *text : {"@r1\nAC\n+\nII\n@r2\nAC\n", "@r1\nAC\n+\n", "@r1\n"})
    EXPECT_EXIT(read_all(write_test_file("cut_short.fq", text), true), testing::ExitedWithCode(1),
                "^error while reading .*cut_short.fq: last record cut short, exit\n$")
        << text;
  // Here the cut record is followed by another one, so the message gives its number instead of
  // calling it the last.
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
  // Sequence and quality may both be wrapped: II and JJ join to cover the four letters ACGT. A
  // quality line longer than its read, IXX for A, is no error.
  read_file r = read_all(write_test_file("wrapped.fq", "@r1\nAC\nGT\n+\nII\nJJ\n@r2\nA\n+\nIXX\n"), true);
  EXPECT_EQ(r.reads, (std::vector<std::string>{"ACGT", "A"}));
  EXPECT_EQ(r.qualities, (std::vector<std::string>{"IIJJ", "I"}));
}

TEST(ReadFile, LongReadsAreReadWhole) {
  std::string read(50000, 'G'), qual(50000, 'I');
  read_file fq = read_all(write_test_file("long.fq", "@r\n" + read + "\n+\n" + qual + "\n"), true);
  // ASSERT stops the test before reads[0] is used on an empty vector.
  ASSERT_EQ(fq.lengths, (std::vector<int>{50000, -1}));
  EXPECT_TRUE(fq.reads[0] == read);
  EXPECT_TRUE(fq.qualities[0] == qual);
  read_file fa = read_all(write_test_file("long.fa", ">r\n" + read + "\n" + read + "\n"), false);
  ASSERT_EQ(fa.lengths, (std::vector<int>{100000, -1}));
}

// A gzip file of many reads, truncated or with its check value damaged.
std::string damaged_gzip(const std::string &name, bool truncate) {
  std::string reads;
  // The number in each read keeps the text from being one repeated line.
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
  // The bytes are written as they are, without asking for compression again, over the intact file
  // of the same name.
  return write_test_file(name, gz);
}

TEST(DamagedGzipDeathTest, DamageIsNeverTakenForTheEnd) {
  std::string truncated = damaged_gzip("truncated.fa.gz", true);
  std::string bad_crc = damaged_gzip("bad_crc.fa.gz", false);
  EXPECT_EXIT(read_all(truncated, false), testing::ExitedWithCode(1),
              "^error while reading .*truncated.fa.gz: truncated gzip data, exit\n$");
  EXPECT_EXIT(read_all(bad_crc, true), testing::ExitedWithCode(1),
              "^error while reading .*bad_crc.fa.gz: gzip data does not match its check value, exit\n$");
  // Counting the file to check meets the same damage and must report it in the same words, not
  // return a smaller count.
  EXPECT_EXIT(file_to_check(truncated).count(), testing::ExitedWithCode(1),
              "^error while reading .*truncated.fa.gz: truncated gzip data, exit\n$");
}

TEST(NulByteDeathTest, NulInsideALineIsDamagedInput) {
  using namespace std::string_literals;
  const std::string message = "^error while reading .*nul.*: NUL byte in a line, exit\n$";
  // The s suffix makes a std::string that knows its length; a plain literal would end at the NUL
  // and the test file would lose the rest of its text.
  EXPECT_EXIT(read_all(write_test_file("nul_read.fa", ">r\nAC\0GT\n"s), false), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(read_all(write_test_file("nul_quality.fq", "@r\nACGT\n+\nII\0I\n"s), true), testing::ExitedWithCode(1),
              message);
  // The NUL is the last byte of a line without line feed, so the check has to cover an unfinished
  // last line too.
  EXPECT_EXIT(read_all(write_test_file("nul_last_line.fa.gz", ">r\nACGT\nAC\0"s, true), false),
              testing::ExitedWithCode(1), message);
  EXPECT_EXIT(file_to_check(write_test_file("nul_check.fa", ">a\nAC\n>b\nG\0G\n"s)).count(), testing::ExitedWithCode(1),
              message);
}

TEST(NulByte, FileToCheckOfAnotherFormatGetsTheCountersMessage) {
  using namespace std::string_literals;
  const step_output r =
      run_captured([] { file_to_check(write_test_file("binary.bin", "BAM\1\0\0>x\n"s)).count(); });
  EXPECT_EQ(r.status, 1);
  // The unknown format is reported rather than the NUL byte, and the quoted line ends where the
  // first NUL stands.
  EXPECT_EQ(r.err, "Error, read file starts with line BAM\1, witch is not fastq nor fasta format\n");
}

TEST(ReadFile, NameDecidesFastq) {
  // The last name ends in .fa but has fq in its folder, which is enough. In the list below, FQ.FA
  // shows that capital letters do not count.
  for (const char *name : {"a.fq", "reads.fq.gz", "b.txt.gz", "x.fastq", "/tmp/run.Xfq9/reads.fa"})
    EXPECT_TRUE(fastq_file_name(name)) << name;
  for (const char *name : {"b.fasta", "reads.fa.gz", "r.fna", "FQ.FA"}) EXPECT_FALSE(fastq_file_name(name)) << name;
}

// The whole path decides, so a test folder whose random name held "fq" had
// every FASTA read file of a test read as FASTQ (half the records, rarely).
// About one random name in 800 holds a mark: enough folders to meet some.
TEST(ReadFile, TestFoldersNeverMarkFastq) {
  // At about one in 800, 4000 folders would meet some five names with a mark if make_test_folder
  // did not avoid them.
  for (int i = 0; i < 4000; i++) {
    const std::string folder = make_test_folder();
    EXPECT_FALSE(fastq_file_name(folder.c_str())) << folder;
    rmdir(folder.c_str());
  }
}

TEST(FormatComment, DropsOneHeaderMarkAndTheLineFeed) {
  struct {
    const char *header, *comment;
  } cases[] = {{">a\n", "a"}, {">>x\r\n", ">x\r"}, {"@q\n", "@q"}, {"a", "a"}, {"", ""}};
  for (const auto &c : cases) {
    char *comment = format_comment(c.header);
    EXPECT_STREQ(comment, c.comment);
    free(comment);
  }
}

}  // namespace
