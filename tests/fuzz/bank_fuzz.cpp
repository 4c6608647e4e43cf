// Reads any bytes as the read sets of a graph-mapper run: the input is cut at
// the first bytes "\n===\n" into up to three files, and a first file that is
// not a record file is a list naming files of the scratch directory. Every
// file is read in small blocks, per record; the records of the blocks must
// add up to the blocks' counts and come back without line feeds.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ReadSets.h"
#include "fuzz_util.h"

namespace {

// Whether the read sets can be made from these files without ending the
// run: a fatal path inside the constructor leaves the half-made object
// behind (the run would have ended), which would fill the memory of a long
// fuzzing run.
bool constructible(const uint8_t *first, size_t size, size_t files) {
  if (size >= 2 && first[0] == 0x1f && first[1] == 0x8b) return false;  // read before the bank exists
  if (size == 0 || first[0] == '>' || first[0] == '@') return true;
  if (first[0] == '{' || files > 1) return false;  // a graph, or a list beside other read files
  // A list: names of the scratch directory only.
  size_t n = 0;
  while (n < size && first[n] != '\n' && first[n] != '\r') n++;
  const std::string name(reinterpret_cast<const char *>(first), n);
  return name == "r0" || name == "r1" || name == "r2";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  // Names in list files are relative to the scratch directory.
  if (chdir(scratch_dir().c_str()) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char kCut[] = "\n===\n";
  std::vector<std::string> paths;
  std::vector<size_t> first_size;
  const char *text = reinterpret_cast<const char *>(data);
  size_t start = 0;
  while (paths.size() < 3) {
    const char *cut = static_cast<const char *>(memmem(text + start, size - start, kCut, sizeof kCut - 1));
    const size_t end = cut && paths.size() < 2 ? static_cast<size_t>(cut - text) : size;
    const std::string name = "r" + std::to_string(paths.size());
    paths.push_back(write_scratch_file(name.c_str(), data + start, end - start));
    first_size.push_back(end - start);
    if (end == size) break;
    start = end + sizeof kCut - 1;
  }
  // Names of a list may point to any of the three, so all exist, maybe empty.
  for (size_t j = paths.size(); j < 3; j++) write_scratch_file(("r" + std::to_string(j)).c_str(), data, 0);
  if (!constructible(data, first_size[0], paths.size())) return 0;
  std::vector<char *> names;
  for (std::string &p : paths) names.push_back(&p[0]);
  try {
    ReadSets sets(names.data(), static_cast<int>(names.size()));
    std::vector<std::unique_ptr<fastx_block_reader>> readers = sets.readers(16, false);
    fastx_block_parser parser(fastx_rule::per_record);
    for (std::unique_ptr<fastx_block_reader> &reader : readers) {
      if (!reader->opened() && !reader->open(false)) continue;
      record_block block;
      long long records = 0;
      while (reader->next(block)) {
        check(block.first_record == records, "records before a block");
        parser.start(block);
        fastx_record r;
        long long in_block = 0;
        while (parser.next(r)) {
          in_block++;
          check(memchr(r.letters, '\n', r.length) == nullptr, "line feed inside a sequence");
          check(r.number == records + in_block, "record number");
        }
        check(in_block == block.records, "records of a block");
        records += in_block;
        if (block.file_end) break;
      }
    }
  } catch (const fatal_stop &) {
  }
  return 0;
}
