// Figures of an event and of its paths, shared by the result lines and the
// result table: coherence, quality values and the rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "starter.h"

// A path is coherent when it is coherent with at least one read set.
bool path_coherent(const starter *path, int number_of_read_sets);
// An event is coherent when every one of its paths is.
bool event_coherent(starter *const *paths, int number_of_paths, int number_of_read_sets);
// An event is coherent with read set s when every one of its paths is.
bool event_coherent_with(starter *const *paths, int number_of_paths, int s);

// Bubble quality: the average at the central position, 0 where no read
// spans it (and for a path without upper-case letters, which has none).
int central_quality(const starter *path, int s);
// Summed quality: the averages of the covered positions k - 1 .. L - k.
int summed_quality(const starter *path, int s, int k);

// Rank of a bubble (paths_per_event 2: path 1 against path 2) or of an
// inversion (4: paths 1 + 2 against paths 3 + 4); `rows` is scratch space.
float event_rank(starter *const *paths, int paths_per_event, int number_of_read_sets, std::vector<int32_t> &rows);
