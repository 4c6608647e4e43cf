// Fragment records of the sequences to check and the seed index over them.
#pragma once

#include <cstdint>

#include "file_to_check.h"
#include "hash_table.h"
#include "run_settings.h"
#include "seed_continuations.h"
#include "seed_filter.h"
#include "seed_index.h"
#include "seed_windows.h"
#include "starter.h"

// The seed index of one run: seed code -> seed-info word, the occurrences
// (fragment id, position), the filter of its codes and the continuation marks
// of its fragments, for seeds of k letters. Built once, then read-only: the
// mapping threads share it by const reference.
class starter_index {
 public:
  explicit starter_index(int k) : k_(k) {}
  ~starter_index();
  starter_index(const starter_index &) = delete;
  starter_index &operator=(const starter_index &) = delete;

  int k() const { return k_; }
  int fragments() const { return fragments_; }
  // Keeps the letters of one seed in a rolling code.
  uint64_t seed_mask() const { return seed_code_mask(k_); }

  // Indexes every index_stride-th window of k valid nucleotides of the first
  // number_of_fragments records, with up to `threads` threads (the same index
  // for any number), with the filter and the continuation marks.
  void build(starter *const *fragments, int number_of_fragments, int index_stride, int threads);

  const HashTable *table() const { return table_; }
  const couple *occurrences() const { return occurrences_; }
  const seed_continuations &continuations() const { return continuations_; }
  void prefetch(uint64_t code) const { filter_.prefetch(code); }
  // The block of occurrences of a seed code; false when the index lacks it.
  bool find(uint64_t code, uint64_t *first, uint64_t *count) const {
    return filter_.may_hold(code) && get_seed_info_code(table_, code, first, count);
  }

 private:
  int k_;
  int fragments_ = 0;
  HashTable *table_ = nullptr;
  couple *occurrences_ = nullptr;
  seed_filter filter_;
  seed_continuations continuations_;
};

// Takes the first events x sequences_per_event records of the file to check
// (read already), gives them entries for options.read_sets read sets, and
// indexes every index_stride-th window of k valid nucleotides of each fragment
// into `index`, with options.max_threads threads. A file that gives fewer
// records ends the process with a message naming the file and the record,
// status 1 (file_to_check::take).
starter **index_starters_from_input_file(file_to_check &file, const run_options &options, int number_of_events,
                                         starter_index &index);

// Gives a record whose sequence and length are set its per-read-set results,
// zeroed, for read_sets read sets; without position_rows, only the counts,
// flags and quality figures (the records a merge of partial results fills).
void allocate_read_set_results(starter *record, int read_sets, bool position_rows = true);

// Takes the records as index_starters_from_input_file does, without
// per-position rows and without an index: the records a merge fills.
starter **read_starters_without_rows(file_to_check &file, const run_options &options, int number_of_events);

// Releases one record (allocated with malloc, its per-read-set results, if
// any, by allocate_read_set_results).
void free_starter(starter *record);

// Releases the records.
void free_starters(starter **all_starters, int number_of_fragments);
