// Small input files for the checker's unit tests, written under a fresh
// temporary folder.
#pragma once

#include <string>

// A new empty folder under /tmp whose path does not mark FASTQ files.
std::string make_test_folder();

// Writes `content` to a new file (gzip-compressed when `gzip`); returns its path.
std::string write_test_file(const std::string &name, const std::string &content, bool gzip = false);
