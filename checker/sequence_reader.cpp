#include "sequence_reader.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

text_buffer allocate_text_buffer(size_t size, const char *variable) {
  text_buffer buffer;
  buffer.text = static_cast<char *>(xcalloc(size, 1, variable));
  buffer.size = size;
  buffer.variable = variable;
  return buffer;
}

void free_text_buffer(text_buffer &buffer) {
  free(buffer.text);
  buffer.text = nullptr;
  buffer.size = 0;
}

// Makes room for at least `bytes` bytes, keeping the content.
static void reserve(text_buffer &buffer, size_t bytes) {
  if (bytes <= buffer.size) return;
  size_t size = buffer.size ? buffer.size : 1;
  while (size < bytes) size *= 2;
  buffer.text = static_cast<char *>(xrealloc(buffer.text, size, buffer.variable));
  buffer.size = size;
}

void stop_on_zlib_error(gzFile handle, const char *name) {
  int errnum = Z_OK;
  const char *message = gzerror(handle, &errnum);
  if (errnum == Z_OK) return;
  // zlib's description may already begin with the path
  size_t length = strlen(name);
  if (strncmp(message, name, length) == 0 && strncmp(message + length, ": ", 2) == 0) message += length + 2;
  fatal(1, "error while reading %s: %s, exit\n", name, message);
}

// Reads one whole line, its line feed included, into buffer. False, with an
// empty text, at the end of the file. A NUL byte would silently end the text
// before the rest of the line, so it stops the run, except when the line is
// only read to be shown in a message (`show_only`).
static bool read_line(gzFile handle, const char *name, text_buffer &buffer, bool show_only = false) {
  size_t used = 0;
  for (;;) {
    if (buffer.size - used < 2) reserve(buffer, buffer.size * 2);
    size_t room = buffer.size - used;
    if (room > INT_MAX) room = INT_MAX;
    z_off_t start = gztell(handle);
    if (!gzgets(handle, buffer.text + used, static_cast<int>(room))) {
      stop_on_zlib_error(handle, name);
      buffer.text[used] = '\0';
      return used > 0;
    }
    size_t got = strlen(buffer.text + used);
    if (!show_only && static_cast<size_t>(gztell(handle) - start) != got)
      fatal(1, "error while reading %s: NUL byte in a line, exit\n", name);
    used += got;
    // A full piece without a line feed: the line goes on.
    if (got < room - 1 || buffer.text[used - 1] == '\n') return true;
    reserve(buffer, buffer.size * 2);
  }
}

static int read_character(gzFile handle, const char *name) {
  int c = gzgetc(handle);
  if (c == -1) stop_on_zlib_error(handle, name);
  return c;
}

static void step_back(gzFile handle, const char *name, int c) {
  if (c != -1 && gzungetc(c, handle) == -1) stop_on_zlib_error(handle, name);
}

static void rewind_file(gzFile handle, const char *name) {
  if (gzrewind(handle) == -1) {
    stop_on_zlib_error(handle, name);
    fatal(1, "error while reading %s: cannot rewind, exit\n", name);
  }
}

// Ends the text at its first line feed or carriage return; returns its length.
static size_t cut_line(char *text) {
  size_t length = strcspn(text, "\r\n");
  text[length] = '\0';
  return length;
}

static bool blank(const char *text) { return text[strspn(text, "\r\n")] == '\0'; }

static void upper_case(char *text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// Reads lines into buffer for as long as they begin with `mark`; the first
// line that does not (or the end of the file, as an empty text) stays.
static void skip_header_lines(gzFile handle, const char *name, text_buffer &buffer, char mark) {
  do {
    if (!read_line(handle, name, buffer)) return;
  } while (buffer.text[0] == mark);
}

// Appends the continuation lines of a FASTA sequence held, cut, in `sequence`,
// up to the next '>' (consumed) or the end of the file. Returns the length and
// the character that stopped it ('>' or -1).
static size_t append_fasta_lines(gzFile handle, const char *name, text_buffer &sequence, size_t length,
                                 text_buffer &line, int *stop) {
  for (;;) {
    int c = read_character(handle, name);
    if (c == '>' || c == -1) {
      *stop = c;
      return length;
    }
    step_back(handle, name, c);
    read_line(handle, name, line);
    size_t piece = cut_line(line.text);
    reserve(sequence, length + piece + 1);
    memcpy(sequence.text + length, line.text, piece + 1);
    length += piece;
  }
}

int number_of_sequences_in_file(gzFile handle, const char *name, text_buffer &line) {
  rewind_file(handle, name);
  int count = 0;
  if (read_line(handle, name, line, true)) {
    char first = line.text[0];
    if (first == '@' || first == '>') {
      rewind_file(handle, name);
      long long number = 0;
      bool previous_header = false;
      while (read_line(handle, name, line)) {
        number++;
        bool header = line.text[0] == first;
        if (first == '@' ? header && number % 4 == 1 : header && !previous_header) count++;
        previous_header = header;
      }
    } else {
      fprintf(stderr, "Error, read file starts with line %s, witch is not fastq nor fasta format\n", line.text);
    }
  }
  rewind_file(handle, name);
  return count;
}

int get_next_sequence_and_comments_for_starters(gzFile handle, const char *name, text_buffer &sequence,
                                                text_buffer &comment, bool central_position_mode, text_buffer &line) {
  int c = read_character(handle, name);
  step_back(handle, name, c);
  if (c == '@')
    return get_next_sequence_and_comments_for_starters_fastq(handle, name, sequence, comment, central_position_mode,
                                                             line);
  if (c == '>')
    return get_next_sequence_and_comments_for_starters_fasta(handle, name, sequence, comment, central_position_mode,
                                                             line);
  read_line(handle, name, sequence, true);
  fatal(1, "could not determine if the file is fasta or fastq in line %s, exit\n", sequence.text);
}

int get_next_sequence_and_comments_for_starters_fasta(gzFile handle, const char *name, text_buffer &sequence,
                                                      text_buffer &comment, bool central_position_mode,
                                                      text_buffer &line) {
  if (!read_line(handle, name, comment)) return 0;
  skip_header_lines(handle, name, sequence, '>');
  int stop;
  size_t length = append_fasta_lines(handle, name, sequence, cut_line(sequence.text), line, &stop);
  step_back(handle, name, stop);  // the next record starts at this '>'
  if (!central_position_mode) upper_case(sequence.text, length);
  return static_cast<int>(length);
}

int get_next_sequence_and_comments_for_starters_fastq(gzFile handle, const char *name, text_buffer &sequence,
                                                      text_buffer &comment, bool central_position_mode,
                                                      text_buffer &line) {
  if (!read_line(handle, name, comment)) return 0;
  skip_header_lines(handle, name, sequence, '@');
  if (!read_line(handle, name, line)) return 0;  // no separator line
  read_line(handle, name, line);                 // quality line, unused
  size_t length = cut_line(sequence.text);
  if (!central_position_mode) upper_case(sequence.text, length);
  return static_cast<int>(length);
}

bool fastq_file_name(const char *name) {
  return strstr(name, "fastq") || strstr(name, "fq") || strstr(name, "txt");
}

int get_next_fasta_sequence(gzFile handle, const char *name, text_buffer &read, text_buffer &line) {
  if (!read_line(handle, name, line)) return -1;  // the header, or its rest after a consumed '>'
  skip_header_lines(handle, name, read, '>');
  int stop;
  size_t length = append_fasta_lines(handle, name, read, cut_line(read.text), line, &stop);
  upper_case(read.text, length);
  return static_cast<int>(length);
}

int get_next_sequence_for_fastq(gzFile handle, const char *name, text_buffer &read, text_buffer &quality,
                                text_buffer &line) {
  if (!read_line(handle, name, line)) return -1;
  bool blank_header = blank(line.text);
  skip_header_lines(handle, name, read, '@');
  // A record without separator or quality line is a truncated file, not its
  // end; blank lines after the last record are the end.
  if (!read_line(handle, name, line) || !read_line(handle, name, quality)) {
    if (blank_header && blank(read.text)) return -1;
    fatal(1, "error while reading %s: last record cut short, exit\n", name);
  }
  size_t length = cut_line(read.text);
  upper_case(read.text, length);
  return static_cast<int>(length);
}

char *format_comment(const char *header) {
  if (header[0] == '>') header++;
  size_t length = strlen(header);
  if (length && header[length - 1] == '\n') length--;
  char *comment = static_cast<char *>(xmalloc(length + 1, "comment"));
  memcpy(comment, header, length);
  comment[length] = '\0';
  return comment;
}
