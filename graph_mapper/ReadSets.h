// The read sets of a graph-mapper run: the read files named on the command
// line, or a list file's names, one per line, when a single read argument
// does not start with '>' or '@'.
//
// The first read file is opened at once to tell a read file from a list; a
// pipe stays open, its first byte kept, so that it is read once. A first read
// file that starts with '{' is a graph given in the wrong place, one that
// holds binary data is neither reads nor a list; a list file is taken only as
// the only read argument, and names at most kMaxListedFiles read files; each
// ends the run with its message, status 1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "byte_source.h"
#include "fastx_reader.h"

class ReadSets {
 public:
  static constexpr int kMaxListedFiles = 2000;

  ReadSets(char **names, int n);
  ReadSets(const ReadSets &) = delete;
  ReadSets &operator=(const ReadSets &) = delete;

  int nb_files = 0;
  std::vector<std::string> paths;
  std::string list_file;  // the list the paths came from, one a line; empty when none

  // After "error opening file" for paths[file]: on standard error, the list
  // file and line it came from and `error`'s reason; nothing without a list.
  void explain_open_failure(size_t file, int error) const;

  // The block readers of the read sets, in order; a first read file kept
  // open is handed over (once: a second call opens every file again), its
  // gzip data inflated ahead on a thread of its own or shared by up to
  // `block_threads` threads (block_threads()).
  std::vector<std::unique_ptr<fastx_block_reader>> readers(size_t block_bytes, bool read_ahead,
                                                           int block_threads = 0);

 private:
  void read_list(std::unique_ptr<byte_source> list, const std::string &read, const char *list_name);

  std::unique_ptr<byte_source> first_;  // the first read file, its first byte read
  std::string first_read_;
};
