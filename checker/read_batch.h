// Reads of one read set, parsed ahead in batches that the mapping threads map
// and that are then applied to the fragment records in read order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fastx_reader.h"

// One read of a batch. Its `length` letters start at text[letters], followed
// by a NUL, then the room for its reverse complement and another NUL; with
// qualities, qualities[quality .. quality + length) are its qualities and the
// next `length` bytes the room for the same reversed. The mapping threads
// fill both rooms.
struct batch_read {
  size_t letters;
  size_t quality;
  int length;
};

// A failure that would have ended a one-thread run when its reader met it:
// fatal()'s status and message, reported when the batch's turn comes.
struct read_failure {
  int status;
  std::string message;
};

// A mapping accepted for a read in one orientation.
struct accepted_mapping {
  int read;         // index in the batch
  int fragment;
  int offset;       // fragment position of the read's first letter
  int read_length;  // letters before the orientation's first NUL
  bool reverse;
};

struct read_batch {
  int read_set = 0;
  long long number = 0;  // position of the batch in its read set
  std::vector<char> text;
  size_t text_used = 0;
  std::vector<char> qualities;
  size_t qualities_used = 0;
  std::vector<batch_read> reads;
  std::vector<accepted_mapping> accepted;  // in the order of the one-thread mapping
  long long accepted_reads = 0;            // reads with at least one accepted mapping
  // The accepted mappings split into parts by fragment (split_by_fragment):
  // part j is part_mappings[part_starts[j] .. part_starts[j + 1]), indices
  // into `accepted` in their order.
  std::vector<int> part_mappings;
  std::vector<size_t> part_starts;
  long long records = 0;  // records parsed, short reads included
  bool last = false;    // the read set ends after these reads
  bool failed = false;  // reading stopped with `failure` after these reads
  read_failure failure;

  void clear();
  const char *letters(const batch_read &r, bool reverse) const {
    return text.data() + r.letters + (reverse ? r.length + 1 : 0);
  }
  const char *quality_of(const batch_read &r, bool reverse) const {
    return qualities.data() + r.quality + (reverse ? r.length : 0);
  }
};

// Parses a block of records of read file `name` into `batch` (cleared
// first): reads shorter than k are counted but not kept; with `quality`,
// qualities are kept. A failure that would have ended a one-thread run (a
// NUL byte, a FASTQ record cut short, a quality line shorter than its read,
// damaged data where the block's reading stopped)
// ends the batch, as its `failure`, after the reads before it.
void parse_read_block(const record_block &block, const char *name, bool quality, int k, fastx_block_parser &parser,
                      read_batch &batch);
