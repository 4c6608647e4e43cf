// Node sequences and their per-read-set coverage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CoverageCounters.h"

// A DNA sequence, NUL-terminated: a private copy, or letters lent by the
// graph's block of sequences until the sequence first grows.
class Fragment {
 public:
  char *sequence;
  int length;  // strlen(sequence), kept in step with every change of the text

  explicit Fragment(const char *text);
  // The `length` letters at `letters` (NUL-terminated), which outlive it.
  Fragment(char *letters, int length);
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
  bool owned;       // storage is the fragment's own
  char *storage;    // sequence lies at storage + front
  size_t front;     // free bytes before the sequence
  size_t capacity;  // bytes of storage
  // Moves the sequence to new storage with `before` free bytes ahead of it and
  // at least `after` after it (the NUL included).
  void reallocate(size_t before, size_t after);
};

// A node's sequence with the place of its coverage counters: position p of
// the node is counter counters_at + p of each read set's block in the graph's
// counters (CoverageCounters.h).
class Mapped_Fragment : public Fragment {
 public:
  uint64_t counters_at = kUncounted;  // kUncounted until the counters are made

  explicit Mapped_Fragment(const char *text) : Fragment(text) {}
  Mapped_Fragment(char *letters, int length) : Fragment(letters, length) {}

  // As in Fragment; the counters described the old sequence and no longer
  // belong to the node.
  void append(const char *text, int len);
  void prepend(const char *text, int len);
};
