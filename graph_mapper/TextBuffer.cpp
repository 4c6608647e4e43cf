#include "TextBuffer.h"

#include <algorithm>

void TextBuffer::grow(size_t needed) {
  const size_t capacity = std::max(needed, std::max<size_t>(2 * capacity_, 4096));
  char *grown = new char[capacity];
  if (size_) memcpy(grown, data_, size_);
  delete[] data_;
  data_ = grown;
  capacity_ = capacity;
}

void TextBuffer::unsigned_integer(unsigned long long v) {
  char digits[24];
  char *end = digits + sizeof digits, *p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  text(p, static_cast<size_t>(end - p));
}

void TextBuffer::integer(long long v) {
  if (v < 0) {
    text("-", 1);
    // The magnitude of the smallest value does not fit its own type.
    unsigned_integer(0ULL - static_cast<unsigned long long>(v));
  } else {
    unsigned_integer(static_cast<unsigned long long>(v));
  }
}

void TextBuffer::fixed2(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7ff;
  // Signs, infinities, NaN and values beyond 10^15 (which the counters never
  // give) are left to printf.
  if ((bits >> 63) || exponent == 0x7ff || v >= 1e15) {
    char printed[400];
    const int n = snprintf(printed, sizeof printed, "%.2f", v);
    text(printed, static_cast<size_t>(std::max(n, 0)));
    return;
  }
  // v = mantissa / 2^shift exactly, with shift >= 3 below 10^15.
  uint64_t mantissa = bits & ((1ULL << 52) - 1);
  int shift = 1074;
  if (exponent) {
    mantissa |= 1ULL << 52;
    shift = 1075 - static_cast<int>(exponent);
  }
  // 100 v = scaled / 2^shift, with scaled < 2^60: below 1/2 when shift > 60.
  const uint64_t scaled = mantissa * 100;
  uint64_t hundredths = 0;
  if (shift <= 60) {
    hundredths = scaled >> shift;
    const uint64_t rest = scaled & ((1ULL << shift) - 1), half = 1ULL << (shift - 1);
    if (rest > half || (rest == half && (hundredths & 1))) hundredths++;
  }
  unsigned_integer(hundredths / 100);
  const char fraction[3] = {'.', static_cast<char>('0' + hundredths / 10 % 10), static_cast<char>('0' + hundredths % 10)};
  text(fraction, 3);
}
