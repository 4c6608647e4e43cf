// The read mapping driver: every read of every read set of the bank, on both
// strands, is placed on the graph through its seed hits; each strand with a
// unique best placement is recorded in the coverage of its read set.
#pragma once

#include <vector>

class Bank;
class DBG;

// Maps every read of every file of the (rewound) bank onto the indexed graph
// and returns the number of strands mapped with a unique best placement.
// With reads_per_set, also gives the number of reads of each file.
long long map_reads(Bank *bank, DBG *graph, std::vector<long long> *reads_per_set = nullptr);
