// Files of partial results: the per-read-set state of a run over some of the
// read sets of a larger run, kept so that the partials of all shards can be
// merged into the results of the whole run. Both programs use the same frame,
// all numbers little-endian:
//
//   offset  size  field
//        0     8  magic (program specific, e.g. "VLCPART" + NUL)
//        8     4  layout version (u32), the program's: it changes with any field
//       12    32  program version text, NUL padded (every byte after the text zero)
//       44     8  size of the input file (file to check or graph), u64
//       52     4  CRC-32 of the input file, u32
//       56     4  number of the shard's first read set in the whole run, from 1 (u32)
//       60     4  read sets in this shard (u32)
//       64     4  read sets in the whole run (u32)
//       68     4  number of settings N (u32)
//       72   8·N  the settings that change the results, i64 each, in the order the
//                 program lists them (partial_run::settings)
//        …     …  the program's own sections: tables, then records
//    end-4     4  CRC-32 of every byte before it (u32)
//
// A program adds a setting by appending it to its list, and a section by
// writing it after the others (and reading it in the same place); either
// changes the program's layout version.
//
// Writers stream. A reader opens its file once and keeps it open until the
// records are read: the magic and the layout version first, then the CRC of
// the whole file as found, and only then the fields, so that a damaged field
// is reported as damage of its file; every range is checked against the file's
// length before it is used. Any fault ends the run with a message naming the
// file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"
#include "usage_errors.h"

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

// Which program's partial and which of its layouts.
struct partial_kind {
  char magic[8];
  uint32_t layout;
};

// A setting that changes the results: a merge refuses a partial whose value
// differs, naming `what` ("the seed length (-k)").
struct partial_setting {
  const char *what;
  int64_t value;
};

// What ties a partial to its run: shards and their merge share all of it.
struct partial_run {
  const char *program_version = "";
  file_identity input;
  const char *input_name = "";  // in messages: "the file to check", "the graph file"
  std::vector<partial_setting> settings;
};

// The read sets a partial holds.
struct partial_range {
  uint32_t first_set = 1;    // 1-based number of the shard's first read set in the whole run
  uint32_t sets = 0;         // read sets in this shard
  uint32_t sets_in_run = 0;  // read sets in the whole run
};

// Streams a partial file (an output_file: it appears whole or not at all);
// the constructor writes the frame's head and the run's settings, finish()
// appends the CRC and commits the file, ending the run with a message naming
// the file when any write failed.
class partial_writer {
 public:
  partial_writer(const char *path, const partial_kind &kind, const partial_run &run, const partial_range &range);
  partial_writer(const partial_writer &) = delete;
  partial_writer &operator=(const partial_writer &) = delete;

  void u8(uint8_t v) { bytes(&v, 1); }
  void u32(uint32_t v);
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u64(uint64_t v);
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void bytes(const void *data, size_t n);
  // A text: u32 length, then its bytes.
  void text(const std::string &s);
  void finish();

 private:
  void flush();
  const char *path_;
  output_file out_;
  uint32_t crc_ = 0;
  std::vector<unsigned char> buffer_;
};

// Reads a partial file over one open descriptor. Every read past the end of
// the records ends the run with "partial file %s is truncated, exit\n"; a file
// that changes while it is open, with "partial file %s changed while it was
// read, exit\n".
class partial_reader {
 public:
  // Opens the file, checks the magic, the layout version and the CRC, then
  // reads the head and the settings.
  partial_reader(const char *path, const partial_kind &kind);
  ~partial_reader();
  partial_reader(const partial_reader &) = delete;
  partial_reader &operator=(const partial_reader &) = delete;

  const char *path() const { return path_; }
  const char *program_version() const { return program_version_; }
  const file_identity &input() const { return input_; }
  const partial_range &range() const { return range_; }
  const std::vector<int64_t> &settings() const { return settings_; }

  // Ends the run when the program version, the input file or a setting
  // differs from those of the run (the settings also in number).
  void check_run(const partial_run &run) const;

  uint8_t u8();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64();
  int64_t i64() { return static_cast<int64_t>(u64()); }
  void bytes(void *data, size_t n);
  // A text of at most `longest` bytes (a longer one is corrupt as `what`).
  std::string text(size_t longest, const char *what);
  // Checks, before any record is read, that what follows is `records`
  // records of record_bytes and the CRC: shorter ends the run as truncated,
  // longer as corrupt.
  void expect_length(uint64_t records, uint64_t record_bytes) const;
  // Lets the read buffer go while the file waits for its records; the next
  // read takes it again.
  void pause();
  // Checks that every byte was read and that the file is still the one
  // checked when it was opened.
  void finish();
  // Ends the run with "partial file %s is corrupt (%s), exit\n".
  [[noreturn]] void corrupt(const char *what) const;

 private:
  void refill();
  [[noreturn]] void changed() const;
  const char *path_;
  int fd_ = -1;
  uint64_t length_ = 0;  // of the whole file, when it was opened
  uint32_t sum_ = 0;     // its CRC then
  uint32_t crc_ = 0;     // of the bytes handed out since
  std::vector<unsigned char> buffer_;
  uint64_t buffer_at_ = 0;  // file offset of buffer_[0]
  size_t at_ = 0, filled_ = 0;
  char program_version_[32] = {};
  file_identity input_;
  partial_range range_;
  std::vector<int64_t> settings_;
};

// The names of a shard's read sets, as its results name them, kept so that a
// merge names the read sets as one run would: a table of range.sets texts,
// which each program writes among its tables.
void write_read_set_names(partial_writer &out, const char *const *names, uint32_t sets);
// Reads the table of `in` into names[first_set - 1 ...], growing `names` to
// hold them.
void read_read_set_names(partial_reader &in, std::vector<std::string> &names);

// Ends the run with "partial file %s does not belong to this run: %s differs,
// exit\n", naming the partial and what differs.
[[noreturn]] void partial_mismatch(const char *path, const char *what);

// Follows the partials of a merge in the order given: each must begin with
// the read set after the last one of the partial before it, the first with
// read set 1, and all must belong to a run of the same number of read sets.
class partial_order {
 public:
  // Ends the run with a message naming the partial when it breaks the order
  // or holds a range no run can have.
  void check(const partial_reader &partial);
  // After the last partial: ends the run when read sets are missing at the end.
  void finish() const;
  uint32_t sets_in_run() const { return sets_in_run_; }

 private:
  uint32_t next_ = 1;
  uint32_t sets_in_run_ = 0;
};

// The partials of a merge, each opened once, in read-set order: checked
// against the run, then by the program (`check_own` reads and checks the
// program's tables and the length of its records), and kept open until the
// program reads their records. Ends the run at the first that does not fit.
class partial_merge {
 public:
  template <class CheckOwn>
  partial_merge(char **paths, int count, const partial_kind &kind, const partial_run &run, CheckOwn check_own) {
    make_room(count);
    partial_order order;
    for (int i = 0; i < count; i++) {
      files_.emplace_back(new partial_reader(paths[i], kind));
      partial_reader &in = *files_.back();
      in.check_run(run);
      order.check(in);
      check_own(in);
      in.pause();
    }
    order.finish();
    sets_in_run_ = order.sets_in_run();
  }
  partial_merge(const partial_merge &) = delete;
  partial_merge &operator=(const partial_merge &) = delete;

  int sets_in_run() const { return static_cast<int>(sets_in_run_); }
  size_t size() const { return files_.size(); }
  partial_reader &operator[](size_t i) { return *files_[i]; }
  // Closes a partial whose records are read (after its finish()).
  void close(size_t i) { files_[i].reset(); }

 private:
  // Raises the limit of open descriptors when the partials need more.
  static void make_room(int count);
  std::vector<std::unique_ptr<partial_reader>> files_;
  uint32_t sets_in_run_ = 0;
};

// The word options of a shard run, alike in both programs: --partial=FILE
// writes the partial results, --first-set=N numbers the shard's first read
// set in the whole run (default 1), --sets-in-run=T gives the size of the
// whole run (default: up to the shard's last read set).
struct shard_options {
  const char *partial = nullptr;
  int first_set = 1;
  int sets_in_run = 0;

  // Takes the word of "--word" when it is one of the three, printing
  // " Will write partial results in file: %s\n" for the first; false
  // otherwise. A value missing or not a whole number is a usage error.
  bool take(const char *word, const usage_errors &errors);
  // After parsing, with the shard's number of read sets: ends the run on
  // options that do not fit together or numbers beyond a run's read sets.
  void check(int sets) const;
  uint32_t run_sets(int sets) const {
    return static_cast<uint32_t>(sets_in_run ? sets_in_run : first_set - 1 + sets);
  }
  partial_range range(int sets) const {
    return partial_range{static_cast<uint32_t>(first_set), static_cast<uint32_t>(sets), run_sets(sets)};
  }

 private:
  // The numbers as given (-1: not a number) and their texts; first_set and
  // sets_in_run hold them when they are within an int.
  long long first_set_given_ = 1, sets_in_run_given_ = 0;
  const char *first_set_text_ = "1", *sets_in_run_text_ = "0";
};
