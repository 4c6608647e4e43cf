// The FASTA/FASTQ reader against a plain line-by-line reading of the same
// rules, on random texts of both formats cut into blocks of 1 byte to 1 MB,
// plain and gzip; and its edge cases by table.
#include "fastx_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gzip_text.h"
#include "test_output.h"

namespace {

// Keeps its own copies of the letters, so records from different blocks can be collected and
// compared. separator tells a + line without quality from no + line at all.
struct rec {
  std::string letters, quality;
  int quality_lines;
  char mark;
  bool separator;
  bool operator==(const rec &o) const {
    return letters == o.letters && quality == o.quality && quality_lines == o.quality_lines && mark == o.mark &&
           separator == o.separator;
  }
};
std::ostream &operator<<(std::ostream &os, const rec &r) {
  return os << "{" << r.mark << " " << testing::PrintToString(r.letters) << " +" << r.separator << " "
            << testing::PrintToString(r.quality) << " " << r.quality_lines << "}";
}

// The rules, read one line at a time from the whole text.
std::vector<rec> reference(const std::string &text, fastx_rule rule) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // The first byte that is not white space gives the file's mark.
  char file_mark = 0;
  for (char c : text)
    if (!strchr(" \t\n\r\v\f", c)) {
      file_mark = c;
      break;
    }
  const bool ends_without_feed = !text.empty() && text.back() != '\n';
  // With per_record either mark opens a record anywhere. With per_file only the file's first mark
  // does, so @b inside a > file is sequence, and a file that begins with neither mark has no
  // records.
  auto header = [&](const std::string &l) {
    if (l.empty()) return false;
    return rule == fastx_rule::per_record ? l[0] == '>' || l[0] == '@' : (file_mark == '>' || file_mark == '@') && l[0] == file_mark;
  };
  auto plus_starts_quality = [&] { return rule == fastx_rule::per_record || file_mark == '@'; };
  std::vector<rec> out;
  enum { between, sequence, quality } state = between;
  bool after_header = false;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string &l = lines[i];
    // A lone mark that ends the text without a feed is no record: >a, a feed and > give one
    // record. Inside a quality the same byte is an ordinary letter.
    if (i + 1 == lines.size() && ends_without_feed && l.size() == 1 && header(l) && state != quality) break;
    if (state != quality && header(l)) {
      if (rule == fastx_rule::per_file && after_header) continue;  // more lines of the same header
      out.push_back({"", "", 0, l[0], false});
      state = sequence;
      after_header = true;
      continue;
    }
    after_header = false;
    if (state == between) continue;
    rec &r = out.back();
    if (state == sequence) {
      if (!l.empty() && l[0] == '+' && plus_starts_quality()) {
        r.separator = true;
        // Without letters the quality is complete before it starts. Waiting for one would take the
        // next line, even a header, as quality.
        state = r.letters.empty() ? between : quality;
      } else {
        r.letters += l;
      }
      continue;
    }
    r.quality += l;
    r.quality_lines++;
    // Quality runs on until it is as long as the letters: for ACGT the lines II and @@ make 2
    // quality lines. Lines are added whole, so it may end up longer.
    if (r.quality.size() >= r.letters.size()) state = between;
  }
  return out;
}

// Returns the records of all blocks and checks the counting on the way: first_record must equal
// the records seen before the block, and a record's number counts from 1 through the whole file,
// not within the block.
std::vector<rec> read_all(const char *path, fastx_rule rule, size_t block_bytes, std::vector<long long> *starts = nullptr) {
  fastx_block_reader reader(path, rule, block_bytes);
  EXPECT_TRUE(reader.open(false));
  fastx_block_parser parser(rule);
  std::vector<rec> out;
  record_block block;
  long long seen = 0;
  while (reader.next(block)) {
    EXPECT_EQ(block.first_record, seen);
    parser.start(block);
    fastx_record r;
    long long in_block = 0;
    while (parser.next(r)) {
      in_block++;
      EXPECT_EQ(r.number, seen + in_block);
      out.push_back({std::string(r.letters, r.length), std::string(r.quality, r.quality_length), r.quality_lines,
                     r.mark, r.separator});
    }
    EXPECT_EQ(in_block, block.records);
    seen += block.records;
    if (starts) starts->push_back(block.first_record);
    // The last block can hold records too, so file_end is looked at only after the block is
    // parsed.
    if (block.file_end) break;
  }
  record_block after;
  EXPECT_FALSE(reader.next(after));
  return out;
}

// Makes up to 11 records, largely of one format, with the irregularities the rules must settle:
// records of the other format, several or no sequence lines, short or split qualities, junk lines.
std::string random_text(std::mt19937 &gen, bool fastq) {
  // The standard fixes the numbers of mt19937 but not those of its distributions, so a plain
  // remainder gives the same texts with any library.
  auto below = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  auto pick = [&](const char *set) { return set[below(static_cast<int>(strlen(set)))]; };
  const std::string eol = below(3) == 0 ? "\r\n" : "\n";
  std::string t;
  if (below(5) == 0) t += eol;
  for (int records = below(12); records > 0; records--) {
    const bool q = below(8) == 0 ? !fastq : fastq;
    t += q ? '@' : '>';
    for (int n = below(6); n > 0; n--) t += pick("ab1>@+ ");
    t += eol;
    std::string seq;
    const int seq_lines = q && below(2) ? 1 : below(4);
    for (int lines = seq_lines; lines > 0; lines--) {
      std::string line;
      for (int n = below(40); n > 0; n--) line += pick("ACGTNacgt>@+");
      // A mark in front would make this line a header or separator. Replacing it keeps the line
      // sequence, so the quality made from seq below has the right length. Marks further in
      // remain.
      if (!line.empty() && strchr("+>@", line[0])) line[0] = 'A';
      seq += line;
      t += line + eol;
    }
    if (q) {
      t += "+";
      if (below(3) == 0) t += "r1";
      t += eol;
      std::string quality;
      for (size_t n = 0; n < seq.size(); n++) quality += pick("I@>+#!");
      if (below(3) == 0 && quality.size() > 1) {
        t += quality.substr(0, quality.size() / 2) + eol + quality.substr(quality.size() / 2) + eol;
      } else if (below(10) == 0) {
        // Half the quality leaves the record open, so the following lines, headers included, count
        // as quality until the length is reached.
        t += quality.substr(0, quality.size() / 2) + eol;  // short
      } else {
        t += quality + eol;
      }
      if (below(8) == 0) t += "junk" + eol;
    }
  }
  // A mark added here has no feed after it, which gives the lone mark at the end. Otherwise the
  // last feed may go, and with CR LF endings the carriage return stays behind.
  if (below(4) == 0) t += pick(">@");
  if (below(4) == 0 && !t.empty() && t.back() == '\n') t.pop_back();
  return t;
}


TEST(FastxReader, RandomTextsAgreeWithTheRulesForAnyBlockSize) {
  std::mt19937 gen(11);
  const size_t blocks[] = {1, 2, 3, 7, 64, 1000, 1 << 20};
  for (int round = 0; round < 300; round++) {
    // The two remainders together give each format both plain and gzipped: rounds 0 and 3 are
    // gzipped, one of each format.
    const bool fastq = round % 2;
    const std::string text = random_text(gen, fastq);
    const std::string stored = round % 3 == 0 ? gzip_text(text) : text;
    TempFile file(stored);
    for (fastx_rule rule : {fastx_rule::per_record, fastx_rule::per_file}) {
      const std::vector<rec> want = reference(text, rule);
      for (size_t b : blocks) {
        SCOPED_TRACE("round " + std::to_string(round) + " block " + std::to_string(b) + " rule " +
                     std::to_string(static_cast<int>(rule)) + " text " + testing::PrintToString(text));
        EXPECT_EQ(read_all(file.path(), rule, b), want);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(FastxReader, BlocksEndOnRecordsAndHoldAtLeastTheirSize) {
  std::string text;
  // The quality begins with @ like a header, so a block end chosen by that byte alone would split
  // a record.
  for (int i = 0; i < 2000; i++) text += "@r" + std::to_string(i) + "\nACGTACGT\n+\n@@@@IIII\n";
  TempFile file(text);
  fastx_block_reader reader(file.path(), fastx_rule::per_file, 1000);
  ASSERT_TRUE(reader.open(false));
  EXPECT_EQ(reader.format(), fastx_format::fastq);
  record_block block;
  long long records = 0;
  while (reader.next(block)) {
    ASSERT_GT(block.length, 0u);
    EXPECT_EQ(block.text[0], '@');
    EXPECT_EQ(block.text[block.length - 1], '\n');
    if (!block.file_end) {
      // The longest records, from @r1000 on, have 7 + 9 + 2 + 9 = 27 bytes, which the 40 bytes
      // allowed here cover.
      EXPECT_GE(block.length, 1000u - 40);  // less the record across the 1000th byte
    }
    records += block.records;
    if (block.file_end) break;
  }
  EXPECT_EQ(records, 2000);
}

TEST(FastxReader, EdgeCases) {
  // Each want lists letters, quality, quality lines, mark and separator. One text appears under
  // both rules: @b after a > record gives two records with per_record, but one with the letters
  // AC@bGT with per_file.
  const struct {
    const char *text;
    fastx_rule rule;
    std::vector<rec> want;
  } cases[] = {
      {"", fastx_rule::per_file, {}},
      {"\n\n", fastx_rule::per_record, {}},
      {">", fastx_rule::per_record, {}},
      {">a\n>", fastx_rule::per_record, {{"", "", 0, '>', false}}},
      {">a\n>b\nAC\n", fastx_rule::per_record, {{"", "", 0, '>', false}, {"AC", "", 0, '>', false}}},
      {">a\nAC\n@b\nGT\n", fastx_rule::per_record, {{"AC", "", 0, '>', false}, {"GT", "", 0, '@', false}}},
      {">a\nAC\n@b\nGT\n", fastx_rule::per_file, {{"AC@bGT", "", 0, '>', false}}},
      {">a\n>b\n>c\nAC\n>d\n\n>e\n", fastx_rule::per_file, {{"AC", "", 0, '>', false}, {"", "", 0, '>', false}, {"", "", 0, '>', false}}},
      {"@a\n@a\nAC\n+\nII\n", fastx_rule::per_file, {{"AC", "II", 1, '@', true}}},
      {">a\nAC\n+x\nGT\n", fastx_rule::per_file, {{"AC+xGT", "", 0, '>', false}}},
      {"junk\n@a\nAC\n+\n@I\n", fastx_rule::per_record, {{"AC", "@I", 1, '@', true}}},
      {"@a\nAC\nGT\n+\nII\n@@\n@b\nT\n+\nI\n", fastx_rule::per_file,
       {{"ACGT", "II@@", 2, '@', true}, {"T", "I", 1, '@', true}}},
      {"@a\r\nACGT\r\n+\r\nIIII\r\n", fastx_rule::per_file, {{"ACGT", "IIII", 1, '@', true}}},
      {"@a\nAC\n+\n", fastx_rule::per_file, {{"AC", "", 0, '@', true}}},
      {"@a\nAC\n@b\nGT\n+\nII\n", fastx_rule::per_file, {{"AC", "", 0, '@', false}, {"GT", "II", 1, '@', true}}},
      {"@a\n\n+\n\n@b\n", fastx_rule::per_file, {{"", "", 0, '@', true}, {"", "", 0, '@', false}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    TempFile file(c.text);
    EXPECT_EQ(read_all(file.path(), c.rule, 1), c.want);
    EXPECT_EQ(read_all(file.path(), c.rule, 1 << 20), c.want);
  }
}

TEST(FastxReader, ReleasedFileGoesOnWhereItWas) {
  std::string text = "\n\n";
  for (int i = 0; i < 500; i++) text += ">r\nACGT" + std::to_string(i) + "\n";
  const std::string stored = gzip_text(text);
  TempFile file(stored);
  fastx_block_reader reader(file.path(), fastx_rule::per_file, 100);
  ASSERT_TRUE(reader.open(false));
  EXPECT_EQ(reader.first_mark(), '>');
  reader.release();
  record_block block;
  fastx_block_parser parser(fastx_rule::per_file);
  // EXPECT_EQ evaluates its arguments once, so n++ steps once per record. The letters carry the
  // record's number, which makes a lost, repeated or reordered record show.
  int n = 0;
  while (reader.next(block)) {
    parser.start(block);
    fastx_record r;
    while (parser.next(r)) EXPECT_EQ(std::string(r.letters, r.length), "ACGT" + std::to_string(n++));
    if (block.file_end) break;
  }
  EXPECT_EQ(n, 500);
}

}  // namespace
