// The one reader of FASTA and FASTQ read files, in two halves: a block reader
// that cuts a file's text into blocks ending on record boundaries, on the
// reading side of a pipeline, and a block parser that any thread runs over a
// block to get its records.
//
// Records by line (lines end at LF; a CR before the LF is not part of the
// line):
// - a header line starts a record: a line that begins with the header mark,
//   '>' or '@' (per record, both marks; per file, the mark of the file's first
//   record);
// - per file, header lines that follow a header line directly are part of
//   it (one record, named by the first);
// - the lines after it are sequence lines, up to the next header line or a
//   separator line: a line that begins with '+' (per record, in any record;
//   per file, in FASTQ files only, where a FASTA file takes it as letters);
// - after a separator, quality lines are taken, whatever they begin with,
//   until they hold at least as many characters as the sequence: records of
//   several sequence and quality lines are read whole;
// - lines met outside a record (before the first header, after a complete
//   FASTQ record) belong to no record: the parser tells when such a line was
//   not blank (`stray_lines`); a last line without line feed that is a header
//   mark alone is dropped.
// The record structure follows from the lines alone, so a block boundary is
// found by walking the lines (memchr), never by guessing at a '@'.
//
// The file to check of the checker has rules of its own (`file_to_check`):
// each record's header mark says FASTA or FASTQ; header lines with the same
// mark that follow a header line directly are part of it; a FASTA record takes
// every line up to the next '>' line; a FASTQ record takes one sequence line
// (whatever it begins with), one separator line and one quality line. Any
// line outside a record, blank or not, is a stray line; a sequence line ends
// at its first CR; a header mark alone on a last line opens a record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "byte_source.h"

enum class fastx_rule {
  per_record,     // each record's first byte says FASTA or FASTQ
  per_file,       // the first record's first byte says it for the whole file
  file_to_check,  // per record, FASTQ records of four lines (above)
};

enum class fastx_format : char { unknown = 0, fasta = '>', fastq = '@' };

const char *format_name(fastx_format format);  // "FASTA", "FASTQ"

// The structure of records over lines: the block reader and the parser feed
// it the same lines, so they agree on every record boundary.
class fastx_lines {
 public:
  enum role { skipped, outside, header, letters, separator, quality };
  fastx_lines(fastx_rule rule, fastx_format file_format) : rule_(rule), format_(file_format) {}

  // The role of the next line, `length` characters beginning with `first`
  // (CR excluded); the state moves past it.
  role feed(char first, size_t length) {
    if (rule_ == fastx_rule::file_to_check) return feed_to_check(first);
    switch (state_) {
      case between:
      case in_sequence:
        if (is_header(first)) {
          if (rule_ == fastx_rule::per_file && just_header_) return skipped;
          state_ = in_sequence;
          letters_ = 0;
          just_header_ = true;
          return header;
        }
        if (state_ == between) return outside;
        just_header_ = false;
        if (first == '+' && (rule_ == fastx_rule::per_record || format_ == fastx_format::fastq)) {
          state_ = letters_ == 0 ? between : in_quality;
          quality_ = 0;
          return separator;
        }
        letters_ += length;
        return letters;
      case in_quality:
        quality_ += length;
        if (quality_ >= letters_) state_ = between;
        return quality;
      case at_separator:
        break;
    }
    return skipped;
  }
  // Outside any record: a block may start at the next line.
  bool between_records() const { return state_ == between; }
  bool reading_quality() const { return state_ == in_quality; }
  bool is_header(char c) const {
    if (rule_ != fastx_rule::per_file) return c == '>' || c == '@';
    return format_ != fastx_format::unknown && c == static_cast<char>(format_);
  }
  // A last line without line feed that is a header mark alone is dropped.
  bool drops_lone_mark(char c) const {
    return rule_ != fastx_rule::file_to_check && is_header(c) && !reading_quality();
  }

 private:
  enum state_t { between, in_sequence, at_separator, in_quality };
  role feed_to_check(char first) {
    switch (state_) {
      case between:
        if (!is_header(first)) return outside;
        mark_ = first;
        state_ = in_sequence;
        just_header_ = true;
        return header;
      case in_sequence:
        if (just_header_ && first == mark_) return skipped;
        if (mark_ == '@') {
          state_ = at_separator;  // the one sequence line
        } else if (first == '>') {
          just_header_ = true;
          return header;
        }
        just_header_ = false;
        return letters;
      case at_separator:
        state_ = in_quality;
        return separator;
      case in_quality:
        state_ = between;
        return quality;
    }
    return skipped;
  }
  fastx_rule rule_;
  fastx_format format_;
  state_t state_ = between;
  bool just_header_ = false;  // the last line was a header line
  char mark_ = 0;             // file_to_check: the mark of the record read
  size_t letters_ = 0, quality_ = 0;
};

// A run of whole records of one file.
struct record_block {
  std::vector<char> text;  // [0, length): the records (capacity reused)
  size_t length = 0;
  long long first_record = 0;  // records of the file before this block
  long long records = 0;       // header lines in the block
  bool file_end = false;       // the last block of its file
  // Per file, the file's format; per record, the format of the file's first
  // record (unknown while none has been met).
  fastx_format format = fastx_format::unknown;
  // The first block of its file carries what the file starts with: its
  // first 64 bytes, and as fastx_block_reader tells them, whether it is
  // blank, its first mark and whether it is gzip.
  bool first = false;
  std::string head;
  bool blank = true;
  char mark = 0;
  bool compressed = false;
  // Reading stopped after this block: the byte source's account of the damage.
  bool failed = false;
  std::string failure;
};

// The block reader of one read file. A block is the text up to the last
// record boundary within the next `block_bytes` bytes (a record longer than
// that makes a longer block); the last block holds the rest.
class fastx_block_reader {
 public:
  fastx_block_reader(const char *path, fastx_rule rule, size_t block_bytes);
  fastx_block_reader(const fastx_block_reader &) = delete;
  fastx_block_reader &operator=(const fastx_block_reader &) = delete;

  // Opens the file ("-" is standard input) and reads up to its first byte
  // that is not white space; false, errno set, when it cannot be opened. A
  // gzip file is inflated on a thread of its own with read_ahead; with
  // `block_threads` 2 or more, a BGZF file's blocks are inflated by up to
  // that many threads, another gzip stream decoded ahead by one of them
  // (shared_inflating_work).
  bool open(bool read_ahead, int block_threads = 0);
  // The same for a source opened already, whose first bytes `read` have
  // been taken from it (its BGZF blocks, if any, are read as a stream).
  void adopt(std::unique_ptr<byte_source> source, const std::string &read, bool read_ahead, int block_threads = 0);
  bool opened() const { return opened_; }
  // The inflating of the file (its BGZF blocks, or its gzip stream decoded
  // ahead) that other threads may take a share of, between two blocks; null
  // when there is none.
  std::shared_ptr<byte_source::shared_inflating> shared_inflating_work() const {
    return source_->shared_inflating_work();
  }
  // The first byte that is not white space, once open, unless the file is
  // blank (empty or white space only); with the per-file rule the format
  // follows from it.
  char first_mark() const { return first_mark_; }
  bool blank() const { return blank_; }
  void set_format(fastx_format format);
  fastx_format format() const { return format_; }
  // Of the first header line met (per record), unknown before.
  fastx_format first_record_format() const { return first_record_format_; }
  const byte_source &source() const { return *source_; }
  // The file was gzip (known once open, kept after the end).
  bool compressed() const { return compressed_; }
  // The first bytes read (what a file that is not what its name says looks like).
  std::string first_bytes(size_t n) const;
  // Lets go of the file until the next block is asked for (a regular file is
  // opened again there and read from where it was; other files stay open).
  void release();

  // The next block into `block`; false, with block untouched, once the file
  // is used up (after the block marked file_end).
  bool next(record_block &block);
  const char *path() const { return path_.c_str(); }

 private:
  void probe();
  bool refill(size_t room);
  void scan();

  std::string path_;
  fastx_rule rule_;
  size_t block_bytes_;
  std::unique_ptr<byte_source> source_;
  bool read_ahead_ = false;
  bool opened_ = false;
  bool compressed_ = false;
  bool regular_ = false;
  long long released_at_ = -1;  // the offset to go back to, after release()
  long long consumed_ = 0;      // bytes taken from the source
  fastx_format format_ = fastx_format::unknown;
  fastx_format first_record_format_ = fastx_format::unknown;
  char first_mark_ = 0;
  bool blank_ = true;
  std::unique_ptr<fastx_lines> lines_;
  std::vector<char> buffer_;
  size_t length_ = 0;   // bytes held in buffer_
  size_t scanned_ = 0;  // lines before this are fed to lines_
  size_t cut_ = 0;      // the last record boundary found
  long long records_ = 0, records_before_cut_ = 0;
  long long records_before_ = 0;  // of the blocks handed out
  bool source_end_ = false, done_ = false;
  bool handed_ = false;  // a block has been handed out
};

// One record of a block, valid until the next call on the parser.
struct fastx_record {
  const char *letters;  // the sequence lines joined
  size_t length;
  const char *quality;  // the quality lines joined
  size_t quality_length;
  int quality_lines;
  char mark;           // '>' or '@' of its header
  const char *header;  // its header line as read, line feed included
  size_t header_length;
  bool separator;      // a separator line was met
  bool nul;            // a NUL byte in one of its lines
  long long number;    // in its file, from 1
};

// Parses the records of blocks; one per thread, its buffers reused.
class fastx_block_parser {
 public:
  explicit fastx_block_parser(fastx_rule rule) : rule_(rule) {}
  void start(const record_block &block);
  bool next(fastx_record &record);
  // Since `start`, a line that was not blank (file_to_check: any line) lay
  // outside any record (a FASTQ file whose lines are out of step: a lost
  // header, a record of the other format); with the record `next` returned
  // last, or the block's end.
  bool stray_lines() const { return stray_; }
  // The first of those lines as read, line feed included ("" when none).
  std::string first_stray_line() const;

 private:
  void open_record(bool nul);  // the header met last opens the next record
  fastx_record current() const;
  fastx_rule rule_;
  std::unique_ptr<fastx_lines> lines_;
  const char *at_ = nullptr, *end_ = nullptr;
  long long number_ = 0;
  bool open_ = false;  // a header has been met and its record not yet returned
  bool stray_ = false;
  const char *stray_line_ = nullptr;
  bool starting_ = false;  // the header of the next record was met by the last call
  bool any_nul_ = false;   // the block holds a NUL byte
  char mark_ = 0, next_mark_ = 0;
  const char *header_ = nullptr, *next_header_ = nullptr;
  size_t header_length_ = 0, next_header_length_ = 0;
  bool next_nul_ = false;
  bool separator_ = false, nul_ = false;
  int quality_lines_ = 0;
  // The lines of a text joined: a text of one line stays in the block.
  struct joined {
    const char *first = nullptr;
    size_t length = 0;
    bool copied = false;
    std::vector<char> copy;
    void clear() {
      length = 0;
      copied = false;
      copy.clear();
    }
    void add(const char *line, size_t n) {
      if (!copied && length == 0) {
        first = line;
        length = n;
        return;
      }
      if (!copied) {
        copy.assign(first, first + length);
        copied = true;
      }
      copy.insert(copy.end(), line, line + n);
      length += n;
    }
    const char *text() const { return copied ? copy.data() : length ? first : ""; }
  };
  joined letters_, quality_;
};
