#include "starter_index.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fatal.h"
#include "nucleotide.h"
#include "progress_line.h"
#include "seed_index_builder.h"
#include "sequence_reader.h"

starter_index::~starter_index() {
  free(occurrences_);
  if (table_) FreeHashTable(table_);
  filter_.release();
  continuations_.release();
}

void starter_index::build(starter *const *fragments, int number_of_fragments, int index_stride, int threads) {
  std::vector<seed_text> texts(static_cast<size_t>(number_of_fragments));
  for (int i = 0; i < number_of_fragments; i++) texts[i] = seed_text{fragments[i]->sequence, fragments[i]->length};
  const built_seed_index built = build_seed_index(texts, k_, index_stride, threads, &filter_);
  table_ = built.table;
  occurrences_ = built.occurrences;
  fragments_ = number_of_fragments;
  continuations_.build(table_, occurrences_, fragments, fragments_, index_stride, k_, threads);
}

static bool lower_letter(char c) { return c >= 'a' && c <= 'z'; }

static char *copy_text(const char *text, size_t length, const char *variable) {
  char *copy = static_cast<char *>(xmalloc(length + 1, variable));
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Copy of the trailing run of lower-case letters of text.
static char *strdup_last_lower(const char *text, size_t length) {
  size_t start = length;
  while (start > 0 && lower_letter(text[start - 1])) start--;
  return copy_text(text + start, length - start, "temp");
}

// Bubble paths: the upper-case letters are mapped on, the lower-case flanks
// are kept apart for the results.
static void split_central_path(starter *record, const char *text, size_t length) {
  size_t lead = 0;
  while (lead < length && lower_letter(text[lead])) lead++;
  record->left_extension = copy_text(text, lead, "temp");
  size_t upper = 0;
  for (size_t i = 0; i < length; i++) upper += text[i] >= 'A' && text[i] <= 'Z';
  record->sequence = static_cast<char *>(xmalloc(upper + 1, "temp"));
  size_t n = 0;
  for (size_t i = 0; i < length; i++)
    if (text[i] >= 'A' && text[i] <= 'Z') record->sequence[n++] = text[i];
  record->sequence[n] = '\0';
  record->right_extension = strdup_last_lower(text, length);
}

static starter *new_starter(const char *text, size_t length, const char *header, bool central_position_mode,
                            int read_sets, bool position_rows) {
  starter *record = static_cast<starter *>(xmalloc(sizeof(starter), "all_starters[fragment_id]"));
  if (central_position_mode) {
    split_central_path(record, text, length);
  } else {
    record->sequence = copy_text(text, length, "all_starters[fragment_id]->sequence");
    record->left_extension = nullptr;
    record->right_extension = nullptr;
  }
  record->length = static_cast<int>(strlen(record->sequence));
  record->comment = format_comment(header);
  allocate_read_set_results(record, read_sets, position_rows);
  return record;
}

void allocate_read_set_results(starter *record, int read_sets, bool position_rows) {
  const size_t sets = static_cast<size_t>(read_sets);
  record->read_coherent =
      static_cast<unsigned char *>(xcalloc(sets, 1, "all_starters[fragment_id]->read_coherent"));
  record->number_mapped_reads = static_cast<int32_t *>(
      xcalloc(sets, sizeof(int32_t), "all_starters[fragment_id]->number_mapped_reads"));
  record->central_reads =
      static_cast<int32_t *>(xcalloc(sets, sizeof(int32_t), "all_starters[fragment_id]->central_reads"));
  record->quality_figures =
      static_cast<int32_t *>(xcalloc(sets, sizeof(int32_t), "all_starters[fragment_id]->quality_figures"));
  if (!position_rows) {
    record->read_coherent_positions = record->sum_quality_per_position = nullptr;
    return;
  }
  record->read_coherent_positions = static_cast<unsigned char **>(
      xmalloc(sets * sizeof(unsigned char *), "all_starters[fragment_id]->read_coherent_positions"));
  record->sum_quality_per_position = static_cast<unsigned char **>(
      xmalloc(sets * sizeof(unsigned char *), "all_starters[fragment_id]->sum_quality_per_position"));
  const size_t L = static_cast<size_t>(record->length);
  for (size_t i = 0; i < sets; i++) {
    record->read_coherent_positions[i] = static_cast<unsigned char *>(
        xcalloc(L, 1, "all_starters[fragment_id]->read_coherent_positions[i]"));
    record->sum_quality_per_position[i] = static_cast<unsigned char *>(
        xcalloc(L, 1, "all_starters[fragment_id]->sum_quality_per_position[i]"));
  }
}

// Reads the first `fragments` records of the file to check into new records.
static starter **read_starters(input_file *handle, const char *name, int fragments, bool central_position_mode,
                               int read_sets, bool position_rows) {
  text_buffer sequence = allocate_text_buffer(sequence_buffer_size, "temp_fragment");
  text_buffer comment = allocate_text_buffer(comment_buffer_size, "temp_fragment2");
  text_buffer line = allocate_text_buffer(line_buffer_size, "line");
  starter **all_starters =
      static_cast<starter **>(xmalloc(static_cast<size_t>(fragments) * sizeof(starter *), "all_starters"));
  int f = 0;
  for (;; f++) {
    if (f % 1000 == 0) {
      printf("\r%d fragments stored", f);
      progress_line_open(STDOUT_FILENO);  // a record refused ends it
    }
    if (f == fragments) break;
    int length =
        get_next_sequence_and_comments_for_starters(handle, name, sequence, comment, central_position_mode, line);
    // Records after this one would be lost: never carry on with fewer.
    if (length <= 0)
      fatal(1, "file %s: no sequence could be read for record %d, exit\n", name, f + 1);
    all_starters[f] = new_starter(sequence.text, static_cast<size_t>(length), comment.text, central_position_mode,
                                  read_sets, position_rows);
  }
  printf("\r%d fragments stored\n", f);
  progress_line_closed();
  free_text_buffer(sequence);
  free_text_buffer(comment);
  free_text_buffer(line);
  return all_starters;
}

starter **index_starters_from_input_file(input_file *handle, const char *name, const run_options &options,
                                         int number_of_events, starter_index &index) {
  const int fragments = number_of_events * options.sequences_per_event;
  starter **all_starters =
      read_starters(handle, name, fragments, options.central_position_mode, options.read_sets, true);
  index.build(all_starters, fragments, options.index_stride, options.max_threads);
  return all_starters;
}

starter **read_starters_without_rows(input_file *handle, const char *name, const run_options &options,
                                     int number_of_events) {
  return read_starters(handle, name, number_of_events * options.sequences_per_event, options.central_position_mode,
                       options.read_sets, false);
}

void free_starter(starter *record, int read_sets) {
  for (int i = 0; record->read_coherent_positions && i < read_sets; i++) {
    free(record->read_coherent_positions[i]);
    free(record->sum_quality_per_position[i]);
  }
  free(record->read_coherent_positions);
  free(record->sum_quality_per_position);
  free(record->number_mapped_reads);
  free(record->central_reads);
  free(record->quality_figures);
  free(record->read_coherent);
  free(record->comment);
  free(record->sequence);
  free(record->left_extension);
  free(record->right_extension);
  free(record);
}

void free_starters(starter **all_starters, int number_of_fragments, int read_sets) {
  for (int f = 0; f < number_of_fragments; f++) free_starter(all_starters[f], read_sets);
  free(all_starters);
}
