// Partial results of the checker: the per-read-set results of a run over some
// read sets (a shard) of a larger run, and their merge into the records of the
// whole run.
//
// Layout, little-endian, in the frame of partial_file.h (magic "VLCPART" and a
// NUL, layout version 4; the input file is the file to check; the settings:
// seed length k, min_coverage -c, max_substitutions -d, index stride -i,
// sequences per event 1, 2 (-n) or 4 (-I)), after the settings:
//
//   size  field
//      4  number of fragments F (u32)
//      1  quality: 1 when every read file of the shard marks FASTQ, else 0
//      …  the read files of the shard's S read sets (write_read_set_names)
//      …  per read set: the name --names gave it (a text, empty without),
//         i64 reads read, i64 reads accepted
//  16·S·F records, read set by read set, each over the F fragments in input order:
//           i32 mapped reads, i32 quality figure (0 without quality),
//           i32 central reads (bubbles; 0 otherwise),
//           u8 coherence flag (0 or 1), 3 zero bytes
//
// A whole run has quality only when every read file marks FASTQ, so the merge
// prints quality fields only when every partial has them; the counts and flags
// do not depend on it. So the merge writes the tables (--tsv, --summary) and
// the VCF that one run writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "partial_file.h"
#include "read_coherence.h"
#include "read_set_names.h"
#include "starter.h"

// The settings that change the checker's results.
struct checker_settings {
  int k = 25;
  int min_coverage = 2;
  int max_substitutions = 1;
  int index_stride = 1;
  int sequences_per_event = 1;
};

// What ties a partial to its run.
struct checker_run {
  const char *program_version;
  const char *file_to_check;
  file_identity file_to_check_id;
  checker_settings settings;
};

// What the partials tell of each read set of the whole run: its read file and
// the name it was given (empty without), and its read counts.
struct checker_read_sets {
  std::vector<read_set_label> labels;
  std::vector<read_set_tally> tallies;
};

// Writes the results of the shard's range.sets read sets (entries 0 ..
// range.sets - 1 of every record), with their read files, the names given
// by --names (`given_names`, else empty ones) and read counts.
void write_checker_partial(const char *path, const checker_run &run, bool quality, starter **all_starters,
                           int fragments, const partial_range &range, const read_set_label *read_sets,
                           bool given_names, const read_set_tally *tallies);

// Opens the partials once each, in the order given, and checks their heads
// and lengths against the run (whose file to check holds `fragments`
// fragments) and each other; ends the run with a message naming the first
// that does not belong. Sets `quality` when every partial has qualities, and
// `read_sets` to what the partials tell of the run's read sets.
partial_merge check_checker_partials(char **paths, int count, const checker_run &run, int fragments, bool &quality,
                                     checker_read_sets &read_sets);

// Reads the records of the partials (checked above, from the same open files)
// into the per-read-set entries of the whole run's records, whose rows are
// allocated for partials.sets_in_run() read sets; a partial that changed
// meanwhile ends the run with a message naming it.
void read_checker_partials(partial_merge &partials, starter **all_starters, int fragments);
