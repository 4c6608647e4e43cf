// Partial results of the checker: the per-read-set results of a run over some
// read sets (a shard) of a larger run, and their merge into the records of the
// whole run.
//
// Layout, little-endian, after the common frame of partial_file.h (magic
// "VLCPART" and a NUL, layout version 1; the input file is the file to check):
//
//   offset  size  field
//       68     4  seed length k (i32)
//       72     4  min_coverage, -c (i32)
//       76     4  max_substitutions, -d (i32)
//       80     4  index stride, -i (i32)
//       84     1  sequences per event: 1 single sequences, 2 SNP bubbles (-n), 4 inversions (-I)
//       85     1  quality: 1 when every read file of the shard marks FASTQ, else 0
//       86     2  zero
//       88     4  number of fragments F (u32)
//       92  12·S·F records, read set by read set, each over the F fragments in input order:
//                   i32 mapped reads, i32 quality figure (0 without quality),
//                   u8 coherence flag (0 or 1), 3 zero bytes
//    end-4     4  CRC-32 (frame)
//
// A whole run has quality only when every read file marks FASTQ, so the merge
// prints quality fields only when every partial has them; the counts and flags
// do not depend on it.
#pragma once

#include <cstdint>

#include "partial_file.h"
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

// Writes the results of the shard's `sets` read sets (entries 0 .. sets - 1
// of every record), the first of which is read set `first_set` (from 1) of a
// run of `sets_in_run` read sets.
void write_checker_partial(const char *path, const checker_run &run, bool quality, starter **all_starters,
                           int fragments, int sets, uint32_t first_set, uint32_t sets_in_run);

// Checks the heads and lengths of the partials, in the order given, against
// the run (whose file to check holds `fragments` fragments) and each other;
// ends the run with a message naming the first that does not belong. Returns
// the number of read sets of the whole run and sets `quality` when every
// partial has qualities.
int check_checker_partials(char **paths, int count, const checker_run &run, int fragments, bool &quality);

// Reads the records of the partials (checked above) into the per-read-set
// entries of the whole run's records; a truncated or corrupt partial ends the
// run with a message naming it.
void read_checker_partials(char **paths, int count, starter **all_starters, int fragments);
