// Inflate rate of the byte source: reads a whole file block by block, as the
// programs do, and prints the bytes delivered and the rate.
// Usage: inflate_rate <file> [ahead]   ("ahead": inflate on a thread of its own)
#include <chrono>
#include <cstdio>
#include <cstring>

#include "byte_source.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <file> [ahead]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  byte_source source;
  if (!source.open(argv[1], argc > 2 && strcmp(argv[2], "ahead") == 0)) {
    perror(argv[1]);
    return 1;
  }
  unsigned long long bytes = 0;
  const char *data;
  size_t length;
  while (source.next_block(data, length)) bytes += length;
  if (source.failed()) {
    fprintf(stderr, "%s: %s\n", argv[1], source.failure());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%llu bytes in %.3f s: %.0f MB/s\n", bytes, seconds, bytes / seconds / 1e6);
  return 0;
}
