/*
 * Turns edge codes into text and back through tables ordered by code.
 */
#include "edge_label.h"

#include <cstring>

const char *label_text(uint8_t label) {
  static const char *const texts[4] = {"FF", "RR", "FR", "RF"};
  // The mask bounds the index: 6 gives "FR".
  return texts[label & 3];
}

bool direction_label(const char *text, uint8_t &label) {
  static const char *const texts[4][2] = {{"ff", "FF"}, {"rr", "RR"}, {"fr", "FR"}, {"rf", "RF"}};
  // Mixed case ("Ff") matches nothing and leaves label unchanged.
  for (uint8_t l = 0; l < 4; l++)
    if (!strcmp(text, texts[l][0]) || !strcmp(text, texts[l][1])) {
      label = l;
      return true;
    }
  return false;
}
