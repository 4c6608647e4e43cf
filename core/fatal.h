// Fatal-error helpers: a fatal condition writes one message and ends the
// process at once. There are no error codes passed between functions.
#pragma once

// Writes the formatted message to standard error and exits with `status`.
[[noreturn]] void fatal(int status, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// "cannot allocate memory for variable %s, exit\n" on standard error, exit 1.
[[noreturn]] void fatal_alloc(const char *variable);

// Allocation helpers that end the process with fatal_alloc(variable) on failure.
void *xmalloc(unsigned long bytes, const char *variable);
void *xcalloc(unsigned long count, unsigned long size, const char *variable);
void *xrealloc(void *ptr, unsigned long bytes, const char *variable);
