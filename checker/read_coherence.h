// Mapping of one read set on the fragments and its coherence decision.
#pragma once

#include <zlib.h>

#include <cstdio>

#include "starter.h"

// Maps every read of the read file (read set `read_set`) on the fragments
// and fills the entries [read_set] of every record. Several calls run at once
// on different read sets.
void read_coherence(gzFile reads_file, const char *reads_file_name, int k, int min_coverage,
                    starter **all_starters, int number_of_starters, int read_set, bool quality,
                    int number_of_events, int sequences_per_event, FILE *align_file, int max_substitutions,
                    bool central_position_mode);
