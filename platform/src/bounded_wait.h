#pragma once
// The layer's one way of waiting for something another process or thread
// holds: tried again after short sleeps (1 ms, doubling up to 16 ms) until
// it is done or a time limit has passed. Nothing waits without one.

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "clocks.h"

namespace plat::detail {

// What one try came to.
enum class Try { kDone, kAgain, kFailed };

// Tries attempt until it answers kDone (true) or kFailed (false), or until
// limitNs have passed since the first try that answered kAgain (false).
// The clock is read only once a try has answered kAgain.
template <typename Attempt>
bool TryWithin(std::int64_t limitNs, Attempt&& attempt) {
  std::int64_t deadline = 0;
  long sleepNs = 1'000'000;
  for (;;) {
    const Try t = attempt();
    if (t != Try::kAgain) return t == Try::kDone;
    const std::int64_t now = MonotonicNs();
    if (deadline == 0)
      deadline = now + limitNs;
    else if (now >= deadline)
      return false;
    const struct timespec pause {
      0, std::min<long>(sleepNs, std::max<std::int64_t>(deadline - now, 1))
    };
    ::nanosleep(&pause, nullptr);
    sleepNs = std::min(sleepNs * 2, 16'000'000L);
  }
}

}  // namespace plat::detail
