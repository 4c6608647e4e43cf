// The version of the verilap project, set in one place: project(VERSION ...)
// of the top CMakeLists.txt. Each program's --version gives it after the
// program's own version text; the partial files and the VCF header carry it.
#pragma once

#include <cstdio>

extern const char *const project_version;  // e.g. "1.3.0"

// Writes "verilap <project version>\n", the line --version ends with.
void print_project_version(FILE *out);
