// A replaceable global operator new for the test binary: makes one chosen allocation
// fail with std::bad_alloc, as memory exhaustion would.
#pragma once

#include <cstddef>

namespace testing_alloc {

// The n-th allocation of at least `min_size` bytes (counting from 1, from now) on this
// thread throws std::bad_alloc. 0 disarms.
void FailNthAllocation(size_t n, size_t min_size = 1);
// Every allocation of exactly `size` bytes on this thread throws until disarmed.
void FailAllocationsOfSize(size_t size);
// The next allocation of exactly `size` bytes on this thread throws; later ones do not.
void FailNextAllocationOfSize(size_t size);
void Disarm();
// Allocations seen on this thread since the last arming.
size_t AllocationsSeen();

}  // namespace testing_alloc
