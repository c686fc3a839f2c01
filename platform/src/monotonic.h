#pragma once
// The coarse monotonic clock, read without a system call (vDSO): for time
// limits and ages of what the layer keeps, never for file times.

#include <time.h>

#include <cstdint>

namespace plat::detail {

inline std::int64_t MonotonicNs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace plat::detail
