#include "allocation/failing_allocator.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace tevtest {
namespace {

std::atomic<const void*> libraryBase{nullptr};
std::atomic<long> remaining{0};
std::atomic<long> seen{0};

bool FromLibrary(const void* caller) {
  const void* base = libraryBase.load();
  if (base == nullptr) return false;
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fbase == base;
}

bool ShouldFail(const void* caller) {
  if (!FromLibrary(caller)) return false;
  seen.fetch_add(1);
  return remaining.fetch_sub(1) == 1;
}

void* Allocate(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace

void ArmAllocationFailure(const void* anyAddressInLibrary, long nth) {
  Dl_info info;
  if (dladdr(anyAddressInLibrary, &info) == 0) std::abort();
  seen = 0;
  remaining = nth;
  libraryBase = info.dli_fbase;
}

void DisarmAllocationFailure() { libraryBase = nullptr; }

long LibraryAllocationsSeen() { return seen.load(); }

}  // namespace tevtest

// The replacements take the caller from their own frame, so they must not be
// inlined into a wrapper.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (tevtest::ShouldFail(__builtin_return_address(0))) throw std::bad_alloc();
  void* block = tevtest::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (tevtest::ShouldFail(__builtin_return_address(0))) return nullptr;
  return tevtest::Allocate(size);
}

__attribute__((noinline)) void* operator new[](std::size_t size) {
  if (tevtest::ShouldFail(__builtin_return_address(0))) throw std::bad_alloc();
  void* block = tevtest::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
