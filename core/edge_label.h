// Edge labels of the bidirected graph, shared by the graph mapper and the GFA
// bridge. A label names the orientation in which an edge leaves its source
// and enters its target; in GFA, FF is "+ +", RR "- -", FR "+ -" and RF "- +".
#pragma once

#include <cstdint>

// Codes 0 and 2 leave the source forward, 1 and 3 reverse.
enum : uint8_t { FF = 0, RR = 1, FR = 2, RF = 3 };

// Label of the reverse edge: FF <-> RR, FR and RF are their own reverse.
inline uint8_t reverse_label(uint8_t label) { return label < 2 ? static_cast<uint8_t>(label ^ 1) : label; }
// Whether the edge leaves its source forward (F as first letter).
inline bool leaves_forward(uint8_t label) { return (label & 1) == 0; }
// Whether the edge enters its target forward (F as second letter).
inline bool enters_forward(uint8_t label) { return label == FF || label == RF; }
// "FF", "RR", "FR" or "RF".
const char *label_text(uint8_t label);

// The label of a graph file's "direction" text: "ff" or "FF", "rr" or "RR",
// "fr" or "FR", "rf" or "RF"; false for any other text.
bool direction_label(const char *text, uint8_t &label);
