/*
 * Reads the input block by block until a read comes back short, which means either its end or a
 * failure. What was read before a failure stays in the text.
 */
#include "whole_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "byte_source.h"

whole_file_status read_whole_file(const char *path, std::vector<char> &text, std::string &damage) {
  const bool standard_input = strcmp(path, "-") == 0;
  byte_source source;
  struct stat info;
  const bool known = !standard_input && stat(path, &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {  // a directory opens, but holds no text
    errno = EISDIR;
    return file_unopened;
  }
  if (!(standard_input ? source.open_standard_input() : source.open(path))) return file_unopened;
  text.clear();
  const size_t block = byte_source::block_size;
  // A plain file is read without growing the buffer again.
  if (known && S_ISREG(info.st_mode) && info.st_size > 0) text.reserve(static_cast<size_t>(info.st_size) + block + 1);
  size_t used = 0;
  for (;;) {
    // The extra byte leaves room for the closing NUL.
    text.resize(used + block + 1);
    const size_t got = source.read(text.data() + used, block);
    used += got;
    if (got < block) {
      damage = source.failed() ? source.failure() : "";
      // Cuts the buffer to the bytes read and the NUL, so its size is the length plus one: 1 for
      // an empty file.
      text.resize(used + 1);
      text[used] = '\0';
      return damage.empty() ? file_read : file_damaged;
    }
  }
}
