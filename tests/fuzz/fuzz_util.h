// Helpers shared by the fuzz harnesses: regaining control on fatal paths,
// silencing the programs' own output, and handing fuzz bytes to code that
// reads files by name.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fatal.h"

// Thrown by the fatal exit handler: the run would have ended with `status`.
struct fatal_stop {
  int status;
};

inline void throw_fatal_stop(int status) { throw fatal_stop{status}; }

// Call from LLVMFuzzerInitialize: fatal paths throw, and the progress and
// error texts of the code under test go to /dev/null (the sanitizers and
// libFuzzer keep writing to file descriptor 2).
inline void fuzz_setup() {
  set_fatal_exit_handler(throw_fatal_stop);
  FILE *null_stream = fopen("/dev/null", "w");
  if (!null_stream) abort();
  stdout = null_stream;
  stderr = null_stream;
}

inline int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// A scratch directory of this process, made once, for files named by path;
// in memory where the system offers it, since every input is written there.
inline const std::string &scratch_dir() {
  static const std::string dir = [] {
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm/verilap_fuzz_XXXXXX" : "/tmp/verilap_fuzz_XXXXXX";
    if (!mkdtemp(&name[0])) abort();
    static std::string removed_at_exit;
    removed_at_exit = name;
    atexit([] { nftw(removed_at_exit.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS); });
    return name;
  }();
  return dir;
}

// Writes bytes to the file `name` of the scratch directory; returns its path.
inline std::string write_scratch_file(const char *name, const uint8_t *data, size_t size) {
  const std::string path = scratch_dir() + "/" + name;
  FILE *f = ::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}

// Reports a broken invariant as a crash that libFuzzer keeps.
[[noreturn]] inline void invariant_failed(const char *harness, const char *what) {
  dprintf(2, "%s: invariant broken: %s\n", harness, what);
  abort();
}
