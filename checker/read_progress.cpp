/*
 * Keeps a counter of reads per read set and writes their sum and rate as one line. update() stores
 * its count without a lock, then writes only when no other thread holds writing_ and the throttle
 * agrees; finish() waits for the lock and skips the throttle. write() needs writing_ held, as it
 * changes line_ and shown_.
 */
#include "read_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "progress_line.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

read_progress::read_progress(int fd, int read_sets)
    : fd_(fd),
      terminal_(isatty(fd) != 0),
      read_sets_(static_cast<size_t>(read_sets > 0 ? read_sets : 0)),
      reads_(new std::atomic<long long>[read_sets_]),
      start_(std::chrono::steady_clock::now()),
      throttle_(terminal_ ? 0.25 : 10.0) {
  winsize size{};
  for (size_t s = 0; s < read_sets_; s++) reads_[s] = 0;
  // One column stays free: 80 columns give lines of at most 79 letters. If the size is not known,
  // width_ stays 0 and nothing is cut.
  if (terminal_ && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width_ = size.ws_col - 1u;
  // On a terminal the line appears at the first batch; a log gets its first
  // line after the first interval.
  if (!terminal_) throttle_.due(0);
}

void read_progress::update(int read_set, long long reads) {
  if (read_set < 0 || static_cast<size_t>(read_set) >= read_sets_) return;
  reads_[static_cast<size_t>(read_set)] = reads;
  // The count is already stored, so a thread that gives up here loses nothing: the next line sums
  // it.
  std::unique_lock<std::mutex> lock(writing_, std::try_to_lock);
  if (lock.owns_lock() && throttle_.due(seconds_since(start_))) write(false);
}

void read_progress::finish() {
  std::lock_guard<std::mutex> lock(writing_);
  write(true);
}

void read_progress::write(bool last) {
  long long total = 0;
  for (size_t s = 0; s < read_sets_; s++) total += reads_[s];
  const double seconds = seconds_since(start_);
  const long long rate = seconds > 0 ? static_cast<long long>(static_cast<double>(total) / seconds) : 0;
  char figure[64];
  snprintf(figure, sizeof figure, "mapping: %lld reads, %lld reads/s (", total, rate);
  line_ = figure;
  for (size_t s = 0; s < read_sets_; s++) {
    snprintf(figure, sizeof figure, "%sC%zu %lld", s ? ", " : "", s + 1, reads_[s].load());
    line_ += figure;
  }
  line_ += ")";
  if (!terminal_) {
    line_ += "\n";
    if (::write(fd_, line_.data(), line_.size()) < 0) return;  // a log that cannot be written is left alone
    return;
  }
  if (width_ && line_.size() > width_) line_.resize(width_);
  const size_t length = line_.size();
  // A line of 40 letters after one of 46 gets 6 blanks, and shown_ becomes 40.
  if (length < shown_) line_.append(shown_ - length, ' ');  // blanks over the end of a longer line
  shown_ = length;
  line_.insert(0, "\r");
  if (last) line_ += "\n";
  // The line bypasses stdio, so buffered output has to leave first to keep its place before it.
  fflush(stdout);
  if (::write(fd_, line_.data(), line_.size()) < 0) return;
  if (last)
    progress_line_closed();
  else
    progress_line_open(fd_);
}
