#include "gz_line_reader.h"

#include <sys/stat.h>

#include <cstring>

static const size_t block_size = 1 << 20;

// "-" names standard input (plain or gzip-compressed, like a file).
static bool open_source(byte_source &source, const char *path) {
  return strcmp(path, "-") == 0 ? source.open_standard_input() : source.open(path);
}

bool gz_line_reader::open(const char *path) {
  if (!open_source(source, path)) return false;
  buffer.resize(block_size);
  return true;
}

bool gz_line_reader::fill() {
  if (begin > 0) {
    memmove(buffer.data(), buffer.data() + begin, end - begin);
    end -= begin;
    begin = 0;
  }
  if (end + 1 >= buffer.size()) buffer.resize(buffer.size() * 2);  // a long line
  size_t room = buffer.size() - 1 - end;  // one byte kept for the NUL
  const size_t got = source.read(buffer.data() + end, room < block_size ? room : block_size);
  if (got == 0) {
    at_end = true;
    if (source.failed()) problem = source.failure();
    return problem.empty();
  }
  end += got;
  return true;
}

read_status gz_line_reader::next(char *&line, size_t &length) {
  size_t scanned = begin;
  for (;;) {
    char *nl = static_cast<char *>(memchr(buffer.data() + scanned, '\n', end - scanned));
    if (nl || (at_end && begin < end)) {
      line = buffer.data() + begin;
      length = (nl ? nl - line : end - begin);
      begin += length + (nl ? 1 : 0);
      if (length > 0 && line[length - 1] == '\r') length--;
      line[length] = '\0';
      return read_record;
    }
    if (at_end) return read_end;
    scanned = end - begin;  // offsets survive the move to the front
    if (!fill()) return read_damaged;
    scanned += begin;
  }
}

whole_file_status read_whole_file(const char *path, std::vector<char> &text, std::string &damage) {
  byte_source source;
  if (!open_source(source, path)) return file_unopened;
  text.clear();
  struct stat info;  // a plain file is read without growing the buffer again
  if (strcmp(path, "-") != 0 && stat(path, &info) == 0 && info.st_size > 0)
    text.reserve(static_cast<size_t>(info.st_size) + block_size + 1);
  size_t used = 0;
  for (;;) {
    text.resize(used + block_size + 1);
    const size_t got = source.read(text.data() + used, block_size);
    used += got;
    if (got < block_size) {
      damage = source.failed() ? source.failure() : "";
      text.resize(used + 1);
      text[used] = '\0';
      return damage.empty() ? file_read : file_damaged;
    }
  }
}
