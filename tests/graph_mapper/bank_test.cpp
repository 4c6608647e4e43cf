/*
 * Runs Bank on files written to a scratch folder and compares its records, messages and exit codes
 * with literal expectations. The fixture writes plain or gzip files and removes them afterwards.
 * read_file() builds a Bank for one path, and read_all() opens a stream, drains it record by
 * record and closes it. The death tests expect exit code 1 for damaged, missing or oversized
 * input.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Bank.h"
#include "test_output.h"

namespace {

// A scratch folder holding the files of one test.
class BankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bank_test_XXXXXX";
    // mkdtemp() replaces the X's inside tmpl, so dir_ has to be copied from it afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir() removes only empty folders, so files go first, then the nested folders from the
    // deepest up, then the scratch folder. A path written twice is listed twice, and its second
    // unlink() simply fails.
    for (const auto &p : created_) unlink(p.c_str());
    for (const auto &p : folders_) rmdir(p.c_str());
    rmdir(dir_.c_str());
  }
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
  std::vector<std::string> folders_;
};

using Record = std::pair<std::string, std::string>;  // name, sequence

std::vector<Record> read_all(Bank &bank, int file) {
  std::vector<Record> records;
  bank.open_stream(file);
  char *seq, *name;
  int len, name_len;
  while (bank.get_next_seq_from_file(&seq, &name, &len, &name_len, file)) {
    // The sequence must be zero-terminated exactly at len, so that it also works as a C string.
    EXPECT_EQ(static_cast<int>(strlen(seq)), len);
    records.emplace_back(std::string(name, name_len), std::string(seq, len));
  }
  bank.close_stream(file);
  return records;
}

std::vector<Record> read_file(const std::string &path) {
  std::vector<char *> names{const_cast<char *>(path.c_str())};
  Bank bank(names.data(), 1);
  return read_all(bank, 0);
}

TEST_F(BankTest, RecordsOfBothFormats) {
  // Quality is measured, not recognised by its first byte: after the 3 letters ACG, the 3 bytes
  // "@II" complete the record and the next '@' is a header. By the same count "+x" in FASTA
  // consumes "AC" and "GT" for the 4 letters of ACGT. A header with a name but no sequence is a
  // record; a header character as the last byte is not.
  const struct {
    const char *what;
    std::string content;
    std::vector<Record> expected;
  } cases[] = {
      {"multi-line FASTA with empty lines", ">r1 comment\nACGT\n\nTTGG\n>r2\nCC\n", {{"r1", "ACGTTTGG"}, {"r2", "CC"}}},
      {"CR LF line ends", ">r1\r\nACGT\r\nGG\r\n>r2\r\nTT\r\n", {{"r1", "ACGTGG"}, {"r2", "TT"}}},
      {"name ends at a tab; empty name", "@r2\tx\nAC\n+\nII\n>\nGG\n", {{"r2", "AC"}, {"", "GG"}}},
      {"quality lines starting with @ and >", "@a\nACG\n+a\n@II\n@b\nTT\n+\n>I\n", {{"a", "ACG"}, {"b", "TT"}}},
      {"multi-line quality", "@a\nACGT\n+\nII\nII\n@b\nG\n+\nI\n", {{"a", "ACGT"}, {"b", "G"}}},
      {"FASTQ record ending after its + line", "@a\nACGT\n+\n", {{"a", "ACGT"}}},
      {"+ line inside FASTA eats following lines as quality", ">a\nACGT\n+x\nAC\nGT\n>b\nTT\n", {{"a", "ACGT"}, {"b", "TT"}}},
      {"last line without a line feed", ">a\nACGT\n>b\nGGA", {{"a", "ACGT"}, {"b", "GGA"}}},
      {"header as last line without a line feed", ">a\nAC\n>r1", {{"a", "AC"}, {"r1", ""}}},
      {"header character as the very last byte", ">a\nAC\n>", {{"a", "AC"}}},
      {"letters delivered unchanged", ">a\nacgtNx>@\n", {{"a", "acgtNx>@"}}},
      {"bytes before the first header skipped", "junk>a\nAC\n", {{"a", "AC"}}},
      {"empty file", "", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The first byte decides the list form, so junk-led data is read as the second file.
    const std::string first = write("first.fa", ">x\nA\n");
    const std::string path = write("case.fa", c.content);
    std::vector<char *> names{const_cast<char *>(first.c_str()), const_cast<char *>(path.c_str())};
    Bank bank(names.data(), 2);
    EXPECT_EQ(read_all(bank, 1), c.expected);
  }
}

TEST_F(BankTest, GzipAndPlainGiveTheSameRecords) {
  std::string content;
  // Sequences run from 50 to 119 letters and the whole text has 276090 bytes, so it spans many
  // chunks that end at varying places within records.
  for (int i = 0; i < 3000; i++) content += ">r" + std::to_string(i) + "\n" + std::string(50 + i % 70, "ACGT"[i % 4]) + "\n";
  const auto plain = read_file(write("r.fa", content));
  const auto packed = read_file(write_gz("r.fa.gz", content));
  ASSERT_EQ(plain.size(), 3000u);
  EXPECT_EQ(plain, packed);
}

TEST_F(BankTest, LongRecordsAreReadWhole) {
  const std::string seq(100000, 'C');
  // The name is longer than two 16384-byte chunks and the sequence longer than six, so each is
  // pieced together from several. The " c" belongs to the header remainder and stays out of the
  // name.
  const std::string name(40000, 'n');
  EXPECT_EQ(read_file(write("long.fa", ">" + name + " c\n" + seq + "\n>b\nA\n")),
            (std::vector<Record>{{name, seq}, {"b", "A"}}));
}

// The end of the file must not depend on where the chunks end.
TEST_F(BankTest, EndOfFileAtChunkBoundary) {
  for (int total : {Bank::kChunkSize, 2 * Bank::kChunkSize}) {
    SCOPED_TRACE(total);
    const std::string head = ">a\n";
    // 3 header bytes, total - 5 letters and the 2 bytes "\n>" make exactly total bytes, so the
    // final '>' is the last byte of a full chunk and must give no record.
    const std::string seq(total - head.size() - 2, 'G');
    EXPECT_EQ(read_file(write("boundary.fa", head + seq + "\n>")), (std::vector<Record>{{"a", seq}}));
    // Here the line feed is the last byte of the chunk: 3 + (total - 4) + 1 = total.
    const std::string seq2(total - head.size() - 1, 'T');
    EXPECT_EQ(read_file(write("boundary2.fa", head + seq2 + "\n")), (std::vector<Record>{{"a", seq2}}));
  }
}

TEST_F(BankTest, ListFileNamesTheReadSets) {
  const std::string a = write("a.fa", ">a\nAC\n");
  const std::string b = write_gz("b.fq.gz", "@b\nGG\n+\nII\n");
  // A path of more than 1023 characters, through nested folders.
  std::string long_name;
  for (int i = 0; i < 6; i++) {
    // Six parts of 201 characters add 1206 to the path. A single name of that length would exceed
    // the usual 255-byte limit of file systems.
    long_name += std::string(200, 'd' + i) + "/";
    ASSERT_EQ(mkdir((dir_ + "/" + long_name).c_str(), 0700), 0);
    folders_.insert(folders_.begin(), dir_ + "/" + long_name);
  }
  const std::string c = write(long_name + "c.fa", ">c\nT\n");
  // The three lines end in "\r\n", "\n" and nothing, and no line end may stay in a path. The first
  // byte '/' selects the list form, after which the second argument is not used.
  const std::string list = write("list.txt", a + "\r\n" + b + "\n" + c);
  std::vector<char *> names{const_cast<char *>(list.c_str()), const_cast<char *>("ignored.fa")};
  captured_output said(stdout);
  Bank bank(names.data(), 2);
  const std::string out = said.take();
  EXPECT_EQ(out, "File " + list + " starts with character \"/\", hence is interpreted as a list of file names\n" +
                     "Reading 3 read files\n");
  ASSERT_EQ(bank.nb_files, 3);
  EXPECT_EQ(std::string(bank.files[2].path), c);
  EXPECT_EQ(read_all(bank, 0), (std::vector<Record>{{"a", "AC"}}));
  EXPECT_EQ(read_all(bank, 1), (std::vector<Record>{{"b", "GG"}}));
  EXPECT_EQ(read_all(bank, 2), (std::vector<Record>{{"c", "T"}}));
}

// A list ending with a line feed exactly at the end of a chunk has no
// empty name after its last line.
TEST_F(BankTest, ListFileEndingAtChunkBoundary) {
  const std::string a = write("a.fa", ">a\nAC\n");
  const size_t end = a.rfind('/');
  // Repeated slashes keep naming a.fa; five lines of about 3277 bytes fill
  // exactly one chunk.
  std::string lines;
  for (int i = 0; i < 5; i++) {
    // With a 16384-byte chunk the first four lines take 3276 bytes each, 13104 together, and the
    // last takes the remaining 3280. The slash count below leaves room for the path and the line
    // feed.
    const size_t line = i < 4 ? Bank::kChunkSize / 5 : Bank::kChunkSize - lines.size();
    lines += a.substr(0, end) + std::string(line - a.size() - 1, '/') + a.substr(end) + "\n";
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(Bank::kChunkSize));
  const std::string list = write("list.txt", lines);
  std::vector<char *> names{const_cast<char *>(list.c_str())};
  captured_output said(stdout);
  Bank bank(names.data(), 1);
  const std::string out = said.take();
  EXPECT_NE(out.find("Reading 5 read files\n"), std::string::npos) << out;
  ASSERT_EQ(bank.nb_files, 5);
  EXPECT_EQ(read_all(bank, 4), (std::vector<Record>{{"a", "AC"}}));
}

TEST_F(BankTest, ListFileStopsAtTwoThousandNames) {
  const std::string a = write("a.fa", ">a\nAC\n");
  std::string lines;
  for (int i = 0; i < 2001; i++) lines += a + "\n";
  const std::string list = write("list.txt", lines);
  std::vector<char *> names{const_cast<char *>(list.c_str())};
  captured_output said(stdout);
  Bank bank(names.data(), 1);
  const std::string out = said.take();
  EXPECT_NE(out.find("Reading 2000 read files\nWarning! using max number of read files (2000)\n"), std::string::npos);
  EXPECT_EQ(bank.nb_files, 2000);
}

TEST_F(BankTest, RewindStartsEveryFileAgain) {
  const std::string a = write("a.fa", ">a\nAC\n>b\nGT\n");
  std::vector<char *> names{const_cast<char *>(a.c_str())};
  Bank bank(names.data(), 1);
  char *seq;
  int len;
  ASSERT_TRUE(bank.get_next_seq_from_file(&seq, &len, 0));
  EXPECT_STREQ(seq, "AC");
  // Rewinding after the first of two records must bring back "AC" and not carry on with "GT".
  bank.rewind_all();
  ASSERT_TRUE(bank.get_next_seq_from_file(&seq, &len, 0));
  EXPECT_STREQ(seq, "AC");
  ASSERT_TRUE(bank.get_next_seq_from_file(&seq, &len, 0));
  EXPECT_STREQ(seq, "GT");
  EXPECT_FALSE(bank.get_next_seq_from_file(&seq, &len, 0));
  EXPECT_FALSE(bank.get_next_seq_from_file(&seq, &len, 0));
}

TEST_F(BankTest, BuffersAreReusedAcrossRecords) {
  std::string content;
  for (int i = 0; i < 1000; i++) content += ">r\n" + std::string(100, 'A') + "\n";
  const std::string a = write("a.fa", content);
  std::vector<char *> names{const_cast<char *>(a.c_str())};
  Bank bank(names.data(), 1);
  char *seq;
  int len;
  ASSERT_TRUE(bank.get_next_seq_from_file(&seq, &len, 0));
  // Records of equal length come back at the same address, so a caller that keeps a sequence must
  // copy it before the next call.
  const char *first = seq;
  while (bank.get_next_seq_from_file(&seq, &len, 0)) EXPECT_EQ(seq, first);
}

using BankDeathTest = BankTest;

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test program,
// and the pattern is matched against what the child wrote to stderr.
TEST_F(BankDeathTest, DamagedGzipIsAnErrorNotTheEnd) {
  std::string content;
  for (int i = 0; i < 4000; i++) content += ">r" + std::to_string(i) + "\n" + std::string(80, "ACGT"[(i * 7) % 4]) + "\n";
  const std::string whole = write_gz("whole.fa.gz", content);
  FILE *f = fopen(whole.c_str(), "rb");
  std::string bytes;
  for (int c; (c = fgetc(f)) != EOF;) bytes += static_cast<char>(c);
  fclose(f);
  const std::string truncated = write("trunc.fa.gz", bytes.substr(0, bytes.size() / 2));
  std::string bad_crc = bytes;
  // A gzip file ends with a 4-byte CRC-32 and a 4-byte length, so size - 6 lies in the CRC. The
  // XOR surely changes that byte while the compressed data stays intact.
  bad_crc[bad_crc.size() - 6] ^= 0x55;
  const std::string crc = write("crc.fa.gz", bad_crc);
  EXPECT_EXIT(read_file(truncated), testing::ExitedWithCode(1),
              "^error reading file " + truncated + ": truncated gzip data\n$");
  EXPECT_EXIT(read_file(crc), testing::ExitedWithCode(1),
              "^error reading file " + crc + ": gzip data does not match its check value\n$");
}

TEST_F(BankDeathTest, UnopenableFiles) {
  const std::string missing = dir_ + "/missing.fa";
  std::vector<char *> names{const_cast<char *>(missing.c_str())};
  EXPECT_EXIT(Bank(names.data(), 1), testing::ExitedWithCode(1), "");
  const std::string a = write("a.fa", ">a\nAC\n");
  std::vector<char *> two{const_cast<char *>(a.c_str()), const_cast<char *>(missing.c_str())};
  // Construction succeeds although the second file is missing; the exit comes only when that
  // file's stream is opened.
  Bank bank(two.data(), 2);
  EXPECT_EXIT(bank.open_stream(1), testing::ExitedWithCode(1), "");
}

// A text that would outgrow 1 GiB ends the run before any allocation, with
// the file named.
TEST(BankTextDeathTest, TextsStopAtOneGiB) {
  variable_string_t text;
  text_reserve(&text, 1000, "r.fa");
  EXPECT_EQ(text.capacity, 1024);
  // 1 << 30 is exactly 1 GiB, so a request of that size is already refused. The exit happens in
  // the child process, and the buffer from the first call is still freed below.
  EXPECT_EXIT(text_reserve(&text, 1 << 30, "r.fa"), testing::ExitedWithCode(1),
              "^r.fa: a record or line of more than 1 GiB cannot be held\n$");
  free(text.chars);
}

}  // namespace
