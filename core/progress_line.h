// The progress text of a run and the messages written beside it. A progress
// line rewritten in place with carriage returns is left open on its stream
// (no line feed after it) until the text that follows ends it. On a terminal,
// a message written meanwhile, on either stream, would be glued to it or
// written over it: the message writers first end the open line. What goes to
// files and pipes is left as it is. The terminal is the process's, so this
// state is too: the progress writers set it and every message writer, fatal()
// included, reads it.
#pragma once

#include <cstdio>

// The text just written to descriptor `fd` leaves a progress line open.
void progress_line_open(int fd);
// The progress line has been ended by the text written after it.
void progress_line_closed();
// Before a message: when a progress line is open on a terminal, ends it with
// a line feed on its descriptor.
void end_progress_line();

// Messages that travel with the progress text (on standard output, so that a
// pipe of it reads in order) are written by this, to standard output, or to
// standard error while the progress text is dropped (verilap_graph -s).
void progress_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void drop_progress_text();

// Any other message (a warning, an error) to `stream`, after ending an open
// progress line.
void write_message(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
