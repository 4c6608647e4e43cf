// Result files: never written over an input, and present whole or not at all.
//
// A result goes to a temporary file beside its target and is renamed over the
// target only once the run has written it all (`commit`). A run that ends on
// a fatal error or a signal removes its temporary files on the way out, so an
// existing file keeps its content and a new one does not appear half
// written. Targets that are not regular files (a device such as /dev/null, a
// pipe) are written directly. Standard output is never an output_file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// True when the two paths name the same regular file: the same device and
// inode for files that exist, the same directory and name for files that do
// not exist yet. Devices, pipes and other non-regular files are never the
// same file for this check (writing /dev/null twice harms nothing).
bool same_file(const char *a, const char *b);

// Ends the run (status 1, one line naming both paths) when an output is the
// same file as an input or as an output listed before it. Called before any
// output of the run is opened; standard input ("-") is not listed by callers.
void refuse_outputs_over_inputs(const std::vector<const char *> &inputs, const std::vector<const char *> &outputs);

// Closes `out` (standard output and standard error are only flushed) and
// tells whether every write to it went through; on failure errno describes
// why (EIO when the stream only holds its error flag).
bool close_stream(FILE *out);

class output_file {
 public:
  output_file() = default;
  ~output_file();  // a result not committed is removed
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;

  // Opens the temporary file of `path` (kept as given, for messages); false
  // with errno set when it cannot be created. An output already open is
  // discarded first.
  bool open(const char *path);
  bool is_open() const { return stream_ != nullptr; }
  FILE *stream() const { return stream_; }
  const char *path() const { return path_; }
  // Where the bytes go until commit(): the temporary file, or the target
  // when it is written directly; for writers that open files by name.
  const char *write_path() const { return temporary_.empty() ? target_.c_str() : temporary_.c_str(); }

  // Closes the stream; true when every write went through (errno otherwise).
  // The result stays out of sight until commit().
  bool close();
  // Closes the stream if still open, then renames the result over its
  // target; false with errno when either fails (the temporary file is then
  // removed and the target left as it was).
  bool commit();
  // Drops the result now: the temporary file is removed, the target untouched.
  void discard();

 private:
  FILE *stream_ = nullptr;
  const char *path_ = nullptr;
  std::string target_;     // where the result goes: path_, or the file a symbolic link names
  std::string temporary_;  // empty when the target is written directly
};

// Removes the temporary file of every output not committed yet. fatal_exit
// calls it, and so do SIGINT, SIGTERM, SIGHUP and SIGPIPE once an output is
// open (unless the caller ignores them); nothing else needs to.
void remove_unfinished_outputs();
