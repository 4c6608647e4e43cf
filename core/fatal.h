// Fatal-error helpers: a fatal condition writes one message and ends the
// process at once. There are no error codes passed between functions.
#pragma once

// Writes the formatted message to standard error and exits with `status`.
[[noreturn]] void fatal(int status, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// "cannot allocate memory for variable %s, exit\n" on standard error, exit 1.
[[noreturn]] void fatal_alloc(const char *variable);

// How a fatal condition ends the run: exit(status) by default. Fuzz harnesses
// and tests install a handler that throws, to regain control; a handler that
// returns is followed by exit(status).
using fatal_exit_handler = void (*)(int status);
void set_fatal_exit_handler(fatal_exit_handler handler);

// A thread that works ahead of the one reporting on the run (reading input)
// hands its fatal conditions over instead: while a deferral is installed for
// the calling thread, fatal() and fatal_exit() call it with the status and the
// message (empty when the caller wrote its own) and write nothing. The deferral
// must not return: it throws, and the thread stops.
using fatal_deferral = void (*)(int status, const char *message);
void set_thread_fatal_deferral(fatal_deferral deferral);

// Ends the run with `status` through the handler above (for fatal paths that
// write their own message, e.g. the usage text). Results not finished yet are
// removed first (output_file.h).
[[noreturn]] void fatal_exit(int status);

// Ends the run at once when `condition` is false: for invariants of the code
// itself, which no input can break, kept on in release builds. Writes
// "internal error: <message>" to standard error and aborts rather than going
// through the exit handler, so that a fuzz harness or a test that regains
// control on fatal paths still sees the breach as a crash.
[[noreturn]] void check_failed(const char *message);
inline void check(bool condition, const char *message) {
  if (__builtin_expect(!condition, 0)) check_failed(message);
}

// Allocation helpers that end the process with fatal_alloc(variable) on failure.
void *xmalloc(unsigned long bytes, const char *variable);
void *xcalloc(unsigned long count, unsigned long size, const char *variable);
void *xrealloc(void *ptr, unsigned long bytes, const char *variable);
