// Mapping of one read set on the fragments and its coherence decision.
//
// A read is tried in both orientations. In each orientation every fragment
// that shares a seed with it is tried once, at the offset of the first shared
// seed met (windows in read order, occurrences in index order), and accepted
// when the overlap of read and fragment has at most max_substitutions
// mismatches. An accepted read counts for the fragment, raises the coverage
// of every position whose k + 1 window it spans and, with qualities, the
// quality figure of every position it overlaps (a fold of the read
// qualities that depends on their order, starter.h). A fragment is
// read-coherent with the set when every k + 1 window is spanned by at least
// min_coverage reads; a fragment no longer than k always is.
#pragma once

#include <cstdio>
#include <memory>

#include "read_batch.h"
#include "run_settings.h"
#include "starter.h"
#include "starter_index.h"

// What one read set gave: its reads, and those accepted on at least one
// fragment in either orientation.
struct read_set_tally {
  long long reads_read = 0;
  long long reads_accepted = 0;
};

// Maps read set `read_set` (options.read_files[read_set]) on the fragments of
// `index` on the calling thread and fills the entries [read_set] of every
// record. With align_file, writes one line per accepted mapping. Returns the
// reads of the file. A damaged read file ends the process with its
// message, after the mappings of the reads before the damage are applied.
read_set_tally read_coherence(const starter_index &index, const run_options &options, starter **all_starters,
                              int read_set, FILE *align_file);

// The mapping of batches of reads by one thread, with its own buffers: any
// number of mappers share the index and the records, which they only read.
class read_mapper {
 public:
  read_mapper(const starter_index &index, const run_options &options, starter *const *all_starters);
  ~read_mapper();
  read_mapper(const read_mapper &) = delete;
  read_mapper &operator=(const read_mapper &) = delete;

  // Writes the reverse complement (and reversed qualities) of every read of
  // the batch and lists its
  // accepted mappings, read after read, each orientation's in the order the
  // fragments were tried, and counts the reads with one.
  void map(read_batch &batch);

 private:
  struct scratch;
  const starter_index &index_;
  const run_options &options_;
  starter *const *all_starters_;
  std::unique_ptr<scratch> scratch_;
};

// Feeds the accepted mappings of a batch, in order, to the entries of its read
// set, writing the mapping lines to align_file when there is one (naming the
// read set by its number in the whole run, options.first_set_shift after its
// own). The batches of a read set must be applied in read order (the quality
// figures depend on the order of the reads), one at a time.
void apply_batch(const read_batch &batch, starter *const *all_starters, int k, const run_options &options,
                 FILE *align_file);

// Splits the accepted mappings of a batch into `parts` parts by fragment,
// each in the batch's order: part j takes the j-th of `parts` ranges of the
// number_of_fragments fragments (neighbours in memory stay on one thread).
void split_by_fragment(read_batch &batch, int parts, int number_of_fragments);

// Feeds part `part` of the accepted mappings of a batch (split_by_fragment)
// to the entries of its read set, as apply_batch does with no mapping file.
// Every fragment's mappings are in one part: the parts of a batch may be
// applied side by side, each part of a read set's batches in read order.
void apply_part(const read_batch &batch, int part, starter *const *all_starters, int k, bool quality);

// Sets the coherence flag of read set `read_set` of the first
// number_of_fragments records, once all its reads are applied.
void decide_coherence(starter *const *all_starters, int number_of_fragments, int k, int min_coverage, int read_set);

// Substitution test of `read` (read_length letters) placed with its first
// letter on fragment position `offset` (negative when it starts before the
// fragment). Only the overlap is compared; '*', '?' and 'N' in the fragment
// match anything. Accepts at most max_substitutions mismatches; an empty
// overlap is never accepted.
bool read_coherent_generic(int offset, const char *fragment, int fragment_length, const char *read,
                           int read_length, int max_substitutions);

// The same test for SNP bubbles: a mismatch on the central position
// fragment_length / 2 rejects at once, and an overlap whose mismatches all
// stayed within the bound is accepted (so a negative bound still accepts an
// exact overlap).
bool read_coherent_SNP(int offset, const char *fragment, int fragment_length, const char *read, int read_length,
                       int max_substitutions);

// Records one accepted mapping of a read of read_length letters at `offset`
// for read set `read_set`: its count, the quality averages of the positions
// it overlaps (with quality_buffer[j] the quality of read letter j) and the
// coverage counters of the positions whose k + 1 window it spans, and, when
// the overlap holds the central position length / 2, its central count.
void feed_coherent_positions(starter *fragment, int offset, int read_length, int k, bool quality,
                             const char *quality_buffer, int read_set);
