#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

namespace {

// What a path names, for the same-file check: an existing regular file by
// device and inode, a file not there yet by its directory and name.
struct file_identity {
  bool comparable = false;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // file not there yet: its name in the directory
};

file_identity identify(const char *path) {
  file_identity id;
  struct stat st;
  if (stat(path, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return id;
    id.comparable = id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  if (errno != ENOENT) return id;
  const char *slash = strrchr(path, '/');
  const std::string directory = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : ".";
  if (stat(directory.c_str(), &st) != 0) return id;
  id.comparable = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.name = slash ? slash + 1 : path;
  return id;
}

// Temporary files of the outputs not committed yet. A fatal error can end
// the run from deep inside a reader or from a mapping thread (which leaves
// through _exit), where the outputs of main are out of reach and their
// destructors never run: fatal_exit removes these files through this list,
// and so does a signal that ends the run. Only the thread that opens and
// commits outputs changes it; the slots are atomic for the signal handler.
constexpr int kMaxUnfinished = 16;
std::atomic<const char *> unfinished[kMaxUnfinished];

// Interrupted or terminated: the temporary files go, then the signal takes
// its default course (the run ends as it would have).
extern "C" void remove_and_end(int signal_number) {
  remove_unfinished_outputs();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Signals that end a run by default end it through remove_and_end; a signal
// the caller ignores (nohup) stays ignored.
void remove_on_signals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = remove_and_end;
    sigemptyset(&handler.sa_mask);
    sigaction(signal_number, &handler, nullptr);
  }
}

void remember(const char *temporary) {
  remove_on_signals();
  for (std::atomic<const char *> &slot : unfinished)
    if (!slot.load()) {
      slot.store(temporary);
      return;
    }
  unlink(temporary);
  fatal(1, "more than %d output files open at once, exit\n", kMaxUnfinished);
}

void forget(const char *temporary) {
  for (std::atomic<const char *> &slot : unfinished)
    if (slot.load() == temporary) slot.store(nullptr);
}

// Longest part of the target's name kept in a temporary name, so that the
// additions stay within the file system's name length.
constexpr size_t kMaxNameKept = 200;

}  // namespace

bool same_file(const char *a, const char *b) {
  const file_identity x = identify(a), y = identify(b);
  return x.comparable && y.comparable && x.exists == y.exists && x.device == y.device && x.inode == y.inode &&
         x.name == y.name;
}

void refuse_outputs_over_inputs(const std::vector<const char *> &inputs, const std::vector<const char *> &outputs) {
  for (size_t i = 0; i < outputs.size(); i++) {
    if (!outputs[i]) continue;
    for (const char *input : inputs)
      if (input && same_file(outputs[i], input))
        fatal(1, "the output file %s is the input file %s; exit\n", outputs[i], input);
    for (size_t j = 0; j < i; j++)
      if (outputs[j] && same_file(outputs[i], outputs[j]))
        fatal(1, "the output files %s and %s are one file; exit\n", outputs[j], outputs[i]);
  }
}

bool close_stream(FILE *out) {
  const bool write_failed = ferror(out) != 0;
  const int write_errno = errno;
  const bool close_failed = (out == stdout || out == stderr ? fflush(out) : fclose(out)) != 0;
  if (close_failed) return false;
  if (write_failed) errno = write_errno ? write_errno : EIO;
  return !write_failed;
}

output_file::~output_file() { discard(); }

bool output_file::open(const char *path) {
  discard();
  path_ = path;
  target_ = path;
  struct stat st;
  // Write through links, as opening the path would: the file a link names
  // gets the result (created when it is not there yet) and the link stays.
  for (int hops = 0; hops < 40 && lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode); hops++) {
    char link[PATH_MAX];
    const ssize_t n = readlink(target_.c_str(), link, sizeof link - 1);
    if (n < 0) break;
    link[n] = '\0';
    const size_t slash = target_.rfind('/');
    target_ = link[0] == '/' || slash == std::string::npos ? std::string(link) : target_.substr(0, slash + 1) + link;
  }
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    stream_ = fopen(target_.c_str(), "w");
    return stream_ != nullptr;
  }
  const size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = target_.substr(directory.size()).substr(0, kMaxNameKept);
  const std::string stem = directory + "." + name + "." + std::to_string(getpid()) + ".";
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
    temporary_ = stem + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temporary_.clear();
    return false;
  }
  remember(temporary_.c_str());
  // A file replaced keeps its permissions; a new one gets those fopen gives.
  if (exists) fchmod(fd, st.st_mode & 07777);
  stream_ = fdopen(fd, "w");
  if (!stream_) {
    const int saved = errno;
    ::close(fd);
    discard();
    errno = saved;
    return false;
  }
  return true;
}

bool output_file::close() {
  if (!stream_) return true;
  FILE *out = stream_;
  stream_ = nullptr;
  return close_stream(out);
}

bool output_file::commit() {
  if (!close()) {
    const int saved = errno;
    discard();
    errno = saved;
    return false;
  }
  if (temporary_.empty()) return true;
  const bool renamed = rename(temporary_.c_str(), target_.c_str()) == 0;
  const int saved = errno;
  if (!renamed) unlink(temporary_.c_str());
  forget(temporary_.c_str());
  temporary_.clear();
  errno = saved;
  return renamed;
}

void output_file::discard() {
  if (stream_) fclose(stream_);
  stream_ = nullptr;
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  forget(temporary_.c_str());
  temporary_.clear();
}

void remove_unfinished_outputs() {
  for (const std::atomic<const char *> &slot : unfinished)
    if (const char *temporary = slot.load()) unlink(temporary);
}
