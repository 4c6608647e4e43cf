// One fragment to check (a `starter`) and its per-read-set results.
//
// `all_starters` is an array of events x sequences-per-event pointers to
// records, in input order; fragment f belongs to event f / sequences-per-event
// and its index f is its fragment id in the seed index. Every per-read-set
// entry is its own byte or word: the threads of the mapping phase write the
// entries of different read sets at the same time, without a lock. The
// per-position rows are absent (null) in records built to merge partial
// results, which carry only the counts, flags and quality figures.
#pragma once

#include <cstdint>

struct starter {
  char *sequence;         // text that reads are mapped on (upper case only in bubble mode)
  char *left_extension;   // bubble mode: leading lower-case run, maybe empty; else null
  char *right_extension;  // bubble mode: trailing lower-case run, maybe empty; else null
  char *comment;          // cleaned header of the record
  unsigned char *read_coherent;               // [read set]: 1 when read-coherent, else 0
  unsigned char **read_coherent_positions;    // [read set][position]: coverage, stops at 255
  // [read set][position]: the quality figure of the reads on the position:
  // the first read's value, then for each later read of value v the figure
  // q becomes (q * (c - 1) + v) / c, truncated, c being the coverage of the
  // position before that read (which counts only the reads going on at least
  // k letters past it). A fold of the values, not their mean.
  unsigned char **sum_quality_per_position;
  int32_t *number_mapped_reads;               // [read set]: reads mapped on the fragment
  int32_t *quality_figures;                   // [read set]: the quality value the results print
  int32_t *central_reads;  // [read set]: of those, the reads whose overlap holds position length / 2
  int length;             // strlen(sequence), kept so that mapping need not measure it
};
