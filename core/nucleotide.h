// Nucleotide and seed coding shared by both programs.
//
// Nucleotide code: bits 1-2 of the byte (A 0, C 1, T 2, G 3; N codes like G,
// lower case like upper case); complementary letters differ in bit 1 only.
// Seed code: the first k bytes of a text (k the seed length of the run), base
// 4, first letter most significant, low 64 bits kept (a seed above 32 letters
// keeps its last 32).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Complement table: A, C, G, T and a, c, g, t to their complements; every
// other byte up to 'T' (84) to itself; everything else, lower-case n and
// every byte above 116 included, to 0. Any byte value indexes it safely.
constexpr std::array<unsigned char, 256> complement_table() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i <= 'T'; i++) table[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  const char pairs[] = "ATTACGGCattacggc";
  for (int i = 0; i < 16; i += 2)
    table[static_cast<unsigned char>(pairs[i])] = static_cast<unsigned char>(pairs[i + 1]);
  return table;
}
inline constexpr std::array<unsigned char, 256> comp = complement_table();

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

// Reverse-complements the first len bytes of text in place (no NUL read or
// written); len <= 0 leaves the text unchanged.
void revcomp(char *text, int len);

// Reverses the first len bytes of text in place, without complementing.
void rev(char *text, int len);
