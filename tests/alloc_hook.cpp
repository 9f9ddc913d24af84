#include "alloc_hook.h"

#include <cstdlib>
#include <new>

namespace testing_alloc {
namespace {

thread_local size_t t_fail_at = 0;
thread_local size_t t_min_size = 1;
thread_local size_t t_seen = 0;
thread_local size_t t_fail_size = 0;

bool ShouldFail(size_t size) {
  if (t_fail_size != 0 && size == t_fail_size) return true;
  if (t_fail_at == 0 || size < t_min_size) return false;
  if (++t_seen != t_fail_at) return false;
  t_fail_at = 0;
  return true;
}

}  // namespace

void FailNthAllocation(size_t n, size_t min_size) {
  t_fail_at = n;
  t_min_size = min_size;
  t_seen = 0;
}

void FailAllocationsOfSize(size_t size) { t_fail_size = size; }

void Disarm() {
  t_fail_at = 0;
  t_fail_size = 0;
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
