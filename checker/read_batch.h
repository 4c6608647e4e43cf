// Reads of one read set, parsed ahead in batches that the mapping threads map
// and that are then applied to the fragment records in read order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sequence_reader.h"

// One read of a batch. Its `length` letters start at text[letters], followed
// by a NUL, then the room for its reverse complement and another NUL; with
// qualities, qualities[quality .. quality + length) are its qualities and the
// next `length` bytes the room for the same reversed. The mapping threads
// fill both rooms.
struct batch_read {
  size_t letters;
  size_t quality;
  int length;
};

// A failure that would have ended a one-thread run when its reader met it:
// fatal()'s status and message, reported when the batch's turn comes.
struct read_failure {
  int status;
  std::string message;
};

// A mapping accepted for a read in one orientation.
struct accepted_mapping {
  int read;         // index in the batch
  int fragment;
  int offset;       // fragment position of the read's first letter
  int read_length;  // letters before the orientation's first NUL
  bool reverse;
};

struct read_batch {
  int read_set = 0;
  long long number = 0;  // position of the batch in its read set
  std::vector<char> text;
  size_t text_used = 0;
  std::vector<char> qualities;
  size_t qualities_used = 0;
  std::vector<batch_read> reads;
  std::vector<accepted_mapping> accepted;  // in the order of the one-thread mapping
  bool last = false;    // the read set ends after these reads
  bool failed = false;  // reading stopped with `failure` after these reads
  read_failure failure;

  void clear();
  const char *letters(const batch_read &r, bool reverse) const {
    return text.data() + r.letters + (reverse ? r.length + 1 : 0);
  }
  const char *quality_of(const batch_read &r, bool reverse) const {
    return qualities.data() + r.quality + (reverse ? r.length : 0);
  }
};

// The reader of one read file: opened at its first batch, closed after its
// last one. Reads shorter than k are counted but not kept.
class read_set_reader {
 public:
  read_set_reader(const char *name, bool quality, int k) : name_(name), quality_(quality), k_(k) {}
  ~read_set_reader() { close(); }
  read_set_reader(const read_set_reader &) = delete;
  read_set_reader &operator=(const read_set_reader &) = delete;

  // Fills `batch` (cleared first) with the next reads, up to a batch's size.
  // A failure that would have ended a one-thread run (the file cannot be
  // opened or is damaged, a record is cut short, a quality line is short)
  // is not reported: it ends the batch, as its `failure`, and the file.
  void fill(read_batch &batch);
  // Reads met so far, short ones included.
  long long reads() const { return read_number_; }

 private:
  void start();
  void close();

  const char *name_;
  bool quality_;
  int k_;
  bool fastq_ = false;
  input_file *file_ = nullptr;
  text_buffer read_{}, quality_text_{}, line_{};
  long long read_number_ = 0;
};
