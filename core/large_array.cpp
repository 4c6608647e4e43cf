#include "large_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "fatal.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void *xmalloc_large(size_t bytes, const char *variable) {
  if (bytes < kHugePage) return xmalloc(bytes, variable);
  if (bytes > SIZE_MAX - kHugePage) fatal_alloc(variable);
  // Whole huge pages: the first and last would otherwise fall back to small ones.
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void *p = aligned_alloc(kHugePage, rounded);
  if (!p) fatal_alloc(variable);
  // Only a hint: where huge pages are off, the memory is the same.
  madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}
