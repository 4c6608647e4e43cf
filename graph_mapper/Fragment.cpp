/*
 * Keeps a NUL-terminated DNA sequence inside a larger buffer with spare room at either end.
 * Additions fill that room, and reallocate makes more when it runs out, turning lent letters into
 * an owned copy.
 */
#include "Fragment.h"

#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "nucleotide.h"

Fragment::Fragment(const char *text) : sequence(nullptr), length(0), owned(true), storage(nullptr), front(0), capacity(0) {
  const size_t len = strlen(text);
  storage = static_cast<char *>(xmalloc(len + 1, "sequence"));
  memcpy(storage, text, len + 1);
  sequence = storage;
  length = static_cast<int>(len);
  capacity = len + 1;
}

// No byte is spare, so adding even one letter moves the text to owned storage and leaves the lent
// block unchanged.
Fragment::Fragment(char *letters, int length)
    : sequence(letters), length(length), owned(false), storage(letters), front(0),
      capacity(static_cast<size_t>(length) + 1) {}

Fragment::~Fragment() {
  if (owned) free(storage);
}

void Fragment::reallocate(size_t before, size_t after) {
  const size_t len = static_cast<size_t>(length);
  char *grown = static_cast<char *>(xmalloc(before + len + after, "sequence"));
  // Must precede the free, as sequence points into the old storage; the NUL comes along, so after
  // must be at least 1.
  memcpy(grown + before, sequence, len + 1);
  if (owned) free(storage);
  owned = true;
  storage = grown;
  front = before;
  capacity = before + len + after;
  sequence = storage + front;
}

void Fragment::append(const char *text, int len) {
  const size_t n = static_cast<size_t>(len), old = static_cast<size_t>(length);
  // Adding 5 letters to 10 asks for 31 bytes after the old text: 5 new, the NUL and 25 spare.
  if (front + old + n + 1 > capacity) reallocate(front, 2 * (old + n) + 1);
  memcpy(sequence + old, text, n);
  sequence[old + n] = '\0';
  length += len;
}

void Fragment::prepend(const char *text, int len) {
  const size_t n = static_cast<size_t>(len);
  if (n > front) reallocate(2 * (static_cast<size_t>(length) + n), capacity - front - static_cast<size_t>(length));
  front -= n;
  sequence -= n;
  memcpy(sequence, text, n);
  length += len;
}

bool Fragment::isPalindromic() const {
  if (length & 1) return false;
  for (int i = 0, j = length - 1; i < j; i++, j--)
    if (sequence[i] != static_cast<char>(comp[static_cast<unsigned char>(sequence[j])])) return false;
  return true;
}

// Not virtual: a call through a Fragment reference would keep the stale counters_at.
void Mapped_Fragment::append(const char *text, int len) {
  Fragment::append(text, len);
  counters_at = kUncounted;
}

void Mapped_Fragment::prepend(const char *text, int len) {
  Fragment::prepend(text, len);
  counters_at = kUncounted;
}
