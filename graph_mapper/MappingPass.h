// One pass over the reads for every graph of a run. A reading thread parses
// the read files once, in order, into batches; mapping threads place each
// batch on every graph (ReadMapper.h); the calling thread records the
// placements in the graphs' coverage in read order. Every count and message
// is therefore the same for any number of threads, and the same as mapping
// the reads again for each graph alone: graph g's progress lines and the
// messages of its coverage recording go to messages[g], in the order a run
// on graph g alone would write them.
#pragma once

#include <vector>

class Bank;
class DBG;
class GraphIndex;
class GraphMessages;

struct pass_counts {
  std::vector<long long> mapped;          // strands recorded, per graph
  std::vector<long long> reads_per_file;  // reads, per file of the bank
  std::vector<long long> too_long;        // reads not placed for their length, per file
  // Reads with at least one strand recorded, per graph and file of the bank:
  // reads_mapped[g * files + j].
  std::vector<long long> reads_mapped;
  // The graph whose coverage recording hit a fatal condition, -1 if none: its
  // messages end with the fatal one, and the run is to end with failed_status
  // once they are written. The graphs before it are recorded to the end.
  int failed_graph = -1;
  int failed_status = 0;
};

// Maps every read of every file of the bank, as constructed (no file read
// yet), file j being read set j, onto the graphs, indexed together in this
// order by `index`, with at most max_substitutions substitutions and `threads`
// mapping threads. Each file is read once, so a file may be a pipe. A read
// file that cannot be read ends the run with its message once everything read
// before it is recorded and reported; so does a fatal condition of graph 0's
// coverage recording.
pass_counts map_reads(Bank &bank, const GraphIndex &index, const std::vector<DBG *> &graphs,
                                 int max_substitutions, int threads, std::vector<GraphMessages> &messages);
