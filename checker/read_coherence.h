// Mapping of one read set on the fragments and its coherence decision.
//
// A read is tried in both orientations. In each orientation every fragment
// that shares a seed with it is tried once, at the offset of the first shared
// seed met (windows in read order, occurrences in index order), and accepted
// when the overlap of read and fragment has at most max_substitutions
// mismatches. An accepted read counts for the fragment, raises the coverage
// of every position whose k + 1 window it spans and, with qualities, the
// running quality average of every position it overlaps. A fragment is
// read-coherent with the set when every k + 1 window is spanned by at least
// min_coverage reads; a fragment no longer than k always is.
#pragma once

#include <cstdio>

#include "sequence_reader.h"
#include "starter.h"

// What one read set gave: its reads, and those accepted on at least one
// fragment in either orientation.
struct read_set_tally {
  long long reads_read = 0;
  long long reads_accepted = 0;
};

// Maps every read of the read file (read set `read_set`) on the fragments
// and fills the entries [read_set] of every record. Several calls run at once
// on different read sets; each writes only its own entries. With align_file,
// writes one line per accepted mapping (single thread only), naming the read
// set by its number in the whole run: read_set + 1 + first_set_shift (a shard
// of a larger run numbers its read sets after those of the shards before it).
// Counts the reads in `tally`.
void read_coherence(input_file *reads_file, const char *reads_file_name, int k, int min_coverage,
                    starter **all_starters, int number_of_starters, int read_set, bool quality,
                    int number_of_events, int sequences_per_event, FILE *align_file, int max_substitutions,
                    bool central_position_mode, read_set_tally &tally, int first_set_shift = 0);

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
