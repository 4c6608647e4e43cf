// Nucleotide and seed coding shared by both programs.
//
// Nucleotide code: bits 1-2 of the byte (A 0, C 1, T 2, G 3; N codes like G,
// lower case like upper case); complementary letters differ in bit 1 only.
// Seed code: the first `size_seeds` bytes of a text, base 4, first letter most
// significant, low 64 bits kept (a seed above 32 letters keeps its last 32).
#pragma once

#include <cstdint>

// Process-wide seed length k, set once by the entry point before any coding.
extern int size_seeds;

// Complement table. Entries 0..116 are the documented table; every byte above
// 116 complements to 0 as well, so any byte value indexes it safely.
extern unsigned char comp[256];

// Fills `comp`. The graph mapper announces it ("Init static variables\n" on
// standard output); the checker passes false and prints nothing.
void init_static_variables(bool announce = false);

inline int NT2int(char nt) { return (static_cast<unsigned char>(nt) >> 1) & 3; }

inline bool valid_character(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

// Letters of a reference text that match any read letter when a read is
// compared with it.
inline bool is_wildcard(char c) { return c == 'N' || c == '?' || c == '*'; }

// Seed code of the first k bytes of text; reads exactly that many bytes (no
// NUL test); 0 when k <= 0.
inline uint64_t code_seed(const char *text, int k) {
  uint64_t code = 0;
  for (int i = 0; i < k; i++) code = (code << 2) + static_cast<uint64_t>(NT2int(text[i]));
  return code;
}
// The same with the process-wide seed length.
inline uint64_t codeSeed_uint64_t(const char *text) { return code_seed(text, size_seeds); }
inline uint64_t codeSeed(const char *text) { return codeSeed_uint64_t(text); }

// Reverse-complements the first len bytes of text in place (no NUL read or
// written); len <= 0 leaves the text unchanged.
void revcomp(char *text, int len);

// Reverses the first len bytes of text in place, without complementing.
void rev(char *text, int len);
