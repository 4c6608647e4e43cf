// Read bank: streaming access to the records of one or more read files
// (FASTA or FASTQ, plain or gzip), each file being one read set.
//
// Files are read through the byte source (gzip inflated ahead on a thread of
// its own) in 16384-byte chunks and parsed by one routine that decides per
// record between FASTA and FASTQ. The three texts are shared
// by all files and reused from record to record, so steady-state reading
// allocates nothing. A single first name whose file does not start with '>'
// or '@' is taken as a list of read-file names, one per line.
//
// Damaged compressed input (truncated stream, bad check value, corrupt data)
// ends the process with "error reading file <path>: <what is wrong>" on
// standard error, status 1; it is never taken for the end of the file.
#pragma once

#include <memory>

#include "byte_source.h"

// A growable NUL-terminated text.
struct variable_string_t {
  int len = 0;
  int capacity = 0;
  char *chars = nullptr;
};

// Reading state of one read file.
struct buffered_file_t {
  std::unique_ptr<byte_source> source;  // while the file is open
  char *chunk = nullptr;                // kChunkSize bytes
  int chunk_pos = 0;
  int chunk_len = 0;
  bool at_end = false;      // the last refill delivered less than a full chunk
  char pending_header = 0;  // '>' or '@' of the next record when already consumed
  char *path = nullptr;
};

class Bank {
 public:
  static constexpr int kChunkSize = 16384;
  static constexpr int kMaxListedFiles = 2000;

  variable_string_t read_text;
  variable_string_t extra_text;
  variable_string_t header_text;
  int nb_files = 0;
  buffered_file_t *files = nullptr;

  Bank(char **names, int n);
  ~Bank();
  Bank(const Bank &) = delete;
  Bank &operator=(const Bank &) = delete;

  void init(char **names, int n);
  void rewind_all();
  void open_stream(int i);
  void close_stream(int i);

  // Next record of file i: true with the outputs set, false at the end of the
  // file. The name outputs are written only when both are given. The texts
  // stay valid until the next record is read from any file of the bank.
  bool get_next_seq_from_file(char **seq, char **name, int *len, int *name_len, int i);
  bool get_next_seq_from_file(char **seq, int *len, int i);

  // Reads one line (line_mode) or one white-space delimited word into text,
  // appending when asked; returns the new length, or -1 when the input is
  // exhausted before the call reads anything. The delimiter found is stored
  // in *delimiter (0 when the input ended first).
  int buffered_gets(buffered_file_t *f, variable_string_t *text, char *delimiter, bool append, bool line_mode);

 private:
  // Makes sure the chunk of f holds an unread byte; false when the input is
  // exhausted.
  bool fill(buffered_file_t *f);
  // Next byte of f, or -1 when the input is exhausted.
  int next_byte(buffered_file_t *f) {
    if (f->chunk_pos >= f->chunk_len && !fill(f)) return -1;
    return static_cast<unsigned char>(f->chunk[f->chunk_pos++]);
  }
  void read_list_file(std::unique_ptr<byte_source> list, char first, const char *list_name);
};

// Text helpers of the bank's readers: room for needed characters and a NUL,
// and appending. A text longer than 1 GiB ends the run with a message naming
// the file it is read from.
void text_reserve(variable_string_t *text, int needed, const char *path);
void text_append(variable_string_t *text, const char *bytes, int n, const char *path);
