#pragma once
// The layer's clocks, read without a system call (vDSO):
//  - MonotonicNs, coarse: for time limits and the ages of what the layer
//    keeps, never for file times;
//  - RealtimeNs, the time of day: for what is compared with the times of
//    files (the racy-stamp rule, plat::NowRealtimeNs) and the store's
//    records of last use. Tests set it (SetClockForTests).

#include <time.h>

#include <cstdint>

namespace plat::detail {

inline std::int64_t MonotonicNs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t RealtimeNs();

// Tests: the time of day reads ns while it is set (0 puts the real clock
// back), as a test that checks what is kept for files it has just written
// sets it a while ahead (they count as settled), and the store's tests set
// the times of last use. Process-wide.
void SetClockForTests(std::int64_t ns);

}  // namespace plat::detail
