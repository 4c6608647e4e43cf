#include "checker_test_files.h"

#include "read_file_names.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>


std::string make_test_folder() {
  for (;;) {
    char pattern[] = "/tmp/checker_tests.XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made) abort();
    // The checker reads a file as FASTQ when its whole path holds "fq",
    // "txt" or "fastq": the random part of the name must hold none of them,
    // or every FASTA read file of the tests would be read as FASTQ.
    if (!fastq_file_name(made)) return made;
    rmdir(made);
  }
}

static std::string test_folder() {
  static std::string folder;
  if (folder.empty()) {
    folder = make_test_folder();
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
