// Times of the render's parts, on the monotonic clock.
#pragma once

#include <chrono>

namespace undulor_render {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace undulor_render
