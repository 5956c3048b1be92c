/*
 * Stands in for the malloc family of the whole process: each wrapper counts the call, then passes
 * it to glibc's own allocator, so glibc's unreplaced free still takes the blocks. The counter and
 * an optional predicate that suspends counting are shared by all threads. Both are accessed with
 * relaxed atomics, which keep the total exact but order no other memory.
 */
#include "allocation_count.h"

#include <cerrno>
#include <cstddef>

// Sanitizers bring their own malloc; under them nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEVLCD_COUNTS_ALLOCATIONS 0
#else
#define TEVLCD_COUNTS_ALLOCATIONS 1
#endif

namespace {

[[maybe_unused]] long allocations = 0;
bool (*ignoredWhile)() = nullptr;

[[maybe_unused]] void CountOne() {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // it in between. An allocation inside the predicate would come back here and recurse.
  bool (*ignored)() = __atomic_load_n(&ignoredWhile, __ATOMIC_RELAXED);
  if (ignored != nullptr && ignored()) return;
  __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED);
}

}  // namespace

#if TEVLCD_COUNTS_ALLOCATIONS
// glibc's own allocator under its other names; operator new comes through
// malloc, so C and C++ allocations alike are counted.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
  CountOne();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  CountOne();
  return __libc_calloc(count, size);
}
// Counts one per call, whether or not the block moves.
void* realloc(void* block, std::size_t size) {
  CountOne();
  return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  CountOne();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  CountOne();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  CountOne();
  *block = __libc_memalign(alignment, size);
  return *block != nullptr ? 0 : ENOMEM;
}
}
#endif

namespace tevalloc {

// When false, the count stays at 0, which then says nothing about allocations.
bool CountsAllocations() { return TEVLCD_COUNTS_ALLOCATIONS != 0; }

long AllocationsSoFar() { return __atomic_load_n(&allocations, __ATOMIC_RELAXED); }

// Null makes every allocation count again.
void IgnoreAllocationsWhile(bool (*ignored)()) {
  __atomic_store_n(&ignoredWhile, ignored, __ATOMIC_RELAXED);
}

}  // namespace tevalloc
