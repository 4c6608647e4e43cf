// One pass over the reads for every graph of a run, through the core's batch
// pipeline: the read files are read once, cut into blocks; any of `threads`
// threads parses a block and places its reads on every graph (ReadMapper.h);
// the placements are recorded in the graphs' coverage in read order, file
// after file. Every count and message
// is therefore the same for any number of threads, and the same as mapping
// the reads again for each graph alone: graph g's progress lines and the
// messages of its coverage recording go to messages[g], in the order a run
// on graph g alone would write them.
#pragma once

#include <cstddef>
#include <vector>

class ReadSets;
class DBG;
class GraphIndex;
class GraphMessages;

struct pass_counts {
  std::vector<long long> mapped;          // strands recorded, per graph
  std::vector<long long> reads_per_file;  // reads, per read set
  std::vector<long long> too_long;        // reads not placed for their length, per read set
  // Reads with at least one strand recorded, per graph and read set:
  // reads_mapped[g * files + j].
  std::vector<long long> reads_mapped;
  // The graph whose coverage recording hit a fatal condition, -1 if none: its
  // messages end with the fatal one, and the run is to end with failed_status
  // once they are written. The graphs before it are recorded to the end.
  int failed_graph = -1;
  int failed_status = 0;
};

// Maps every read of every read set, as constructed (no read taken yet),
// onto the graphs, indexed together in this
// order by `index`, with at most max_substitutions substitutions and `threads`
// mapping threads. Each file is read once, so a file may be a pipe. A read
// file that cannot be read ends the run with its message once everything read
// before it is recorded and reported; so does a fatal condition of graph 0's
// coverage recording.
// Text of a read file taken at a time.
constexpr size_t kReadBlockBytes = 1 << 19;

pass_counts map_reads(ReadSets &sets, const GraphIndex &index, const std::vector<DBG *> &graphs,
                      int max_substitutions, int threads, std::vector<GraphMessages> &messages,
                      size_t block_bytes = kReadBlockBytes);
