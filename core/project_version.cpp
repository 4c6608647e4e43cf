#include "project_version.h"

// VERILAP_VERSION is defined for this source alone (core/CMakeLists.txt), so
// a new version rebuilds one file.
const char *const project_version = VERILAP_VERSION;

void print_project_version(FILE *out) { fprintf(out, "verilap %s\n", project_version); }
