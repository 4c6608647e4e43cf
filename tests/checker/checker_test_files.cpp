#include "checker_test_files.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

static std::string test_folder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/checker_tests.XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made) abort();
    folder = made;
    static pid_t owner = getpid();
    atexit([] {  // death-test children exit too: only the owner cleans up
      std::error_code ignored;
      if (getpid() == owner) std::filesystem::remove_all(folder, ignored);
    });
  }
  return folder;
}

std::string write_test_file(const std::string &name, const std::string &content, bool gzip) {
  std::string path = test_folder() + "/" + name;
  if (gzip) {
    gzFile out = gzopen(path.c_str(), "wb");
    if (!out || gzwrite(out, content.data(), static_cast<unsigned>(content.size())) != static_cast<int>(content.size()))
      abort();
    gzclose(out);
  } else {
    FILE *out = fopen(path.c_str(), "wb");
    if (!out || fwrite(content.data(), 1, content.size(), out) != content.size()) abort();
    fclose(out);
  }
  return path;
}
