/*
 * Works out how many threads map and which read sets each takes.
 */
#include "read_set_blocks.h"

int mapping_thread_count(int max_threads, int read_sets, bool align_file_open) {
  int threads = max_threads < read_sets ? max_threads : read_sets;
  return threads < 2 || align_file_open ? 1 : threads;
}

void read_set_block(int read_sets, int threads, int thread, int *first, int *end) {
  // 7 read sets on 3 threads give q = 2, r = 1 and blocks [0, 3), [3, 5), [5, 7).
  int q = read_sets / threads, r = read_sets % threads;
  *first = thread * q + (thread < r ? thread : r);
  *end = *first + q + (thread < r ? 1 : 0);
}
