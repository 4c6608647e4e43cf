/*
 * Reduces the per-read-set results held in the path records to yes/no coherence, quality values
 * and a rank. The records are only read, so their counts, coherence flags and per-position arrays
 * must be filled in before any call.
 */
#include "event_figures.h"

#include "rank.h"

bool path_coherent(const starter *path, int number_of_read_sets) {
  for (int s = 0; s < number_of_read_sets; s++)
    if (path->read_coherent[s] == 1) return true;
  return false;
}

// The paths may owe their coherence to different read sets: path 1 with set 0 only and path 2 with
// set 1 only still pass here, but fail event_coherent_with for both sets.
bool event_coherent(starter *const *paths, int number_of_paths, int number_of_read_sets) {
  for (int i = 0; i < number_of_paths; i++)
    if (!path_coherent(paths[i], number_of_read_sets)) return false;
  return true;
}

bool event_coherent_with(starter *const *paths, int number_of_paths, int s) {
  for (int i = 0; i < number_of_paths; i++)
    if (paths[i]->read_coherent[s] != 1) return false;
  return true;
}

int central_quality(const starter *path, int s) {
  const int m = path->length / 2;
  if (m >= path->length) return 0;
  return path->read_coherent_positions[s][m] ? path->sum_quality_per_position[s][m] : 0;
}

int summed_quality(const starter *path, int s, int k) {
  int sum = 0;
  // With 51 letters and k = 25 this covers positions 24 to 26; below 2k - 1 letters the range is
  // empty and the sum is 0.
  for (int l = k - 1; l <= path->length - k; l++)
    if (path->read_coherent_positions[s][l]) sum += path->sum_quality_per_position[s][l];
  return sum;
}

float event_rank(starter *const *paths, int paths_per_event, int number_of_read_sets, std::vector<int32_t> &rows) {
  if (paths_per_event == 2)
    return rank_phi_N(paths[0]->number_mapped_reads, paths[1]->number_mapped_reads, number_of_read_sets);
  // Per read set: reads of paths 1 and 2, then of paths 3 and 4.
  rows.resize(2 * static_cast<size_t>(number_of_read_sets));
  for (int s = 0; s < number_of_read_sets; s++) {
    rows[s] = paths[0]->number_mapped_reads[s] + paths[1]->number_mapped_reads[s];
    rows[number_of_read_sets + s] = paths[2]->number_mapped_reads[s] + paths[3]->number_mapped_reads[s];
  }
  return rank_phi_N(rows.data(), rows.data() + number_of_read_sets, number_of_read_sets);
}
