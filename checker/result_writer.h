// Writers of the checker's results: each event goes to the coherent stream
// when read-coherent, else to the non-coherent one, one line per event (or,
// in FASTA shape, one FASTA record per path); a summary follows on
// standard output. A path is coherent when it is coherent with at least one
// read set; an event when all its paths are.
#pragma once

#include <cstdio>

#include "starter.h"

// How the records are written: with the quality fields of reads that carry
// qualities, and in FASTA shape (-f) in place of one line per event.
struct record_form {
  bool quality = false;
  bool standard_fasta = false;
};

// Fills every path's quality_figures from its per-position rows once all
// read sets are mapped: for bubbles the average at the central position, else
// the summed averages of the covered positions k - 1 .. L - k (k the seed
// length).
void settle_quality_figures(starter **all_starters, int number_of_fragments, int number_of_read_sets, bool bubbles,
                            int k);

// SNP bubbles: paths 2e and 2e + 1 form event e.
void print_results_2_paths_per_event(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters,
                                     int number_of_read_sets, int number_of_events, record_form form);
// Inversions: paths 4e .. 4e + 3 form event e.
void print_results_invs(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters, int number_of_read_sets,
                        int number_of_events, record_form form);
// Single sequences: path e is event e.
void print_generic_results(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters,
                           int number_of_read_sets, int number_of_events, record_form form);

// Record printers: one event whose first path is all_starters[first].
void print_couple_i(FILE *out, starter **all_starters, int first, int number_of_read_sets, record_form form);
void print_quadruplet_i(FILE *out, starter **all_starters, int first, int number_of_read_sets, record_form form);
void print_sequence_i(FILE *out, starter **all_starters, int first, int number_of_read_sets, record_form form);
