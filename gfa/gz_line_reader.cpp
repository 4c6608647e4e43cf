#include "gz_line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static const size_t block_size = 1 << 20;

// "-" names standard input (plain or gzip-compressed, like a file).
static gzFile open_input(const char *path) {
  if (strcmp(path, "-") != 0) return gzopen(path, "rb");
  const int fd = dup(STDIN_FILENO);
  if (fd < 0) return nullptr;
  gzFile file = gzdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

gz_line_reader::~gz_line_reader() {
  if (file) gzclose(file);
}

bool gz_line_reader::open(const char *path) {
  file = open_input(path);
  if (!file) return false;
  this->path = path;
  gzbuffer(file, block_size);
  buffer.resize(block_size);
  return true;
}

// Why gzread stopped: empty at the true end of the file, else the system's
// error text or zlib's account of the damage.
static std::string damage_of(gzFile file, const std::string &path) {
  int error = Z_OK;
  std::string text = gzerror(file, &error);
  if (error == Z_OK) return "";
  if (error == Z_ERRNO) return strerror(errno);
  if (text.compare(0, path.size() + 2, path + ": ") == 0) text.erase(0, path.size() + 2);  // zlib names the file
  return text.empty() ? "damaged data" : text;
}

bool gz_line_reader::fill() {
  if (begin > 0) {
    memmove(buffer.data(), buffer.data() + begin, end - begin);
    end -= begin;
    begin = 0;
  }
  if (end + 1 >= buffer.size()) buffer.resize(buffer.size() * 2);  // a long line
  size_t room = buffer.size() - 1 - end;  // one byte kept for the NUL
  int got = gzread(file, buffer.data() + end, static_cast<unsigned>(room < block_size ? room : block_size));
  if (got <= 0) {
    at_end = true;
    problem = damage_of(file, path);
    if (got < 0 && problem.empty()) problem = "read error";
    return problem.empty();
  }
  end += static_cast<size_t>(got);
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
  gzFile file = open_input(path);
  if (!file) return file_unopened;
  gzbuffer(file, block_size);
  text.clear();
  struct stat info;  // a plain file is read without growing the buffer again
  if (strcmp(path, "-") != 0 && stat(path, &info) == 0 && info.st_size > 0)
    text.reserve(static_cast<size_t>(info.st_size) + block_size + 1);
  size_t used = 0;
  for (;;) {
    text.resize(used + block_size + 1);
    int got = gzread(file, text.data() + used, block_size);
    if (got <= 0) {
      damage = damage_of(file, path);
      if (got < 0 && damage.empty()) damage = "read error";
      gzclose(file);
      text.resize(used + 1);
      text[used] = '\0';
      return damage.empty() ? file_read : file_damaged;
    }
    used += static_cast<size_t>(got);
  }
}
