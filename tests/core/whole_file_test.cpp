/*
 * Checks that a file is read whole with one NUL added after its bytes, and that a path that cannot
 * be read as a file leaves its reason in errno.
 */
#include "whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_output.h"

namespace {

TEST(WholeFile, ReadsEveryByteAndEndsWithANul) {
  // The explicit length keeps the bytes after the embedded NUL.
  TempFile f(std::string("{\"a\":\0 1}", 9));
  std::vector<char> text;
  std::string damage;
  ASSERT_EQ(read_whole_file(f.path(), text, damage), file_read);
  EXPECT_EQ(std::string(text.data(), text.size()), std::string("{\"a\":\0 1}\0", 10));
  TempFile empty("");
  // The same vector is reused, so old contents must be replaced.
  ASSERT_EQ(read_whole_file(empty.path(), text, damage), file_read);
  EXPECT_EQ(text, std::vector<char>(1, '\0'));
}

TEST(WholeFile, MissingFilesAndDirectoriesAreNotOpened) {
  std::vector<char> text;
  std::string damage;
  EXPECT_EQ(read_whole_file("/nonexistent/graph.json", text, damage), file_unopened);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_whole_file("/tmp", text, damage), file_unopened);  // a directory holds no text
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
