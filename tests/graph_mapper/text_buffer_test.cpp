// The hand-made number formats against printf on random values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "TextBuffer.h"

namespace {

// Runs the writer on a fresh buffer, so nothing carries over between checks, and takes the text by
// its size, not up to a zero byte.
template <typename Write>
std::string buffered(Write write) {
  TextBuffer b;
  write(b);
  return std::string(b.data(), b.size());
}

// The attribute lets the compiler check the arguments against the format. It stands on a
// declaration of its own because GCC refuses it in this place on a definition.
std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *format, ...) {
  // Large enough for the longest text asked for: the greatest double with two decimals takes 309
  // digits, a sign, a point and two more digits.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

TEST(TextBuffer, IntegersAsPrintf) {
  std::mt19937_64 gen(3);
  std::vector<long long> values = {0, 1, -1, 9, 10, -10, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
  // The random shift spreads the values over all lengths; unshifted ones would nearly all have 18
  // to 20 digits.
  for (int i = 0; i < 20000; i++) values.push_back(static_cast<long long>(gen() >> (gen() % 64)) * (i % 2 ? -1 : 1));
  for (long long v : values) {
    ASSERT_EQ(buffered([&](TextBuffer &b) { b.integer(v); }), printed("%lld", v));
    // Negative values become large unsigned ones: -1 is checked as 18446744073709551615.
    const unsigned long long u = static_cast<unsigned long long>(v);
    ASSERT_EQ(buffered([&](TextBuffer &b) { b.unsigned_integer(u); }), printed("%llu", u));
  }
}

TEST(TextBuffer, HundredthsAsPrintf) {
  // Averages of counters as the writer makes them, ties of the last digit
  // (x.xx5 that are exact in binary), random float and double bit patterns,
  // and what is left to printf: signs, infinities, NaN and huge values.
  std::mt19937 gen(11);
  std::vector<double> values = {0.0,   -0.0,  0.005, 0.015, 0.125, 0.375, 0.625, 2.675, 1e15,
                                1e300, 5e-324, std::numeric_limits<double>::infinity(), -1.5,
                                std::numeric_limits<double>::quiet_NaN(), 65535.0, 99.995, 0.994999999};
  for (int i = 0; i < 4000; i++) values.push_back((gen() % 1000000) / 1000.0 + 0.0005 * (gen() % 3));
  for (int i = 0; i < 100000; i++) {
    const unsigned length = 1 + gen() % 100000, top = i % 2 ? 256 : 65536;
    float sum = 0.0f;
    // Up to seven products are added; with none the average is 0.
    for (int n = gen() % 8; n > 0; n--) sum += static_cast<float>(gen() % top) * static_cast<float>(gen() % length);
    values.push_back(sum / static_cast<float>(length));
    uint32_t bits32 = gen();
    float f;
    memcpy(&f, &bits32, sizeof f);
    values.push_back(f);
    // The generator gives 32 bits at a time, so two draws fill a double.
    const uint64_t bits64 = (static_cast<uint64_t>(gen()) << 32) | gen();
    double d;
    memcpy(&d, &bits64, sizeof d);
    values.push_back(d);
  }
  for (double v : values) ASSERT_EQ(buffered([&](TextBuffer &b) { b.fixed2(v); }), printed("%.2f", v)) << v;
}

// The long piece must keep the letter before it, and the empty piece must add nothing before the
// number.
TEST(TextBuffer, TextOfAnyLength) {
  const std::string big(100000, 'x');
  EXPECT_EQ(buffered([&](TextBuffer &b) {
              b.text("a");
              b.text(big.data(), big.size());
              b.text("", 0);
              b.integer(-7);
            }),
            "a" + big + "-7");
}

}  // namespace
