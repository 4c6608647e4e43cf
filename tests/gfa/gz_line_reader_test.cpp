/*
 * Checks the two ways of reading a plain or gzip file, line by line with gz_line_reader and at
 * once with read_whole_file, on the same content. Both must tell a damaged file from one that
 * simply ends.
 */
#include <gtest/gtest.h>

#include "gfa_test_support.h"
#include "gz_line_reader.h"
#include "whole_file.h"

namespace {

// Lines longer than the read block, a carriage return, an empty line and a
// last line without a line feed come back whole, from plain and gzip files.
TEST(GzLineReader, LinesOfAnyLength) {
  // Lines of 3 MiB; the lone C would show up in the comparison if a piece were lost or shifted.
  std::string long_line(3 << 20, 'A');
  long_line[12345] = 'C';
  std::vector<std::string> lines = {"first", long_line, "", "crlf", long_line + "G", "last"};
  std::string text = "first\n" + long_line + "\n\ncrlf\r\n" + long_line + "G\nlast";
  for (bool gzip : {false, true}) {
    SCOPED_TRACE(gzip);
    TempFile file(gzip ? "" : text);
    if (gzip) write_gzip(file.path(), text);
    gz_line_reader reader;
    ASSERT_TRUE(reader.open(file.path()));
    char *line;
    size_t length;
    for (const std::string &expected : lines) {
      ASSERT_EQ(reader.next(line, length), read_record);
      EXPECT_EQ(std::string(line, length), expected);
      // The line is also ended by a NUL, so callers may use it as a C string.
      EXPECT_EQ(line[length], '\0');
    }
    // The end is reported again on a further call.
    EXPECT_EQ(reader.next(line, length), read_end);
    EXPECT_EQ(reader.next(line, length), read_end);
    std::vector<char> whole;
    std::string damage;
    EXPECT_EQ(read_whole_file(file.path(), whole, damage), file_read);
    // The whole text keeps its carriage return, unlike the lines, and must end in a NUL for this
    // conversion to stop.
    EXPECT_EQ(std::string(whole.data()), text);
  }
}

TEST(GzLineReader, TruncatedGzipIsDamagedNotTheEnd) {
  std::string text;
  for (int i = 0; i < 20000; i++) text += "S\t" + std::to_string(i * 7919) + "\n";
  TempFile whole("");
  write_gzip(whole.path(), text);
  std::vector<char> bytes;
  std::string damage;
  ASSERT_EQ(read_whole_file(whole.path(), bytes, damage), file_read);
  FILE *f = fopen(whole.path(), "rb");
  // The text has at most 12 bytes a line, under 240000 in all, so its packed form fits this
  // buffer.
  std::string packed(1 << 20, '\0');
  packed.resize(fread(&packed[0], 1, packed.size(), f));
  fclose(f);
  // A gzip file ends with 8 bytes of checksum and length, so cutting 10 also takes the last 2
  // bytes of the compressed data.
  TempFile cut(packed.substr(0, packed.size() - 10));
  gz_line_reader reader;
  ASSERT_TRUE(reader.open(cut.path()));
  char *line;
  size_t length;
  read_status status;
  // Lines before the cut still come back as records; only the status that ends the loop tells
  // damage from the end.
  while ((status = reader.next(line, length)) == read_record) {
  }
  EXPECT_EQ(status, read_damaged);
  EXPECT_EQ(reader.damage(), "truncated gzip data");
  EXPECT_EQ(read_whole_file(cut.path(), bytes, damage), file_damaged);
  EXPECT_EQ(damage, "truncated gzip data");
  EXPECT_EQ(read_whole_file("/nonexistent/file", bytes, damage), file_unopened);
}

}  // namespace
