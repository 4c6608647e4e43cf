// Node sequences and their per-read-set coverage.
#pragma once

#include <cstddef>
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

  // Adds the first `len` bytes of text after the sequence, or before it.
  // Merging a chain grows one sequence at both ends: the room kept on the
  // growing side makes each addition cost its own length, not the sequence's.
  void append(const char *text, int len);
  void prepend(const char *text, int len);
  // Whether the sequence equals its own reverse complement (needs `comp`).
  bool isPalindromic() const;

 private:
  char *storage;    // sequence lies at storage + front
  size_t front;     // free bytes before the sequence
  size_t capacity;  // bytes of storage
  // Moves the sequence to new storage with `before` free bytes ahead of it and
  // at least `after` after it (the NUL included).
  void reallocate(size_t before, size_t after);
};

// A node's sequence with one row of coverage counters per read set: counter p
// of row i counts the reads of read set i + 1 covering position p. Counters
// stop at 255.
class Mapped_Fragment : public Fragment {
 public:
  uint8_t **coverage;  // absent (null) until alloc_coverage
  int coverage_rows;

  explicit Mapped_Fragment(const char *text);
  ~Mapped_Fragment();

  // n zeroed rows, each as long as the sequence.
  void alloc_coverage(int n);
  // As in Fragment; the coverage rows described the old sequence and go.
  void append(const char *text, int len);
  void prepend(const char *text, int len);
  void release_coverage();
};

// Mean of row j over the fragment's positions, summed in single precision in
// position order, as the graph JSON gives it; 0 for an empty sequence or a
// fragment without counters.
float average_coverage(const Mapped_Fragment &f, int j);
