// Fragment records of the sequences to check and the process-wide seed index
// over them.
#pragma once

#include "hash_table.h"
#include "seed_filter.h"
#include "seed_index.h"
#include "starter.h"

// Seed code -> seed-info word, and the occurrences (fragment id, position).
// Built by index_starters_from_input_file, read-only afterwards.
extern HashTable *seeds_count;
extern couple *seed_table;
// Filter of the index's seed codes, built with the index.
extern seed_filter seeds_filter;

// Reads the first events x sequences_per_event records of the file to check
// (which must be at its start), builds their records and indexes every
// index_stride-th window of k valid nucleotides of each fragment, with that
// many threads (same index for any number). A file that ends before that
// many records, or a record with an empty sequence, ends the process with a
// message naming the file and the record, status 1.
starter **index_starters_from_input_file(int k, int number_of_events, int sequences_per_event,
                                         bool central_position_mode, int index_stride, int threads = 1);

// Gives a record whose sequence and length are set its per-read-set results,
// zeroed, for read_sets read sets; without position_rows, only the counts,
// flags and quality figures (the records a merge of partial results fills).
void allocate_read_set_results(starter *record, int read_sets, bool position_rows = true);

// Reads the records as index_starters_from_input_file does, without
// per-position rows and without an index: the records a merge fills.
starter **read_starters_without_rows(int number_of_events, int sequences_per_event, bool central_position_mode);

// Releases one record (allocated with malloc, its arrays sized for read_sets).
void free_starter(starter *record, int read_sets);

// Releases the records and the seed index.
void free_starters_and_index(starter **all_starters, int number_of_fragments);
