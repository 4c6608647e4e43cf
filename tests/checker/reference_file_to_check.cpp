#include "reference_file_to_check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

namespace reference {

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

input_file *open_input(const char *path, bool read_ahead) {
  input_file *handle = new input_file;
  if (!handle->source.open(path, read_ahead)) {
    const int error = errno;
    delete handle;
    errno = error;
    return nullptr;
  }
  return handle;
}

void close_input(input_file *handle) { delete handle; }

// Makes sure an unread byte is at hand; false at the end of the file.
static bool refill(input_file *handle, const char *name) {
  if (handle->next < handle->end) return true;
  size_t length;
  if (!handle->source.next_block(handle->next, length)) {
    handle->next = handle->end = nullptr;
    if (handle->source.failed()) fatal(1, "error while reading %s: %s, exit\n", name, handle->source.failure());
    return false;
  }
  handle->end = handle->next + length;
  return true;
}

// Reads one whole line, its line feed included, into buffer. False, with an
// empty text, at the end of the file. A NUL byte would silently end the text
// before the rest of the line, so it stops the run, except when the line is
// only read to be shown in a message (`show_only`).
static bool read_line(input_file *handle, const char *name, text_buffer &buffer, bool show_only = false) {
  size_t used = 0;
  while (refill(handle, name)) {
    const char *start = handle->next;
    const char *line_feed = static_cast<const char *>(memchr(start, '\n', static_cast<size_t>(handle->end - start)));
    const size_t piece = static_cast<size_t>((line_feed ? line_feed + 1 : handle->end) - start);
    if (!show_only && memchr(start, '\0', piece)) fatal(1, "error while reading %s: NUL byte in a line, exit\n", name);
    reserve(buffer, used + piece + 1);
    memcpy(buffer.text + used, start, piece);
    used += piece;
    handle->next += piece;
    if (line_feed) break;
  }
  reserve(buffer, used + 1);
  buffer.text[used] = '\0';
  return used > 0;
}

static int read_character(input_file *handle, const char *name) {
  if (!refill(handle, name)) return -1;
  return static_cast<unsigned char>(*handle->next++);
}

// Gives back the byte read last.
static void step_back(input_file *handle, int c) {
  if (c != -1) handle->next--;
}

static void rewind_file(input_file *handle, const char *name) {
  handle->next = handle->end = nullptr;
  if (!handle->source.rewind()) fatal(1, "error while reading %s: cannot rewind, exit\n", name);
}

// Ends the text at its first line feed or carriage return; returns its length.
static size_t cut_line(char *text) {
  size_t length = strcspn(text, "\r\n");
  text[length] = '\0';
  return length;
}


static void upper_case(char *text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

// Reads lines into buffer for as long as they begin with `mark`; the first
// line that does not (or the end of the file, as an empty text) stays.
static void skip_header_lines(input_file *handle, const char *name, text_buffer &buffer, char mark) {
  do {
    if (!read_line(handle, name, buffer)) return;
  } while (buffer.text[0] == mark);
}

// Appends the continuation lines of a FASTA sequence held, cut, in `sequence`,
// up to the next '>' (consumed) or the end of the file. Returns the length and
// the character that stopped it ('>' or -1).
static size_t append_fasta_lines(input_file *handle, const char *name, text_buffer &sequence, size_t length,
                                 text_buffer &line, int *stop) {
  for (;;) {
    int c = read_character(handle, name);
    if (c == '>' || c == -1) {
      *stop = c;
      return length;
    }
    step_back(handle, c);
    read_line(handle, name, line);
    size_t piece = cut_line(line.text);
    reserve(sequence, length + piece + 1);
    memcpy(sequence.text + length, line.text, piece + 1);
    length += piece;
  }
}

int number_of_sequences_in_file(input_file *handle, const char *name, text_buffer &line) {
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
      // Results of no sequence would pass for results: the run ends here.
      fatal(1, "Error, read file starts with line %s, witch is not fastq nor fasta format\n", line.text);
    }
  }
  rewind_file(handle, name);
  return count;
}

int get_next_sequence_and_comments_for_starters(input_file *handle, const char *name, text_buffer &sequence,
                                                text_buffer &comment, bool central_position_mode, text_buffer &line) {
  int c = read_character(handle, name);
  step_back(handle, c);
  if (c == '@')
    return get_next_sequence_and_comments_for_starters_fastq(handle, name, sequence, comment, central_position_mode,
                                                             line);
  if (c == '>')
    return get_next_sequence_and_comments_for_starters_fasta(handle, name, sequence, comment, central_position_mode,
                                                             line);
  read_line(handle, name, sequence, true);
  fatal(1, "could not determine if the file is fasta or fastq in line %s, exit\n", sequence.text);
}

int get_next_sequence_and_comments_for_starters_fasta(input_file *handle, const char *name, text_buffer &sequence,
                                                      text_buffer &comment, bool central_position_mode,
                                                      text_buffer &line) {
  if (!read_line(handle, name, comment)) return 0;
  skip_header_lines(handle, name, sequence, '>');
  int stop;
  size_t length = append_fasta_lines(handle, name, sequence, cut_line(sequence.text), line, &stop);
  step_back(handle, stop);  // the next record starts at this '>'
  if (!central_position_mode) upper_case(sequence.text, length);
  return static_cast<int>(length);
}

int get_next_sequence_and_comments_for_starters_fastq(input_file *handle, const char *name, text_buffer &sequence,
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

char *format_comment(const char *header) {
  if (header[0] == '>') header++;
  size_t length = strlen(header);
  if (length && header[length - 1] == '\n') length--;
  char *comment = static_cast<char *>(xmalloc(length + 1, "comment"));
  memcpy(comment, header, length);
  comment[length] = '\0';
  return comment;
}

}  // namespace reference
