// Reads any bytes as the read files of a bank: the input is cut at the first
// bytes "\n===\n" into up to three files, and a first file that is not a
// record file is a list naming files of the scratch directory. Every record
// must come back whole and NUL-terminated.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Bank.h"
#include "fuzz_util.h"

namespace {

// Whether the bank can be made from these files without ending the run: a
// fatal path inside the constructor leaves the half-made bank behind (the run
// would have ended), which would fill the memory of a long fuzzing run.
// Damaged input met while reading is fatal later, with the bank destroyed.
bool constructible(const uint8_t *first, size_t size) {
  if (size >= 2 && first[0] == 0x1f && first[1] == 0x8b) return false;  // read before the bank exists
  if (size == 0 || first[0] == '>' || first[0] == '@') return true;
  // A list: its first name is opened at once.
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
  if (!constructible(data, first_size[0])) return 0;
  std::vector<char *> names;
  for (std::string &p : paths) names.push_back(&p[0]);
  try {
    Bank bank(names.data(), static_cast<int>(names.size()));
    long long records = 0;
    for (int pass = 0; pass < 2; pass++) {
      long long seen = 0;
      for (int j = 0; j < bank.nb_files; j++) {
        bank.open_stream(j);
        char *seq, *name;
        int len, name_len;
        while (bank.get_next_seq_from_file(&seq, &name, &len, &name_len, j)) {
          check(len >= 0 && len < bank.read_text.capacity && seq[len] == '\0', "sequence not NUL-terminated");
          check(name_len >= 0 && name_len < bank.header_text.capacity && name[name_len] == '\0',
                "header not NUL-terminated");
          check(memchr(seq, '\n', static_cast<size_t>(len)) == nullptr, "line feed inside a sequence");
          seen++;
        }
        bank.close_stream(j);
      }
      // A rewound bank delivers the same records again.
      if (pass == 1) check(seen == records, "record count differs after rewind");
      records = seen;
      bank.rewind_all();
    }
  } catch (const fatal_stop &) {
  }
  return 0;
}
