/*
 * Reverses sequence text in place by swapping from both ends inwards, with or without
 * complementing.
 */
#include "nucleotide.h"

void revcomp(char *text, int len) {
  if (len <= 0) return;
  const int h = len / 2;
  for (int i = 0; i < h; i++) {
    const unsigned char x = static_cast<unsigned char>(text[i]);
    const unsigned char y = static_cast<unsigned char>(text[len - 1 - i]);
    text[i] = static_cast<char>(comp[y]);
    text[len - 1 - i] = static_cast<char>(comp[x]);
  }
  // The middle letter of an odd length has no partner but still needs complementing: ACG becomes
  // CGT.
  if (len & 1) text[h] = static_cast<char>(comp[static_cast<unsigned char>(text[h])]);
}

void rev(char *text, int len) {
  for (int i = 0, j = len - 1; i < j; i++, j--) {
    const char t = text[i];
    text[i] = text[j];
    text[j] = t;
  }
}
