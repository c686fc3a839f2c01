/*
 * Reads the time of day in nanoseconds, unless a test has pinned a nonzero value in a process-wide
 * atomic that every reader shares.
 */
#include "clocks.h"

#include <atomic>

namespace plat::detail {
namespace {

std::atomic<std::int64_t> clockForTestsNs{0};

}  // namespace

std::int64_t RealtimeNs() {
  if (const std::int64_t set = clockForTestsNs.load(std::memory_order_relaxed)) return set;
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The two fields combine into one count: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SetClockForTests(std::int64_t ns) { clockForTestsNs.store(ns, std::memory_order_relaxed); }

}  // namespace plat::detail
