// Arrays of megabytes that are written right after they are allocated (the
// seed index builder's arrays). They are backed by transparent huge pages
// where the system offers them: filling one then costs a page fault per
// 2 MiB instead of one per 4 KiB, which is most of the time an index of a
// few hundred thousand seeds takes to build.
#pragma once

#include <cstddef>

// `bytes` of malloc-family memory (free, realloc); allocation failures end
// the process with fatal_alloc(variable). Smaller arrays are plain malloc.
void *xmalloc_large(size_t bytes, const char *variable);
