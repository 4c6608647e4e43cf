#include "read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "fatal.h"
#include "sequence_reader.h"

namespace {

constexpr unsigned inflate_block = 1u << 18;

// Writes all n bytes; false when the reader is gone.
bool write_all(int fd, const char *bytes, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// Inflates the whole file into the pipe, then closes it. A reader that is
// gone (only when the reading has stopped) stops it, without a signal.
void read_ahead::inflate_into_pipe(gzFile compressed, const char *name, int pipe_in) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  char *block = static_cast<char *>(xmalloc(inflate_block, "read_ahead"));
  try {
    fatal_capture capture;
    for (;;) {
      const int got = gzread(compressed, block, inflate_block);
      if (got <= 0) {
        stop_on_zlib_error(compressed, name);
        break;
      }
      if (!write_all(pipe_in, block, static_cast<size_t>(got))) break;
    }
  } catch (captured_fatal &failure) {
    failure_ = std::move(failure);
    failed_ = true;
  }
  free(block);
  close(pipe_in);
}

read_ahead::read_ahead(gzFile compressed, const char *name) : text_(compressed), compressed_(compressed) {
  if (gzdirect(compressed)) return;
  // zlib would inflate a text that begins like gzip data a second time.
  const int first = gzgetc(compressed);
  if (first == -1) {
    stop_on_zlib_error(compressed, name);
    return;  // empty: nothing to overlap
  }
  gzungetc(first, compressed);
  int fds[2];
  if (first == 0x1f || pipe(fds) != 0) return;
#ifdef F_SETPIPE_SZ
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // fewer switches between the threads; a smaller pipe works too
#endif
  text_ = gzdopen(fds[0], "rb");
  if (!text_) fatal_alloc("read_ahead");
  gzbuffer(text_, 1 << 17);
  inflater_ = std::thread(&read_ahead::inflate_into_pipe, this, compressed, name, fds[1]);
}

const captured_fatal *read_ahead::finish() {
  if (inflater_.joinable()) inflater_.join();
  return failed_ ? &failure_ : nullptr;
}

read_ahead::~read_ahead() {
  if (text_ == compressed_) return;
  gzclose(text_);
  if (inflater_.joinable()) inflater_.join();
}
