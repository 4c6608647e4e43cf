// Helpers for the GFA bridge tests (beside test_output.h): gzip files, and
// running a conversion step that may end the run, keeping what it wrote to
// standard error.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "test_output.h"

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
  const step_output result = run_captured(step);
  return result.status < 0 ? "" : result.err + "[status " + std::to_string(result.status) + "]";
}
