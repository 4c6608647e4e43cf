#include "starter_index.h"

#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fatal.h"
#include "nucleotide.h"
#include "progress_line.h"
#include "seed_index_builder.h"

starter_index::~starter_index() {
  free(occurrences_);
  if (table_) FreeHashTable(table_);
  filter_.release();
  continuations_.release();
}

void starter_index::build(starter *const *fragments, int number_of_fragments, int index_stride, int threads) {
  std::vector<seed_text> texts(static_cast<size_t>(number_of_fragments));
  for (int i = 0; i < number_of_fragments; i++) texts[i] = seed_text{fragments[i]->sequence, fragments[i]->length};
  threads = seed_index_threads(texts, index_stride, threads);
  const built_seed_index built = build_seed_index(texts, k_, index_stride, threads, &filter_);
  table_ = built.table;
  occurrences_ = built.occurrences;
  fragments_ = number_of_fragments;
  continuations_.build(table_, occurrences_, fragments, fragments_, index_stride, k_, threads);
  // OpenMP's threads would spin a while for more work, on the cores the
  // mapping threads start on now: let them go.
  if (threads > 1) omp_pause_resource_all(omp_pause_soft);
}

void allocate_read_set_results(starter *record, int read_sets, bool position_rows) {
  // One zeroed block per record, the widest entries first so that each
  // array is aligned: the counts, the row pointers, the flags, the rows.
  const size_t sets = static_cast<size_t>(read_sets);
  const size_t rows = position_rows ? static_cast<size_t>(record->length) : 0;
  const size_t counts = (3 * sets * sizeof(int32_t) + 7) / 8 * 8;
  const size_t pointers = position_rows ? 2 * sets * sizeof(unsigned char *) : 0;
  // Out of memory, the block is named by the first of the arrays it holds
  // in the order they were once allocated one by one.
  char *block = static_cast<char *>(
      xcalloc(counts + pointers + sets + 2 * sets * rows, 1, "all_starters[fragment_id]->read_coherent"));
  record->number_mapped_reads = reinterpret_cast<int32_t *>(block);
  record->central_reads = record->number_mapped_reads + sets;
  record->quality_figures = record->central_reads + sets;
  char *at = block + counts;
  if (position_rows) {
    record->read_coherent_positions = reinterpret_cast<unsigned char **>(at);
    record->sum_quality_per_position = record->read_coherent_positions + sets;
    at += pointers;
  } else {
    record->read_coherent_positions = record->sum_quality_per_position = nullptr;
  }
  record->read_coherent = reinterpret_cast<unsigned char *>(at);
  at += sets;
  for (size_t i = 0; position_rows && i < sets; i++) {
    record->read_coherent_positions[i] = reinterpret_cast<unsigned char *>(at + 2 * i * rows);
    record->sum_quality_per_position[i] = reinterpret_cast<unsigned char *>(at + (2 * i + 1) * rows);
  }
}

// Takes the first `fragments` records of the file to check.
static starter **read_starters(file_to_check &file, int fragments, int read_sets, bool position_rows) {
  starter **all_starters =
      static_cast<starter **>(xmalloc(static_cast<size_t>(fragments) * sizeof(starter *), "all_starters"));
  int f = 0;
  for (;; f++) {
    if (f % 1000 == 0) {
      printf("\r%d fragments stored", f);
      progress_line_open(STDOUT_FILENO);  // a record refused ends it
    }
    if (f == fragments) break;
    all_starters[f] = file.take(f);
    allocate_read_set_results(all_starters[f], read_sets, position_rows);
  }
  printf("\r%d fragments stored\n", f);
  progress_line_closed();
  file.drop_rest();
  return all_starters;
}

starter **index_starters_from_input_file(file_to_check &file, const run_options &options, int number_of_events,
                                         starter_index &index) {
  const int fragments = number_of_events * options.sequences_per_event;
  starter **all_starters = read_starters(file, fragments, options.read_sets, true);
  index.build(all_starters, fragments, options.index_stride, options.max_threads);
  return all_starters;
}

starter **read_starters_without_rows(file_to_check &file, const run_options &options, int number_of_events) {
  return read_starters(file, number_of_events * options.sequences_per_event, options.read_sets, false);
}

void free_starter(starter *record) {
  free(record->number_mapped_reads);  // the block of all its per-read-set results
  free(record->comment);
  free(record->sequence);
  free(record->left_extension);
  free(record->right_extension);
  free(record);
}

void free_starters(starter **all_starters, int number_of_fragments) {
  for (int f = 0; f < number_of_fragments; f++) free_starter(all_starters[f]);
  free(all_starters);
}
