// The ordered batch pipeline of both programs: read files cut into blocks of
// whole records (fastx_reader.h), each block parsed and mapped by a worker,
// then finished in order, on a fixed number of threads.
//
// Every thread does every step: it finishes the batch whose turn has come
// when one is waiting, else reads the next block of a file nobody is reading
// (the reading of one file is serial, files are read side by side), else
// inflates blocks of a BGZF file read ahead (byte_source::shared_inflating),
// else parses and maps a block read, else decodes a gzip file's stream ahead
// of its reading. A gzip file is inflated by the thread that reads it when
// nobody has decoded ahead, a BGZF file by these threads too, so `threads`
// is the number of busy threads in all; with one thread, a gzip file is
// inflated on a thread of its own beside it, which also prepares (parses)
// the batches it reads and finishes them.
//
// Batches are finished in order: file after file, block after block
// (`in_file_order`), or each file's blocks in order with the files finished
// side by side. A stage may split the in-order work of a batch into parts
// (apply()), each a chain of its own: part j of a file's batches is run in
// batch order, one at a time, side by side with the other parts, and a
// batch is finished once all its parts are run. At most two batches per thread are in flight. A hand-over
// wakes one waiting thread, the one that went to sleep last.
//
// A step that throws (memory exhausted) ends the run once the other threads
// are done with theirs, as fatal_alloc() does, with nothing half written
// left in place (output_file.h).
#pragma once

#include <memory>
#include <vector>

#include "fastx_reader.h"

struct pipeline_batch {
  virtual ~pipeline_batch() = default;
  int file = 0;
  long long number = 0;  // in its file
  record_block block;
  bool prepared = false;  // prepare() has been run on it
  // Set by the worker: no later batch of its file has its parts applied.
  bool ends_file = false;
  int parts_applied = 0;
  int parts_applying = 0;
  // The file could not be opened: the batch is its only one, empty.
  bool open_failed = false;
  int open_errno = 0;
};

// Parses and maps blocks: one per thread, with the thread's own buffers.
class pipeline_worker {
 public:
  virtual ~pipeline_worker() = default;
  // The first part of the work (parsing), which the thread that only reads
  // beside one mapping thread takes on; then work() does the rest.
  virtual void prepare(pipeline_batch &) {}
  virtual void work(pipeline_batch &batch) = 0;
};

class pipeline_stages {
 public:
  virtual ~pipeline_stages() = default;
  virtual std::unique_ptr<pipeline_batch> make_batch() = 0;
  virtual std::unique_ptr<pipeline_worker> make_worker() = 0;
  // The batch's turn, one call at a time per file (in file order: one at a
  // time). False gives up the files after this one: they are read and
  // finished no further.
  virtual bool finish(pipeline_batch &batch) = 0;
  // The parts of the in-order work of every batch (0: none, finish() does
  // it all), and the running of one of them: part j of a file's batches in
  // batch order, one at a time; different parts and files side by side;
  // all of a batch's parts before its finish().
  virtual int parts() const { return 0; }
  virtual void apply(pipeline_batch &, int) {}
};

struct pipeline_settings {
  int threads = 1;
  bool in_file_order = true;
};

// Threads that may share the inflating of a gzip read file (its BGZF blocks,
// or its stream decoded ahead) in a pipeline of `threads` threads (0: the
// thread that reads it inflates it).
int block_threads(int threads);

// Runs the read files through the stages; `files` are the files' block
// readers, opened already or opened at their first block. Threads that
// cannot be started are done without, with a warning on standard error.
void run_pipeline(std::vector<std::unique_ptr<fastx_block_reader>> &files, const pipeline_settings &settings,
                  pipeline_stages &stages);
