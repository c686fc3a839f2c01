#pragma once
// Each open or read of a call failed in turn, in fresh processes: the
// call runs in a forked child that arms the fault seam
// (plat/fault_injection.h) for its nth op and hands back what the call
// answered, as a text, for n = 1, 2, ... until the fault no longer fires.
// The parent never runs the call itself, so every child starts with the
// process's caches as empty as the parent left them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plat/fault_injection.h"

namespace testutil {

// The text fn answers in a forked child, or nullopt when the child did not
// end by itself within ms milliseconds (it is killed) or did not answer.
std::optional<std::string> TextFromChild(int ms, const std::function<std::string()>& fn);

struct FaultedRun {
  std::uint64_t n = 0;  // the op that failed
  std::string text;     // what the call answered
  // With SweepOptions::thenAgain: what the call answered when made again
  // in the same process after the fault, and in a later process with the
  // same cache folder.
  std::string again;
  std::string later;
};

struct SweepOptions {
  int ms = 20000;  // how long a child may take
  std::uint64_t maxRuns = 2000;
  // Each run in a cache folder of its own ($XDG_CACHE_HOME, empty at its
  // start), which its later process shares; the call is also made again
  // after the fault, in the same process and in a later one.
  bool thenAgain = false;
};

// The unfaulted answer first (n 0), then one run for each op of the kind
// that the call makes, the nth failed once with err; the sweep ends at the
// first n whose fault did not fire (the call made fewer ops), or after
// maxRuns. A child that does not answer in time gives the text
// "(no answer)".
std::vector<FaultedRun> EachOpFailedInTurn(plat::FaultOp op, int err,
                                           const std::function<std::string()>& call,
                                           const SweepOptions& options = SweepOptions());

}  // namespace testutil
