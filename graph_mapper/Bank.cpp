/*
 * Reads sequence records, FASTA or FASTQ, from the given files or from the files named in a list.
 * init() tells the two cases apart by the first byte of the first file; files after the first need
 * open_stream before they can be read. The record parser takes lines and words through
 * buffered_gets, which works on a chunk that fill() refreshes from the byte source. The read and
 * header texts are shared by all files and reused, so the pointers of a record hold only until the
 * next call.
 */
#include "Bank.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "progress_line.h"

static constexpr int kInitialTextSize = 256;

// Smallest power of two strictly greater than n; a text of the file at path
// cannot grow beyond 1 GiB.
static int power_of_two_above(int n, const char *path) {
  // Strictly above n leaves room for a NUL at index n: 255 gives 256, but 256 gives 512. From n =
  // 2^30 on the result would be 2^31, more than an int holds.
  long long c = 1;
  while (c <= n) c <<= 1;
  if (c > 0x7fffffff) fatal(1, "%s: a record or line of more than 1 GiB cannot be held\n", path);
  return static_cast<int>(c);
}

void text_reserve(variable_string_t *text, int needed, const char *path) {
  // A capacity equal to `needed` counts as too small, since callers write a NUL at that index.
  if (needed < text->capacity) return;
  const int capacity = power_of_two_above(needed, path);
  text->chars = static_cast<char *>(xrealloc(text->chars, capacity, "bank text"));
  text->capacity = capacity;
}

void text_append(variable_string_t *text, const char *bytes, int n, const char *path) {
  if (n <= 0) return;
  text_reserve(text, text->len + n, path);
  memcpy(text->chars + text->len, bytes, n);
  text->len += n;
}

static void give_initial_storage(variable_string_t *text) {
  if (text->chars) return;
  text->chars = static_cast<char *>(xcalloc(kInitialTextSize, 1, "bank text"));
  text->capacity = kInitialTextSize;
}

static void free_text(variable_string_t *text) {
  free(text->chars);
  *text = variable_string_t();
}

// The next bytes of f's file into buf; fewer than n only at the end of the
// file. Damaged data ends the run.
static int read_bytes(buffered_file_t *f, char *buf, int n) {
  const size_t got = f->source->read(buf, static_cast<size_t>(n));
  if (f->source->failed()) fatal(1, "error reading file %s: %s\n", f->path, f->source->failure());
  return static_cast<int>(got);
}

Bank::Bank(char **names, int n) { init(names, n); }

Bank::~Bank() {
  for (int i = 0; i < nb_files; i++) {
    free(files[i].chunk);
    free(files[i].path);
  }
  delete[] files;
  free_text(&read_text);
  free_text(&extra_text);
  free_text(&header_text);
}

// True when the chunk holds at least one unread byte. It refills only once the chunk is used up,
// and a file that has no source or has reached its end gives false without another read.
bool Bank::fill(buffered_file_t *f) {
  if (f->chunk_pos < f->chunk_len) return true;
  if (f->at_end || !f->source) return false;
  f->chunk_pos = 0;
  f->chunk_len = read_bytes(f, f->chunk, kChunkSize);
  // A short or empty refill means nothing follows, whatever the file length.
  if (f->chunk_len < kChunkSize) f->at_end = true;
  return f->chunk_len > 0;
}

void Bank::read_list_file(std::unique_ptr<byte_source> list, char first, const char *list_name) {
  buffered_file_t state;
  state.source = std::move(list);
  state.chunk = static_cast<char *>(xmalloc(kChunkSize, "chunk"));
  state.path = const_cast<char *>(list_name);
  state.chunk[0] = first;  // already read to tell a list from a read file
  state.chunk_len = 1;
  variable_string_t line;
  char **names = static_cast<char **>(xmalloc(sizeof(char *) * kMaxListedFiles, "files"));
  int count = 0;
  while (count < kMaxListedFiles && buffered_gets(&state, &line, nullptr, false, true) >= 0) {
    int n = line.len;
    for (int c = 0; c < line.len; c++) {
      // buffered_gets keeps a carriage return that is the whole line, so it is cut here.
      if (line.chars[c] == '\r' || line.chars[c] == '\n') {
        n = c;
        break;
      }
    }
    names[count] = static_cast<char *>(xmalloc(n + 1, "file name"));
    memcpy(names[count], line.chars, n);
    names[count][n] = 0;
    count++;
  }
  free_text(&line);
  free(state.chunk);
  printf("Reading %i read files\n", count);
  if (count == kMaxListedFiles) printf("Warning! using max number of read files (%i)\n", kMaxListedFiles);
  nb_files = count;
  files = new buffered_file_t[count ? count : 1];
  // The strings now belong to `files` and are freed by the destructor; only the array that held
  // them is freed here.
  for (int i = 0; i < count; i++) files[i].path = names[i];
  free(names);
}

// n must be at least 1, since names[0] is opened to decide what the input is. An empty first file
// counts as a read file, as does one starting with '>' or '@'; any other first byte means a list.
void Bank::init(char **names, int n) {
  nb_files = n;
  std::unique_ptr<byte_source> first(new byte_source);
  if (!first->open(names[0], true)) {
    progress_message("error during fopen, filename: %s (buffer: %s) \n", names[0], strerror(errno));
    fatal_exit(1);
  }
  char c;
  const bool empty = first->read(&c, 1) == 0;
  if (first->failed()) fatal(1, "error reading file %s: %s\n", names[0], first->failure());
  if (empty || c == '>' || c == '@') {
    files = new buffered_file_t[n];
    for (int i = 0; i < n; i++) files[i].path = strdup(names[i]);
  } else {
    printf("File %s starts with character \"%c\", hence is interpreted as a list of file names\n", names[0], c);
    read_list_file(std::move(first), c, names[0]);
  }
  for (int i = 0; i < nb_files; i++) {
    if (!files[i].path) fatal_alloc("path");
    files[i].chunk = static_cast<char *>(xmalloc(kChunkSize, "chunk"));
  }
  // read_list_file took over the source and left `first` null, so the first file of the list still
  // has to be opened.
  if (!first) {  // read by the list
    rewind_all();
    return;
  }
  // The first read file stays open with its first byte kept, so that a pipe
  // is read once.
  files[0].source = std::move(first);
  if (!empty) {
    files[0].chunk[0] = c;
    files[0].chunk_len = 1;
  }
}

void Bank::rewind_all() {
  for (int i = 0; i < nb_files; i++) {
    close_stream(i);
    files[i].chunk_pos = 0;
    files[i].chunk_len = 0;
    files[i].at_end = false;
    files[i].pending_header = 0;
  }
  if (nb_files > 0) open_stream(0);
}

void Bank::open_stream(int i) {
  close_stream(i);
  // Reading starts again at the first byte.
  files[i].chunk_pos = 0;
  files[i].chunk_len = 0;
  files[i].at_end = false;
  files[i].pending_header = 0;
  files[i].source.reset(new byte_source);
  if (!files[i].source->open(files[i].path, true)) {
    progress_message("error opening file: %s\n", files[i].path);
    fatal_exit(1);
  }
}

void Bank::close_stream(int i) { files[i].source.reset(); }

static inline bool is_word_delimiter(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads up to a line feed, or in word mode up to any white space, across as many chunks as it
// takes; the delimiter is consumed but not stored. Returns the length of the whole text, including
// what was there before when appending, or -1 when no byte was left. An empty line thus gives 0,
// not -1, and a delimiter of 0 means that the file ended first.
int Bank::buffered_gets(buffered_file_t *f, variable_string_t *text, char *delimiter, bool append, bool line_mode) {
  if (delimiter) *delimiter = 0;
  if (!append) text->len = 0;
  if (!fill(f)) return -1;
  while (fill(f)) {
    const char *start = f->chunk + f->chunk_pos;
    const int available = f->chunk_len - f->chunk_pos;
    const char *found;
    if (line_mode) {
      found = static_cast<const char *>(memchr(start, '\n', available));
    } else {
      found = nullptr;
      for (int p = 0; p < available; p++) {
        if (is_word_delimiter(start[p])) {
          found = start + p;
          break;
        }
      }
    }
    const int n = found ? static_cast<int>(found - start) : available;
    text_append(text, start, n, f->path);
    if (found) {
      f->chunk_pos += n + 1;
      if (delimiter) *delimiter = *found;
      break;
    }
    f->chunk_pos = f->chunk_len;
  }
  if (!text->chars) {
    // Nothing was ever appended, as when the first line is empty, yet the caller must get a
    // terminated string.
    give_initial_storage(text);
  } else if (line_mode && text->len >= 2 && text->chars[text->len - 1] == '\r') {
    text->len--;
  }
  text_reserve(text, text->len, f->path);
  text->chars[text->len] = 0;
  return text->len;
}

bool Bank::get_next_seq_from_file(char **seq, char **name, int *len, int *name_len, int i) {
  buffered_file_t *f = &files[i];
  // A FASTA record ends only when the next header character has been read, so that character is
  // kept in pending_header and the next call skips the search.
  if (!f->pending_header) {
    int c;
    do {
      c = next_byte(f);
      if (c < 0) return false;
    } while (c != '>' && c != '@');
    f->pending_header = static_cast<char>(c);
  }
  read_text.len = 0;
  extra_text.len = 0;
  char delimiter;
  if (buffered_gets(f, &header_text, &delimiter, false, false) < 0) {
    // A header character as the very last byte of the file opens no record.
    f->pending_header = 0;
    return false;
  }
  // In "r1 lane2" the name is "r1", and this call reads past the rest of the line. When the name
  // ended at a carriage return, it consumes the line feed that follows.
  if (delimiter != '\n') buffered_gets(f, &extra_text, nullptr, true, true);
  if (!read_text.chars) text_reserve(&read_text, kInitialTextSize - 1, f->path);

  int stop = -1;
  for (;;) {
    // Only the first byte of a line is tested, so the lines "ACG", "TT" and ">r2" give ACGTT and
    // stop at the third.
    const int x = next_byte(f);
    if (x < 0) break;
    if (x == '\n') continue;
    if (x == '+' || x == '>' || x == '@') {
      stop = x;
      break;
    }
    const char letter = static_cast<char>(x);
    text_append(&read_text, &letter, 1, f->path);
    buffered_gets(f, &read_text, nullptr, true, true);
  }
  if (stop == '>' || stop == '@') f->pending_header = static_cast<char>(stop);
  text_reserve(&read_text, read_text.len, f->path);
  read_text.chars[read_text.len] = 0;

  if (stop == '+') {
    text_reserve(&extra_text, read_text.capacity - 1, f->path);
    for (int c = next_byte(f); c >= 0 && c != '\n'; c = next_byte(f)) {
    }
    while (buffered_gets(f, &extra_text, nullptr, true, true) >= 0 && extra_text.len < read_text.len) {
    }
    // The next header has not been reached, so the next call must search for it; left set, this
    // would make the next name begin with '@'.
    f->pending_header = 0;
  }
  *seq = read_text.chars;
  *len = read_text.len;
  if (name && name_len) {
    *name = header_text.chars;
    *name_len = header_text.len;
  }
  return true;
}

bool Bank::get_next_seq_from_file(char **seq, int *len, int i) {
  return get_next_seq_from_file(seq, nullptr, len, nullptr, i);
}
