// Writers of the checker's results: coherent events to one stream, the others
// to a second one, then a summary on standard output.
#pragma once

#include <cstdio>

#include "starter.h"

// SNP bubbles: paths 2e and 2e + 1 form event e.
void print_results_2_paths_per_event(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters,
                                     int number_of_read_sets, int number_of_events, bool quality);
// Inversions: paths 4e .. 4e + 3 form event e.
void print_results_invs(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters, int number_of_read_sets,
                        int number_of_events, bool quality);
// Single sequences: path e is event e.
void print_generic_results(FILE *coherent_out, FILE *uncoherent_out, starter **all_starters,
                           int number_of_read_sets, int number_of_events, bool quality);
