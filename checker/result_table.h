// The results as one tab-separated table in long form, the same columns in
// every mode: a header line, then one row per path and read set, events in
// input order.
//
//   event  event_name  path  path_name  read_set  sample  read_file  mapped_reads
//   central_reads  read_coherent  quality  rank  event_coherent
//
// event, path (within its event) and read_set count from 1; sample is the read
// set's name; event_name is the
// first word of the event's first path header (up to a blank, a tab or '|'),
// path_name the whole header; central_reads (bubbles only) the accepted reads
// whose overlap holds the path's central position; quality (with qualities
// only) the figure of the result lines (settle_quality_figures); rank (bubbles and inversions) in
// full precision, empty where it is undefined; the flags are 1 or 0. A field
// that does not apply is empty.
#pragma once

#include <cstdio>

#include "read_set_names.h"
#include "starter.h"

void write_result_table(FILE *out, starter **all_starters, int number_of_events, int paths_per_event,
                        const read_set_label *read_sets, int number_of_read_sets, bool quality);
