// Helpers shared by the unit tests of every area: what a step writes to the
// standard streams and how it ends (a fatal path returns to the test through
// the fatal exit handler), what a writer prints to a stream, and temporary
// files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fatal.h"

// What a step wrote, and its fatal status (-1 when it ran to its end).
struct step_output {
  std::string out;
  std::string err;
  int status = -1;
};

// Sends a standard stream (stdout or stderr) to a temporary file from
// construction until take(), which returns what was written meanwhile.
class captured_output {
 public:
  explicit captured_output(FILE *stream) : stream_(stream), fd_(fileno(stream)) {
    fflush(stream_);
    file_ = tmpfile();
    saved_ = dup(fd_);
    EXPECT_TRUE(file_ && saved_ >= 0);
    if (file_) dup2(fileno(file_), fd_);
  }
  ~captured_output() { take(); }
  captured_output(const captured_output &) = delete;
  captured_output &operator=(const captured_output &) = delete;

  std::string take() {
    std::string text;
    if (saved_ < 0) return text;
    fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    if (!file_) return text;
    rewind(file_);
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, file_)) > 0;) text.append(block, n);
    fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  FILE *stream_;
  int fd_;
  FILE *file_;
  int saved_;
};

namespace test_output_detail {
struct fatal_end {
  int status;
};
[[noreturn]] inline void throw_fatal_end(int status) { throw fatal_end{status}; }
}  // namespace test_output_detail

// Runs `step` with standard output and standard error captured; a fatal
// condition ends the step, not the test.
inline step_output run_captured(const std::function<void()> &step) {
  using namespace test_output_detail;
  step_output result;
  set_fatal_exit_handler(throw_fatal_end);
  captured_output out(stdout), err(stderr);
  try {
    step();
  } catch (const fatal_end &e) {
    result.status = e.status;
  }
  result.err = err.take();
  result.out = out.take();
  set_fatal_exit_handler(nullptr);
  return result;
}

// What `step` writes to standard output (a step that must run to its end).
inline std::string stdout_of(const std::function<void()> &step) {
  step_output result = run_captured(step);
  EXPECT_EQ(result.status, -1) << result.err;
  return result.out;
}

// What `write` prints to the stream it is given.
inline std::string capture(const std::function<void(FILE *)> &write) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  write(f);
  fclose(f);
  std::string text(data, size);
  free(data);
  return text;
}

// The whole content of a file ("" when it cannot be read).
inline std::string text_of_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` to `path`, replacing it.
inline void write_text_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A temporary file holding content, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string &content) {
    char name[] = "/tmp/verilap_test_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      close(fd);
    }
    path_ = name;
  }
  ~TempFile() { unlink(path_.c_str()); }
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};
