#include "read_coherence.h"

// Placeholder until read mapping is built: maps nothing.
void read_coherence(gzFile, const char *, int, int, starter **, int, int, bool, int, int, FILE *, int, bool) {}
