// Distribution of the read sets over the threads of the mapping phase.
#pragma once

// Threads to run: the smaller of max_threads and read_sets, and 1 below 2 or
// when a mapping file is written (it has a single writer).
int mapping_thread_count(int max_threads, int read_sets, bool align_file_open);

// Read sets [*first, *end) of thread `thread` among `threads`: contiguous
// blocks in read-set order, the first read_sets % threads threads taking one
// read set more than the others.
void read_set_block(int read_sets, int threads, int thread, int *first, int *end);
