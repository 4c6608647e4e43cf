// Helpers for the GFA bridge tests (beside the graph mapper's: temporary
// files, captured output): gzip files, and running a conversion step that may
// end the run, keeping what it wrote to standard error.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include "fatal.h"
#include "graph_test_util.h"

struct run_ended {
  int status;
};

// Writes content gzip-compressed to path.
inline void write_gzip(const char *path, const std::string &content) {
  gzFile f = gzopen(path, "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
  gzclose(f);
}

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
