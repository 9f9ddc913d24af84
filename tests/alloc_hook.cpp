#include "alloc_hook.h"

#include <cstdlib>
#include <new>

namespace testing_alloc {
namespace {

thread_local size_t t_fail_at = 0;
thread_local size_t t_min_size = 1;
thread_local size_t t_seen = 0;
thread_local size_t t_fail_size = 0;
thread_local size_t t_fail_once_size = 0;

}  // namespace

bool ShouldFail(size_t size) {
  if (t_fail_size != 0 && size == t_fail_size) return true;
  if (t_fail_once_size != 0 && size == t_fail_once_size) {
    t_fail_once_size = 0;
    return true;
  }
  if (t_fail_at == 0 || size < t_min_size) return false;
  if (++t_seen != t_fail_at) return false;
  t_fail_at = 0;
  return true;
}

void FailNthAllocation(size_t n, size_t min_size) {
  t_fail_at = n;
  t_min_size = min_size;
  t_seen = 0;
}

void FailAllocationsOfSize(size_t size) { t_fail_size = size; }

void FailNextAllocationOfSize(size_t size) { t_fail_once_size = size; }

void Disarm() {
  t_fail_at = 0;
  t_fail_size = 0;
  t_fail_once_size = 0;
}

size_t AllocationsSeen() { return t_seen; }

}  // namespace testing_alloc

void* operator new(size_t size) {
  if (testing_alloc::ShouldFail(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

// Every other form goes through the same hook and the same heap, so that no pair of
// allocation and release mixes this file's functions with the runtime's.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

void* operator new(size_t size, std::align_val_t align) {
  if (testing_alloc::ShouldFail(size)) throw std::bad_alloc();
  const size_t a = static_cast<size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
