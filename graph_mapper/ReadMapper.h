// The read mapping driver: every read of every read set of the bank, on both
// strands, is placed on the graph through its seed hits; each strand with a
// unique best placement is recorded in the coverage of its read set.
#pragma once

class Bank;
class DBG;

// Reads of one read set: those tested, and those with a unique best
// placement on at least one of their strands.
struct read_set_counts {
  long long tested = 0;
  long long mapped = 0;
};

// Maps every read of every file of the (rewound) bank onto the indexed graph
// and returns the number of strands mapped with a unique best placement.
// With per_set, adds the reads of read set j to per_set[j].
long long map_reads(Bank *bank, DBG *graph, read_set_counts *per_set = nullptr);
