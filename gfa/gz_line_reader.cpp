/*
 * Cuts a byte stream into lines inside one growing buffer. next() looks for a line feed in the
 * pending bytes from begin to end and calls fill() for more until it finds one or the input ends.
 * open() must succeed first, since it gives the buffer its size.
 */
#include "gz_line_reader.h"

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
    // At the end of the input, leftover bytes form a last line without a line feed.
    if (nl || (at_end && begin < end)) {
      line = buffer.data() + begin;
      length = (nl ? nl - line : end - begin);
      begin += length + (nl ? 1 : 0);
      if (length > 0 && line[length - 1] == '\r') length--;
      line[length] = '\0';
      return read_record;
    }
    if (at_end) return read_end;
    // Only bytes added by the refill are searched next, so a long line is not scanned again from
    // its start.
    scanned = end - begin;  // offsets survive the move to the front
    if (!fill()) return read_damaged;
    scanned += begin;
  }
}
