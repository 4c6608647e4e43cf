/*
 * Defines plain global counters and switches, all starting at zero or off.
 */
#include "run_settings.h"

int number_of_read_sets = 0;
int number_of_starters = 0;
bool quality = false;
bool silent = false;
bool verbose = false;
bool standard_fasta = false;
