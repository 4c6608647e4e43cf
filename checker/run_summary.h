// Per read set figures of a run, as a tab-separated table and as MultiQC
// custom content.
//
// The table: a header line, then one row per read set:
//   read_set  sample  read_file  reads_read  reads_accepted  events  events_coherent
// reads_accepted counts the reads accepted on at least one sequence, in
// either orientation; events_coherent the events all of whose paths are
// read-coherent with that read set.
#pragma once

#include <cstdio>

#include "read_coherence.h"
#include "read_set_names.h"
#include "report_text.h"
#include "starter.h"

struct run_figures {
  starter **all_starters;
  int number_of_events;
  int paths_per_event;
  const read_set_label *read_sets;  // [read set]
  int number_of_read_sets;
  const read_set_tally *tallies;  // [read set]
  multiqc_sections sections;      // of the MultiQC files
};

void write_run_summary(FILE *out, const run_figures &run);

// MultiQC custom content, all in the summary's own section: the summary as a
// table, the reads of each read set accepted or not as a bar plot, and for
// bubbles and inversions a histogram of the event ranks (ten bins of 0.1,
// the last one holding 1, and one bin of undefined ranks).
void write_multiqc_table(FILE *out, const run_figures &run);
void write_multiqc_reads(FILE *out, const run_figures &run);
void write_multiqc_ranks(FILE *out, const run_figures &run);
