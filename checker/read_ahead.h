// Decompression of a gzip read file on a thread of its own, overlapping the
// mapping of its reads: the thread inflates the file into a pipe, which the
// readers then read as a plain file. They see exactly the text they would
// have read from the file itself; damaged gzip data ends the text there, and
// the readers, on reaching that end, take the failure (with the readers'
// message) from finish().
#pragma once

#include <zlib.h>

#include <thread>

#include "fatal.h"

class read_ahead {
 public:
  // Starts inflating `compressed` (named `name` in messages) when it holds
  // gzip data whose text cannot be taken for gzip data again; otherwise the
  // readers read `compressed` itself.
  read_ahead(gzFile compressed, const char *name);
  // Waits for the thread; `compressed` stays open.
  ~read_ahead();
  read_ahead(const read_ahead &) = delete;
  read_ahead &operator=(const read_ahead &) = delete;

  // The handle to read the text from.
  gzFile handle() const { return text_; }

  // Once the text has been read to its end: waits for the thread and gives
  // the failure that ended the text early, or null.
  const captured_fatal *finish();

 private:
  void inflate_into_pipe(gzFile compressed, const char *name, int pipe_in);

  gzFile text_;
  gzFile compressed_;
  std::thread inflater_;
  bool failed_ = false;
  captured_fatal failure_;
};
