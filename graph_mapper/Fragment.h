// Node sequences and their per-read-set coverage.
#pragma once

#include <cstdint>

// A DNA sequence, owned as a private NUL-terminated copy.
class Fragment {
 public:
  char *sequence;
  int length;  // strlen(sequence), kept in step with every change of the text

  explicit Fragment(const char *text);
  ~Fragment();
  Fragment(const Fragment &) = delete;
  Fragment &operator=(const Fragment &) = delete;

  // Replaces the sequence by the first `len` bytes of text.
  void set_sequence(const char *text, int len);
  // Whether the sequence equals its own reverse complement (needs `comp`).
  bool isPalindromic() const;
};

// A node's sequence with one row of coverage counters per read set: counter p
// of row i counts the reads of read set i + 1 covering position p. Counters
// stop at 255.
class Mapped_Fragment : public Fragment {
 public:
  uint8_t **coverage;  // absent (null) until alloc_coverage_quality
  int coverage_rows;

  explicit Mapped_Fragment(const char *text);
  ~Mapped_Fragment();

  // n zeroed rows, each as long as the sequence.
  void alloc_coverage_quality(int n);
  // Replaces the sequence; the coverage rows described the old one and go.
  void set_sequence(const char *text, int len);
  void release_coverage();
};
