// Names of the read sets of a run: the sample names of the tables and of the
// MultiQC files. `--names=A,B,...` gives them; otherwise each read set is
// named after its read file, without folders, ".gz" and the sequence
// extension ("sample1/R1.fq.gz" gives "R1"), and read sets whose names would
// be the same get the shortest tail of their paths that tells them apart
// ("sample1/R1", "sample2/R1").
#pragma once

#include <string>
#include <vector>

#include "usage_errors.h"

// What the tables say of each read set: its read file as given and its name.
struct read_set_label {
  std::string file;
  std::string name;
};

// The default names of read files `paths`, distinct. A file named twice
// (nothing tells the two apart) gets its read-set number after its name:
// "R1#2".
std::vector<std::string> default_read_set_names(const std::vector<const char *> &paths);

// The names of --names=`list` for a run of `read_sets` read sets: one each,
// distinct, none empty, none holding a tab or a line break; otherwise a usage
// error naming the fault.
std::vector<std::string> given_read_set_names(const char *list, int read_sets, const usage_errors &errors);

// The names of a run: those of `list` when --names was given (null when not),
// else the default ones.
std::vector<std::string> read_set_names(const char *list, const std::vector<const char *> &paths,
                                        const usage_errors &errors);

// The read sets of a merge, named as one run over all their read files would
// name them: `read_sets` holds each read file and the name its shard was
// given (empty when none). Names given to the merge (`list`, null when none)
// come first, then those of the shards; the others get default names. Names
// of the shards that are not distinct end the run with a message.
void name_merged_read_sets(std::vector<read_set_label> &read_sets, const char *list, const usage_errors &errors);
