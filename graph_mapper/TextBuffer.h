// A growing text buffer with the number formats of the graph files written
// by hand: the same bytes as printf's "%d", "%lu" and "%.2f", without parsing
// a format per number. The graph writer fills one per thread and writes them
// in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() { delete[] data_; }
  TextBuffer(const TextBuffer &) = delete;
  TextBuffer &operator=(const TextBuffer &) = delete;

  void text(const char *s, size_t n) {
    char *at = room(n);
    memcpy(at, s, n);
    size_ += n;
  }
  void text(const char *s) { text(s, strlen(s)); }
  // As "%d" or "%ld".
  void integer(long long v);
  // As "%lu".
  void unsigned_integer(unsigned long long v);
  // As "%.2f": the value rounded to hundredths, ties to even, as printf does.
  void fixed2(double v);

  const char *data() const { return data_; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Writes the text to out; false on a write error.
  bool write(FILE *out) const { return size_ == 0 || fwrite(data_, 1, size_, out) == size_; }

 private:
  // Space for n more bytes at the end.
  char *room(size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    return data_ + size_;
  }
  void grow(size_t needed);

  char *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};
