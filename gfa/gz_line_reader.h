// Line-by-line reading of a plain or gzip-compressed text file through the
// byte source, with lines of any length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "byte_source.h"

enum read_status { read_record = 1, read_end = 0, read_damaged = -1 };

class gz_line_reader {
 public:
  gz_line_reader() = default;
  gz_line_reader(const gz_line_reader &) = delete;
  gz_line_reader &operator=(const gz_line_reader &) = delete;

  bool open(const char *path);  // false when the file cannot be opened; "-" is standard input
  // read_record: `line` is the next line, without its line feed and a
  // carriage return before it, NUL-terminated, valid until the next call;
  // read_end at the end of the file; read_damaged when the file cannot be
  // read on (a truncated or corrupt gzip stream, a read error).
  read_status next(char *&line, size_t &length);
  // After read_damaged: the byte source's account of the damage or read error.
  const std::string &damage() const { return problem; }

 private:
  bool fill();  // reads more bytes after the pending ones; false on damage

  byte_source source;
  std::vector<char> buffer;
  size_t begin = 0, end = 0;  // pending bytes
  bool at_end = false;
  std::string problem;
};
