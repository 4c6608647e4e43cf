// Files of partial results: the per-read-set state of a run over some of the
// read sets of a larger run, kept so that the partials of all shards can be
// merged into the results of the whole run. Both programs use the same frame,
// all numbers little-endian:
//
//   offset  size  field
//        0     8  magic (program specific, e.g. "VLCPART" + NUL)
//        8     4  layout version (u32)
//       12    32  program version text, NUL padded
//       44     8  size of the input file (file to check or graph), u64
//       52     4  CRC-32 of the input file, u32
//       56     4  number of the shard's first read set in the whole run, from 1 (u32)
//       60     4  read sets in this shard (u32)
//       64     4  read sets in the whole run (u32)
//       68     …  program-specific settings and records
//    end-4     4  CRC-32 of every byte before it (u32)
//
// Writers stream; readers check the magic, the layout version, the length and
// the CRC and end the run with a message naming the file on any fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "output_file.h"

// Size and CRC-32 of a file's bytes.
struct file_identity {
  uint64_t size = 0;
  uint32_t crc = 0;
  bool operator==(const file_identity &o) const { return size == o.size && crc == o.crc; }
};
// Ends the run with a message naming the file when it cannot be read.
file_identity identify_file(const char *path);
// The identity of bytes already read (an input that cannot be read twice).
file_identity identify_bytes(const void *data, size_t size);

// The common head of every partial file.
struct partial_head {
  uint32_t layout = 0;
  char program_version[32] = {};
  file_identity input;
  uint32_t first_set = 1;    // 1-based number of the shard's first read set in the whole run
  uint32_t sets = 0;         // read sets in this shard
  uint32_t sets_in_run = 0;  // read sets in the whole run
};

// Streams a partial file (an output_file: it appears whole or not at all);
// finish() appends the CRC and commits it, ending the run with a message
// naming the file when any write failed.
class partial_writer {
 public:
  partial_writer(const char *path, const char magic[8], const partial_head &head);
  partial_writer(const partial_writer &) = delete;
  partial_writer &operator=(const partial_writer &) = delete;

  void u8(uint8_t v) { bytes(&v, 1); }
  void u32(uint32_t v);
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u64(uint64_t v);
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void bytes(const void *data, size_t n);
  void finish();

 private:
  void flush();
  const char *path_;
  output_file out_;
  uint32_t crc_ = 0;
  std::vector<unsigned char> buffer_;
};

// Reads a partial file in chunks, checking its frame. Every read past the
// end ends the run with "partial file %s is truncated, exit\n".
class partial_reader {
 public:
  // Opens the file and reads the head; a wrong magic or layout version ends
  // the run with a message naming the file.
  partial_reader(const char *path, const char magic[8], uint32_t layout);
  partial_reader(const partial_reader &) = delete;
  partial_reader &operator=(const partial_reader &) = delete;

  const partial_head &head() const { return head_; }
  const char *path() const { return path_; }
  uint8_t u8();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64();
  int64_t i64() { return static_cast<int64_t>(u64()); }
  void bytes(void *data, size_t n);
  // Checks, before any record is read, that the file is as long as a head of
  // head_bytes, `records` records of record_bytes and the CRC: shorter ends
  // the run as truncated, longer as corrupt.
  void expect_length(uint64_t head_bytes, uint64_t records, uint64_t record_bytes) const;
  // Checks the CRC and that nothing follows it.
  void finish();
  // Ends the run with "partial file %s is corrupt: %s, exit\n".
  [[noreturn]] void corrupt(const char *what) const;

 private:
  bool refill();
  const char *path_;
  // Closed however the reader ends, also when a fatal handler that throws
  // (tests, fuzzing) leaves the constructor.
  std::unique_ptr<FILE, int (*)(FILE *)> in_;
  uint32_t crc_ = 0;
  std::vector<unsigned char> buffer_;
  size_t at_ = 0, filled_ = 0;
  uint64_t length_ = 0;  // of the whole file
  partial_head head_;
};

// Ends the run with "partial file %s does not belong to this run: %s differs,
// exit\n", naming the partial and what differs.
[[noreturn]] void partial_mismatch(const char *path, const char *what);

// Checks what every partial of a merge shares with the merge itself: the
// program version and the input file.
void check_partial_head(const partial_reader &partial, const char *program_version, const file_identity &input,
                        const char *input_name);

// The word options of a shard run, alike in both programs: --partial=FILE
// writes the partial results, --first-set=N numbers the shard's first read
// set in the whole run (default 1), --sets-in-run=T gives the size of the
// whole run (default: up to the shard's last read set).
struct shard_options {
  const char *partial = nullptr;
  int first_set = 1;
  int sets_in_run = 0;

  // Takes the word of "--word" when it is one of the three, printing
  // " Will write partial results in file: %s\n" for the first; false otherwise.
  bool take(const char *word);
  // After parsing, with the shard's number of read sets: ends the run on
  // options that do not fit together.
  void check(int sets) const;
  uint32_t run_sets(int sets) const {
    return static_cast<uint32_t>(sets_in_run ? sets_in_run : first_set - 1 + sets);
  }
};

// Follows the partials of a merge in the order given: each must begin with
// the read set after the last one of the partial before it, the first with
// read set 1, and all must belong to a run of the same number of read sets.
class partial_order {
 public:
  // Ends the run with a message naming the partial when it breaks the order.
  void check(const partial_reader &partial);
  // After the last partial: ends the run when read sets are missing at the end.
  void finish() const;
  uint32_t sets_in_run() const { return sets_in_run_; }

 private:
  uint32_t next_ = 1;
  uint32_t sets_in_run_ = 0;
};
