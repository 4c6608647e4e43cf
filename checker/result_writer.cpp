#include "result_writer.h"

// Placeholders until the result writers are built: write nothing.
void print_results_2_paths_per_event(FILE *, FILE *, starter **, int, int, bool) {}
void print_results_invs(FILE *, FILE *, starter **, int, int, bool) {}
void print_generic_results(FILE *, FILE *, starter **, int, int, bool) {}
