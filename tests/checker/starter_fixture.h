// Fragment records built by hand for the checker's unit tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "starter.h"
#include "starter_index.h"

// Owns records with zeroed per-read-set results for `read_sets` read sets.
class starter_fixture {
 public:
  explicit starter_fixture(int read_sets) : read_sets_(read_sets) {}
  ~starter_fixture() {
    for (starter *s : records_) free_starter(s);
  }
  starter_fixture(const starter_fixture &) = delete;
  starter_fixture &operator=(const starter_fixture &) = delete;

  // Appends a record; bubble paths get (possibly empty) extensions.
  starter *add(const char *comment, const char *sequence, const char *left = nullptr, const char *right = nullptr) {
    starter *s = static_cast<starter *>(calloc(1, sizeof(starter)));
    s->sequence = strdup(sequence);
    s->left_extension = left ? strdup(left) : nullptr;
    s->right_extension = right ? strdup(right) : nullptr;
    s->comment = strdup(comment);
    s->length = static_cast<int>(strlen(sequence));
    allocate_read_set_results(s, read_sets_);
    records_.push_back(s);
    return s;
  }
  starter **all() { return records_.data(); }

 private:
  int read_sets_;
  std::vector<starter *> records_;
};
