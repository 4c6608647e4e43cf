#include "Fragment.h"

#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "nucleotide.h"

Fragment::Fragment(const char *text) : sequence(nullptr), length(0) { set_sequence(text, static_cast<int>(strlen(text))); }

Fragment::~Fragment() { free(sequence); }

void Fragment::set_sequence(const char *text, int len) {
  char *copy = static_cast<char *>(xmalloc(static_cast<unsigned long>(len) + 1, "sequence"));
  memcpy(copy, text, static_cast<size_t>(len));
  copy[len] = '\0';
  free(sequence);
  sequence = copy;
  length = len;
}

bool Fragment::isPalindromic() const {
  if (length & 1) return false;
  for (int i = 0, j = length - 1; i < j; i++, j--)
    if (sequence[i] != static_cast<char>(comp[static_cast<unsigned char>(sequence[j])])) return false;
  return true;
}

Mapped_Fragment::Mapped_Fragment(const char *text) : Fragment(text), coverage(nullptr), coverage_rows(0) {}

Mapped_Fragment::~Mapped_Fragment() { release_coverage(); }

void Mapped_Fragment::alloc_coverage_quality(int n) {
  release_coverage();
  coverage = static_cast<uint8_t **>(xmalloc(sizeof(uint8_t *) * static_cast<unsigned long>(n), "coverage"));
  for (int i = 0; i < n; i++) coverage[i] = static_cast<uint8_t *>(xmalloc(static_cast<unsigned long>(length), "coverage[i]"));
  for (int i = 0; i < n; i++) memset(coverage[i], 0, static_cast<size_t>(length));
  coverage_rows = n;
}

void Mapped_Fragment::set_sequence(const char *text, int len) {
  Fragment::set_sequence(text, len);
  release_coverage();
}

void Mapped_Fragment::release_coverage() {
  if (!coverage) return;
  for (int i = 0; i < coverage_rows; i++) free(coverage[i]);
  free(coverage);
  coverage = nullptr;
  coverage_rows = 0;
}
