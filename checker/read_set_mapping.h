// The mapping phase: up to `threads` threads share the work of all read sets.
//
// A free thread parses the next batch of reads of a read set that nobody is
// reading, maps it on the shared index with its own buffers, then hands it
// over; the batches of each read set are applied to its entries in read
// order, by whichever thread holds the next one. So every entry, count and
// running quality average ends as in a run on one thread, whatever the
// number of threads and however they are scheduled.
//
// With a mapping file, the read sets are read one after the other and each is
// applied only after the one before it, so the lines come in the one-thread
// order: read set after read set, read after read.
//
// A read file that would have ended a one-thread run (it cannot be opened,
// it is damaged, a record is cut short, a quality line is short) stops only
// its own reading; read sets after the first such one are given up. Once
// every read set before it is complete and its batches before the failure
// are applied, the run ends with that read set's message and status.
#pragma once

#include <cstdio>
#include <vector>

#include "read_coherence.h"
#include "read_progress.h"
#include "run_settings.h"
#include "starter.h"
#include "starter_index.h"

// Maps read sets [first_set, end_set) and decides their coherence; returns
// the reads of each. `progress`, when given, is told the reads read of each
// read set (numbered from first_set) as they are read.
std::vector<read_set_tally> map_read_sets(const starter_index &index, const run_options &options,
                                          starter **all_starters, FILE *align_file, int first_set, int end_set,
                                          int threads, read_progress *progress = nullptr);

// Read files open at once for `threads` mapping threads over read_sets read
// sets (each open gzip read file inflates on a thread of its own): the
// smaller of read_sets and half the threads rounded up, 1 with a mapping file.
int open_read_set_limit(int threads, int read_sets, bool align_file_open);
