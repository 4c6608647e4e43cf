// Helpers for the GFA bridge tests: scratch files, and running a conversion
// step that may end the run, keeping what it wrote to standard error.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include <unistd.h>

#include "fatal.h"

struct run_ended {
  int status;
};

// A file in the test's scratch folder, removed when the test is done.
class scratch_file {
 public:
  explicit scratch_file(const std::string &content, bool gzip = false) {
    path = testing::TempDir() + "gfa_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
           (gzip ? ".gz" : "");
    if (gzip) {
      gzFile f = gzopen(path.c_str(), "wb");
      gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
      gzclose(f);
    } else {
      FILE *f = fopen(path.c_str(), "wb");
      fwrite(content.data(), 1, content.size(), f);
      fclose(f);
    }
  }
  ~scratch_file() { remove(path.c_str()); }
  const char *c_str() const { return path.c_str(); }
  std::string path;

 private:
  static inline int counter = 0;
};

// Runs `step`; returns "" when it completes, else its standard error text
// followed by "[status N]".
inline std::string run_step(const std::function<void()> &step) {
  set_fatal_exit_handler([](int status) { throw run_ended{status}; });
  testing::internal::CaptureStderr();
  std::string result;
  try {
    step();
    testing::internal::GetCapturedStderr();
  } catch (const run_ended &e) {
    result = testing::internal::GetCapturedStderr() + "[status " + std::to_string(e.status) + "]";
  }
  set_fatal_exit_handler(nullptr);
  return result;
}

// What `write` prints to a stream, as a string.
inline std::string printed(const std::function<void(FILE *)> &write) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  write(out);
  fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}
