#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fatal.h"

namespace {

// The descriptor a path names by itself, or -1: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N and /proc/self/fd/N (also through this process's
// number or thread-self).
int descriptor_name(const std::string &path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string number;
  for (const std::string &folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    std::string("/proc/thread-self/fd/"),
                                    "/proc/" + std::to_string(getpid()) + "/fd/"})
    if (path.compare(0, folder.size(), folder) == 0) number = path.substr(folder.size());
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
  return atoi(number.c_str());
}

// Where writing a path lands, found as open() would find it.
struct output_target {
  int error = 0;        // errno when the path can take no result
  int descriptor = -1;  // a descriptor name
  std::string path;     // the target, links followed
  bool exists = false;
  int missing = 0;  // why stat found no target
  struct stat st {};
};

output_target resolve(const char *given) {
  output_target t;
  if (!*given) {
    t.error = ENOENT;
    return t;
  }
  t.path = given;
  for (int hops = 0;; hops++) {
    if ((t.descriptor = descriptor_name(t.path)) >= 0) return t;
    struct stat st;
    if (lstat(t.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == 40) {
      t.error = ELOOP;
      return t;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(t.path.c_str(), link, sizeof link - 1);
    if (n < 0) break;
    link[n] = '\0';
    const size_t slash = t.path.rfind('/');
    t.path = link[0] == '/' || slash == std::string::npos ? std::string(link) : t.path.substr(0, slash + 1) + link;
  }
  t.exists = stat(t.path.c_str(), &t.st) == 0;
  t.missing = t.exists ? 0 : errno;
  if (t.missing == ELOOP) t.error = ELOOP;  // a loop through a folder link
  return t;
}

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What a path names, for the same-file check: an existing regular file by
// device and inode, a file not there yet by its directory and name.
struct file_key {
  bool comparable = false;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // file not there yet: its name in the directory
};

file_key identify(const char *path) {
  file_key id;
  output_target t = resolve(path);
  if (t.error) return id;
  if (t.descriptor >= 0) t.exists = fstat(t.descriptor, &t.st) == 0;
  if (t.exists) {
    if (!S_ISREG(t.st.st_mode)) return id;
    id.comparable = id.exists = true;
    id.device = t.st.st_dev;
    id.inode = t.st.st_ino;
    return id;
  }
  if (t.descriptor >= 0 || t.missing != ENOENT) return id;
  const std::string folder = folder_of(t.path);
  struct stat st;
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return id;
  id.comparable = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.name = t.path.substr(folder.size());
  return id;
}

// Temporary files of the outputs not committed yet. A fatal error can end
// the run from deep inside a reader or from a mapping thread, where the
// outputs of main are out of reach and their destructors never run:
// fatal_exit removes these files through this list, and so does a signal
// that ends the run. Only the thread that opens and commits outputs changes
// it; the slots are atomic for the signal handler, and so are the marks that
// hold a signal back while a run's results are renamed.
constexpr int kMaxUnfinished = 16;
std::atomic<const char *> unfinished[kMaxUnfinished];
std::atomic<bool> renaming{false};
std::atomic<int> held_signal{0};

// Interrupted or terminated: the temporary files go, then the signal takes
// its default course (the run ends as it would have). While the results are
// renamed, the signal waits for the last rename.
extern "C" void remove_and_end(int signal_number) {
  if (renaming.load()) {
    held_signal.store(signal_number);
    return;
  }
  remove_unfinished_outputs();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Signals that end a run by default end it through remove_and_end; a signal
// the caller ignores (nohup) stays ignored.
void remove_on_signals() {
  for (int signal_number : kEndingSignals) {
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

// Longest part of the target's name, and of the machine's name, kept in a
// temporary name, so that the additions stay within the file system's name
// length.
constexpr size_t kMaxNameKept = 160, kMaxHostKept = 40;

// The machine's name as temporary names carry it: letters, digits and '-'
// up to the first other character.
std::string host_name() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "host";
  std::string kept;
  for (const char *c = host; *c && kept.size() < kMaxHostKept; c++) {
    if (!isalnum(static_cast<unsigned char>(*c)) && *c != '-') break;
    kept += *c;
  }
  return kept.empty() ? "host" : kept;
}

// Removes the temporary files `<stem><pid>.<n>.tmp` in `folder` whose
// process is gone: a run of this machine ended by SIGKILL (or a crash) left
// them. Files of a process still running, or of another user's, stay.
void remove_stale(const std::string &folder, const std::string &stem) {
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const struct dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    if (strncmp(name, stem.c_str(), stem.size()) != 0) continue;
    const char *p = name + stem.size();
    char *end;
    const long pid = strtol(p, &end, 10);
    if (end == p || *end != '.' || pid <= 0 || pid > INT_MAX || pid == getpid()) continue;
    p = end + 1;
    strtol(p, &end, 10);
    if (end == p || strcmp(end, ".tmp") != 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlink((folder + name).c_str());
  }
  closedir(dir);
}

// Gives the new file the owner and group of the one it replaces where the
// user may (root), else the group alone where the user belongs to it; true
// when the new file has them.
bool keep_owner(int fd, const struct stat &replaced) {
  if (replaced.st_uid == geteuid() && replaced.st_gid == getegid()) return true;
  return fchown(fd, replaced.st_uid, replaced.st_gid) == 0 ||
         (replaced.st_uid == geteuid() && fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0);
}

// Opens a stream over a new descriptor; false (errno set) when either fails.
FILE *stream_over(int fd) {
  if (fd < 0) return nullptr;
  FILE *stream = fdopen(fd, "w");
  if (!stream) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return stream;
}

}  // namespace

bool same_file(const char *a, const char *b) {
  const file_key x = identify(a), y = identify(b);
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

bool output_file::open(const char *path, int standard_output) {
  discard();
  path_ = path;
  const output_target t = resolve(path);
  if (t.error) {
    errno = t.error;
    return false;
  }
  if (t.descriptor >= 0) {
    const int named = t.descriptor == STDOUT_FILENO ? standard_output : t.descriptor;
    stream_ = stream_over(fcntl(named, F_DUPFD_CLOEXEC, 3));
    return stream_ != nullptr;
  }
  target_ = t.path;
  if (t.exists && S_ISDIR(t.st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (t.exists && !S_ISREG(t.st.st_mode)) {
    stream_ = fopen(target_.c_str(), "w");
    return stream_ != nullptr;
  }
  const std::string folder = folder_of(target_), name = target_.substr(folder.size());
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  if (!t.exists) {
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() > static_cast<size_t>(longest)) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  // A file the user could not open for writing is not replaced either.
  if (t.exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return false;
  const std::string stem = folder + "." + name.substr(0, kMaxNameKept) + "." + host_name() + ".";
  remove_stale(folder, stem);
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
    temporary_ = stem + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temporary_.clear();
    if (!t.exists || (errno != EACCES && errno != EPERM)) return false;
    // The folder takes no new file, but the file is writable: written in
    // place, its old content cut at the close.
    stream_ = stream_over(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
    cut_at_close_ = stream_ != nullptr;
    return stream_ != nullptr;
  }
  remember(temporary_.c_str());
  if (t.exists) {
    // A file replaced keeps its owner where the user may give it, and its
    // permissions; a new one gets those fopen gives.
    keep_owner(fd, t.st);
    fchmod(fd, t.st.st_mode & 07777);
  }
  stream_ = stream_over(fd);
  if (!stream_) {
    const int saved = errno;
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
  if (cut_at_close_) {
    cut_at_close_ = false;
    const off_t end = fflush(out) == 0 ? ftello(out) : -1;
    if (end < 0 || ftruncate(fileno(out), end) != 0) {
      const int saved = errno;
      fclose(out);
      errno = saved;
      return false;
    }
  }
  return close_stream(out);
}

bool output_file::rename_into_place() {
  if (temporary_.empty()) return true;
  const bool renamed = rename(temporary_.c_str(), target_.c_str()) == 0;
  const int saved = errno;
  if (!renamed) unlink(temporary_.c_str());
  forget(temporary_.c_str());
  temporary_.clear();
  errno = saved;
  return renamed;
}

bool output_file::commit() {
  if (!close()) {
    const int saved = errno;
    discard();
    errno = saved;
    return false;
  }
  return rename_into_place();
}

void output_file::discard() {
  if (stream_) fclose(stream_);
  stream_ = nullptr;
  cut_at_close_ = false;
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  forget(temporary_.c_str());
  temporary_.clear();
}

output_file *commit_together(output_file *const *files, size_t count, void (*between_renames)()) {
  for (size_t i = 0; i < count; i++)
    if (!files[i]->close()) return files[i];
  // This thread holds the signals back; another thread that takes one
  // finds the renames under way and leaves it for after them.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal_number : kEndingSignals) sigaddset(&ending, signal_number);
  renaming.store(true);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  output_file *failed = nullptr;
  for (size_t i = 0; i < count && !failed; i++) {
    if (!files[i]->rename_into_place()) failed = files[i];
    if (between_renames && i + 1 < count) between_renames();
  }
  const int saved = errno;
  renaming.store(false);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (const int held = held_signal.exchange(0)) remove_and_end(held);
  errno = saved;
  return failed;
}

void remove_unfinished_outputs() {
  for (const std::atomic<const char *> &slot : unfinished)
    if (const char *temporary = slot.load()) unlink(temporary);
}
