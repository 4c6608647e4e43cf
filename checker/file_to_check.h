// The file to check, read once through the core FASTA/FASTQ reader with its
// file_to_check rule (core/fastx_reader.h): its records counted, and the text
// of each record it can give made a fragment record on the way.
//
// The file, plain or gzip (inflated on a thread of its own while it is
// parsed), is opened as named (a file named "-" is a file) and must be one
// that can be read again (not a pipe): shard and merge runs identify it by
// reading it apart. The count, as the results report it: in a
// FASTA file (first byte '>') the runs of header lines; in a FASTQ file (first
// byte '@') the lines 1, 5, 9, ... that begin with '@', so that a quality
// line beginning with '@' is never taken for a header. The records given are
// those of the file_to_check rule, up to the first that cannot be given (a
// stray line or the end of the file before it, or an empty sequence: a FASTQ
// record without separator line has none).
//
// Reading ends the run, status 1, when the file begins with neither '>' nor
// '@' ("Error, read file starts with line %s, witch is not fastq nor fasta
// format\n", the first line as read), when it holds a NUL byte ("error while
// reading %s: NUL byte in a line, exit\n") or damaged gzip data ("error while
// reading %s: %s, exit\n", the byte source's account), whichever comes first
// in the file (damage in the first line before the first message), or when it
// cannot be read again ("error while reading %s: cannot rewind, exit\n").
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "byte_source.h"
#include "fastx_reader.h"
#include "starter.h"

class file_to_check {
 public:
  // `block_bytes`: the size of the blocks it is read in (tests: records
  // across block ends). One thread cuts and parses each block in turn: a
  // block that stays in the cache between the two reads faster.
  explicit file_to_check(const char *path, size_t block_bytes = 1 << 16);
  ~file_to_check();
  file_to_check(const file_to_check &) = delete;
  file_to_check &operator=(const file_to_check &) = delete;

  // False, errno set, when the file cannot be opened.
  bool open();
  // Reads the whole file; returns its records as counted. Each record given
  // becomes a fragment record with its sequence (upper-cased; in
  // central-position mode the upper-case letters alone, the lower-case
  // flanks apart), its comment (format_comment) and no per-read-set results.
  int read(bool central_position_mode);
  // Fragment record f, taken in order from 0, each once (the caller owns
  // it). When the file gives no record f, ends the run as reading it would:
  // "file %s: no sequence could be read for record %d, exit\n" for an empty
  // sequence, "could not determine if the file is fasta or fastq in line %s,
  // exit\n" with the stray line as read (empty at the end of the file).
  starter *take(int f);
  // Frees the records not taken (those after the last whole event).
  void drop_rest();
  const char *name() const { return path_.c_str(); }

 private:
  void take_records(const record_block &block, fastx_block_parser &parser, bool central_position_mode);

  std::string path_;
  size_t block_bytes_;
  std::unique_ptr<byte_source> source_;
  std::vector<starter *> records_;  // given, not yet taken
  bool stopped_ = false;        // no record after records_
  bool empty_sequence_ = false;  // the stop: an empty sequence, else a stray line
  std::string stray_line_;
};

// New copy of a header line without one leading '>' and without a final
// line feed.
char *format_comment(const char *header, size_t length);
