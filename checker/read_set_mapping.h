// The mapping phase: the read sets through the core's batch pipeline on
// `threads` threads. Each batch is parsed and mapped by any thread with its
// own buffers; the batches of each read set are applied to its entries in
// read order. So every entry, count and quality figure ends as in
// a run on one thread, whatever the number of threads and however they are
// scheduled.
//
// With a mapping file, the batches are applied read set after read set, so
// the lines come in the one-thread order: read set after read set, read
// after read.
//
// A read file that would have ended a one-thread run (it cannot be opened,
// it is damaged, a record is cut short, a quality line is short) stops only
// its own reading; read sets after the first such one are given up. Once
// every read set before it is complete and its batches before the failure
// are applied, the run ends with that read set's message and status.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "fastx_reader.h"
#include "read_coherence.h"
#include "read_progress.h"
#include "run_settings.h"
#include "starter.h"
#include "starter_index.h"

// Block readers of the read files `names`, not opened yet, cutting blocks of
// about `block_bytes` bytes of text (0: the usual size).
std::vector<std::unique_ptr<fastx_block_reader>> read_set_readers(char *const *names, int count,
                                                                  size_t block_bytes = 0);

// Maps read sets [first_set, end_set) and decides their coherence; returns
// the reads of each. `opened`, when given, holds the readers of those read
// sets (made by read_set_readers, opened or not). `progress`, when given, is
// told the reads of each read set (numbered from first_set) as its batches
// are applied.
std::vector<read_set_tally> map_read_sets(const starter_index &index, const run_options &options,
                                          starter **all_starters, FILE *align_file, int first_set, int end_set,
                                          int threads, std::vector<std::unique_ptr<fastx_block_reader>> *opened = nullptr,
                                          read_progress *progress = nullptr);
