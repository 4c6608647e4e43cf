/*
 * Sorts the command line's read arguments into paths, judging by the first byte of the first
 * argument. '>', '@' or an empty file makes every argument a read file; other data must pass the
 * checks on its first block before it is read to its end as a list. The constructor fills paths,
 * which readers() then turns into one block reader each, in the same order. Input that fails a
 * check ends the run, so a constructed object holds usable settings.
 */
#include "ReadSets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "progress_line.h"
#include "read_file_names.h"

namespace {

[[noreturn]] void refuse_binary(const char *name) {
  fatal(1, "%s is neither FASTA, FASTQ nor a list of file names: it holds binary data\n", name);
}

}  // namespace

// Needs n of at least 1, since names[0] is opened without a look at n.
ReadSets::ReadSets(char **names, int n) {
  std::unique_ptr<byte_source> first(new byte_source);
  if (!first->open(names[0])) {
    progress_message("error during fopen, filename: %s (buffer: %s) \n", names[0], strerror(errno));
    fatal_exit(1);
  }
  char c;
  const bool empty = first->read(&c, 1) == 0;
  // A read of 0 bytes can mean failure as well as end of file, so this comes before an empty file
  // is accepted as a read file.
  if (first->failed()) fatal(1, "error reading file %s: %s\n", names[0], first->failure());
  if (empty || c == '>' || c == '@') {
    for (int i = 0; i < n; i++) paths.push_back(names[i]);
    nb_files = n;
    // A regular file is opened again at its turn, with the settings of the
    // pipeline; any other is kept open, read once.
    struct stat info;
    if (stat(names[0], &info) == 0 && S_ISREG(info.st_mode)) return;
    // Also reached when stat itself fails.
    first_ = std::move(first);
    if (!empty) first_read_.assign(1, c);
    return;
  }
  // The first block tells a list of names from other data.
  std::string read(1, c);
  char more[16383];
  read.append(more, first->read(more, sizeof more));
  if (!first->compressed())
    if (const char *look = not_gzip_look(names[0], read))
      fatal(1, "%s is named .gz but is not gzip: it looks like %s\n", names[0], look);
  if (c == '{') fatal(1, "%s looks like a graph file: the graph comes first\n", names[0]);
  if (holds_binary(read)) refuse_binary(names[0]);
  if (n > 1)
    fatal(1,
          "File %s starts with character \"%c\", not '>' or '@': a list of read files is taken only as the only "
          "read argument\n",
          names[0], c);
  printf("File %s starts with character \"%c\", hence is interpreted as a list of file names\n", names[0], c);
  // The bytes in read are already consumed from the source, so they go along as the start of the
  // text.
  read_list(std::move(first), read, names[0]);
}

void ReadSets::read_list(std::unique_ptr<byte_source> list, const std::string &read, const char *list_name) {
  std::string text = read;
  char chunk[16384];
  for (size_t got; (got = list->read(chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  if (list->failed()) fatal(1, "error reading file %s: %s\n", list_name, list->failure());
  // The constructor's test saw at most the first 16384 bytes; this one covers the whole list.
  if (holds_binary(text)) refuse_binary(list_name);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // A blank line is kept as an empty path, so paths[i] is line i + 1: "a\n\nb\n" gives "a", ""
    // and "b", the final newline adding nothing.
    paths.push_back(line.substr(0, line.find_first_of("\r\n")));
    at = end + 1;
    if (static_cast<int>(paths.size()) > kMaxListedFiles)
      fatal(1, "list file %s names more than %d read files, the most a run takes\n", list_name, kMaxListedFiles);
  }
  nb_files = static_cast<int>(paths.size());
  list_file = list_name;
  printf("Reading %i read files\n", nb_files);
}

void ReadSets::explain_open_failure(size_t file, int error) const {
  if (list_file.empty()) return;
  if (paths[file].empty())
    fprintf(stderr, "in list file %s, line %zu: empty name\n", list_file.c_str(), file + 1);
  else
    fprintf(stderr, "in list file %s, line %zu, name \"%s\": %s\n", list_file.c_str(), file + 1,
            paths[file].c_str(), strerror(error));
}

std::vector<std::unique_ptr<fastx_block_reader>> ReadSets::readers(size_t block_bytes, bool read_ahead,
                                                                   int block_threads) {
  std::vector<std::unique_ptr<fastx_block_reader>> made;
  for (const std::string &path : paths)
    made.emplace_back(new fastx_block_reader(path.c_str(), fastx_rule::per_record, block_bytes));
  // The move leaves first_ null, which is how a later call knows to skip this.
  if (first_ && !made.empty()) made[0]->adopt(std::move(first_), first_read_, read_ahead, block_threads);
  return made;
}
