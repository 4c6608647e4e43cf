// A whole input file in memory, read through the byte source: plain or
// gzip-compressed, "-" for standard input, pipes and devices read to their end.
#pragma once

#include <string>
#include <vector>

enum whole_file_status { file_read, file_unopened, file_damaged };

// Reads the file at `path` into `text`, NUL-terminated (the NUL is not part of
// the file). file_unopened, with errno set, when it cannot be opened or is a
// directory; file_damaged when a read fails or the gzip data is damaged,
// `damage` then telling why in a few words.
whole_file_status read_whole_file(const char *path, std::vector<char> &text, std::string &damage);
