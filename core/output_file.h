// Result files: never written over an input, and present whole or not at all.
//
// A result goes to a temporary file beside its target and is renamed over the
// target only once the run has written it all (`commit`, or `commit_together`
// for all the results of a run). A run that ends on a fatal error or a signal
// removes its temporary files on the way out, so an existing file keeps its
// content and a new one does not appear half written. A path is taken as
// open() would take it: symbolic links are followed (a loop is refused), and
// a target that is not a regular file (a device such as /dev/null, a pipe, or
// a descriptor name such as /dev/stdout, /dev/fd/3, /proc/self/fd/1) is
// written in place, without a temporary file, the descriptor names through
// the descriptor as it is open (a log opened for appending is appended to).
// A regular file in a folder the user cannot write, but that the user can
// write, is written in place too (not atomically then). Standard output is
// never an output_file unless named so.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// True when the two paths name the same regular file, each taken as open()
// would take it: the same device and inode for files that exist (through
// links, and through descriptor names), the same directory and name for files
// not there yet (a dangling link names its missing target). Devices, pipes
// and other non-regular files are never the same file for this check (writing
// /dev/null twice harms nothing).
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
  // with errno set when the path cannot take a result: empty (ENOENT), a name
  // longer than its folder takes (ENAMETOOLONG), a link loop (ELOOP), a
  // folder (EISDIR), an existing file the user could not open for writing
  // (EACCES), or a temporary file that cannot be created. Temporary files
  // that runs ended by SIGKILL left for the same target on this machine are
  // removed first. `standard_output` is the descriptor that /dev/stdout and
  // its kin name (a run that moved its standard output aside gives the one
  // the user gave it). An output already open is discarded first.
  bool open(const char *path, int standard_output = STDOUT_FILENO);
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
  friend output_file *commit_together(output_file *const *, size_t, void (*)());
  bool rename_into_place();
  FILE *stream_ = nullptr;
  const char *path_ = nullptr;
  std::string target_;     // where the result goes: path_, or the file a symbolic link names
  std::string temporary_;  // empty when the target is written in place
  bool cut_at_close_ = false;  // a regular file written in place: its old tail goes at the close
};

// Commits the results of one run together: all are closed first, then all
// renamed with the signals that end a run held back until the last rename,
// so that a run ends with all of its results or with none of them (a signal
// held back then ends the run). Outputs never opened are skipped. Returns
// the first output that failed (errno set; the run is to end, which removes
// what is left), or null. `between_renames`, when given, is called after each
// rename but the last (tests send a signal there).
output_file *commit_together(output_file *const *files, size_t count, void (*between_renames)() = nullptr);

// Removes the temporary file of every output not committed yet. fatal_exit
// calls it, and so do SIGINT, SIGTERM, SIGHUP and SIGPIPE once an output is
// open (unless the caller ignores them); nothing else needs to.
void remove_unfinished_outputs();
