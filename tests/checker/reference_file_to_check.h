// The reader of the file to check as it was before it went through the core
// FASTA/FASTQ reader: its own line reader over the byte source, a counting
// pass, a rewind and a reading pass, one record per call. Kept as the
// reference the core reader's file_to_check rule is compared with.
//
// Every file is read through the byte source, so plain and gzip-compressed
// files are read alike. Lines end at LF or CR LF (a last line without LF is a
// line too); a line, sequence, header, read or quality line of any length is
// read whole, the buffers growing as needed. Damaged gzip data or a failed
// read is never taken for the end of the file: it ends the process with
// "error while reading %s: %s, exit\n" (file name, the byte source's account
// of the damage) on standard error and status 1. A NUL byte inside a line is
// damaged input too: "error while reading %s: NUL byte in a line, exit\n",
// status 1 (the first line of the file to check is only examined, so a file of
// another format still gets the counter's message).
#pragma once

#include <cstddef>

#include "byte_source.h"

namespace reference {

// An input file being read: its byte source and the unread part of the block
// last taken from it.
struct input_file {
  byte_source source;
  const char *next = nullptr;
  const char *end = nullptr;
};

// Opens an input file, gzip inflated on a thread of its own with read_ahead;
// nullptr, errno set, when it cannot be opened.
input_file *open_input(const char *path, bool read_ahead = false);
void close_input(input_file *handle);

// A growable, always NUL-terminated text buffer.
struct text_buffer {
  char *text;
  size_t size;           // bytes allocated
  const char *variable;  // named in the out-of-memory message when it grows
};

// Zero-filled buffer of `size` bytes; allocation failure ends the process
// with the out-of-memory message naming `variable`.
text_buffer allocate_text_buffer(size_t size, const char *variable);
void free_text_buffer(text_buffer &buffer);

// Initial sizes; the buffers grow past them when a record needs it.
constexpr size_t line_buffer_size = 0x100000;
constexpr size_t sequence_buffer_size = 0x100000;
constexpr size_t comment_buffer_size = 0x20000;

// Records of a FASTA (header runs count once) or FASTQ (lines 1, 5, 9, ...
// beginning with '@') file; 0 for an empty file. A file that begins with
// neither '>' nor '@' ends the run with a message. The handle is rewound on
// return.
int number_of_sequences_in_file(input_file *handle, const char *name, text_buffer &line);

// Next record of the file to check (`handle`, named `name`): its header line
// into `comment` (as read, line feed included), its sequence into `sequence`
// (lines joined, upper-cased unless in bubble mode). Returns the sequence
// length; 0 at the end of the file, for a FASTQ record cut short, and for an
// empty sequence.
int get_next_sequence_and_comments_for_starters(input_file *handle, const char *name, text_buffer &sequence,
                                                text_buffer &comment, bool central_position_mode, text_buffer &line);
int get_next_sequence_and_comments_for_starters_fasta(input_file *handle, const char *name, text_buffer &sequence,
                                                      text_buffer &comment, bool central_position_mode,
                                                      text_buffer &line);
int get_next_sequence_and_comments_for_starters_fastq(input_file *handle, const char *name, text_buffer &sequence,
                                                      text_buffer &comment, bool central_position_mode,
                                                      text_buffer &line);

// New copy of a header without one leading '>' and without a final line feed.
char *format_comment(const char *header);

}  // namespace reference
