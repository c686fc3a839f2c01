#include "plat/open_files.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "clocks.h"
#include "keeper_list.h"
#include "open_again.h"
#include "plat/fault_injection.h"
#include "plat/file_stamp.h"
#include "syscall_count.h"

namespace plat {
namespace {

detail::KeeperList<kMaxOpenFileKeepers> keepers;

// The share where the process has no limit of open files (or none can be
// told): more than the layers ever keep.
constexpr std::size_t kUnlimitedShare = 1u << 20;

// A quarter of the soft limit as last read (0: not read yet).
std::atomic<std::size_t> quarter{0};
// The share after a shortage (0: not lowered), until the monotonic time.
std::atomic<std::size_t> lowered{0};
std::atomic<std::int64_t> loweredUntilNs{0};
// Descriptors the layers keep open now.
std::atomic<std::int64_t> kept{0};

using detail::MonotonicNs;

// The share is lowered to half of what the layers keep now (at least 1),
// or stays lower where an earlier shortage left it lower, for
// kLoweredShareNs from now.
void LowerShare() {
  const std::size_t half = std::max<std::size_t>(KeptDescriptorCount() / 2, 1);
  const std::int64_t now = MonotonicNs();
  const std::size_t was = lowered.load(std::memory_order_relaxed);
  const bool active = was != 0 && now < loweredUntilNs.load(std::memory_order_relaxed);
  lowered.store(active ? std::min(was, half) : half, std::memory_order_relaxed);
  loweredUntilNs.store(now + kLoweredShareNs, std::memory_order_relaxed);
}

}  // namespace

void AddOpenFileKeeper(OpenFileKeeper keeper, KeeperRank rank) { keepers.Add(keeper, rank); }

void RemoveOpenFileKeeper(OpenFileKeeper keeper) { keepers.Remove(keeper); }

std::size_t GiveBackKeptFiles() { return keepers.GiveBack(); }

std::size_t ReadOpenFileShare() {
  const std::size_t limit = OpenFileLimit();
  quarter.store(limit == 0 ? kUnlimitedShare : std::max<std::size_t>(limit / 4, 1),
                std::memory_order_relaxed);
  return KeptDescriptorShare();
}

std::size_t KeptDescriptorShare() {
  std::size_t share = quarter.load(std::memory_order_relaxed);
  if (share == 0) return ReadOpenFileShare();
  if (DescriptorShareLowered()) share = std::min(share, lowered.load(std::memory_order_relaxed));
  return share;
}

bool DescriptorShareLowered() {
  return lowered.load(std::memory_order_relaxed) != 0 &&
         MonotonicNs() < loweredUntilNs.load(std::memory_order_relaxed);
}

void CountKeptDescriptors(int delta) { kept.fetch_add(delta, std::memory_order_relaxed); }

std::size_t KeptDescriptorCount() {
  const std::int64_t n = kept.load(std::memory_order_relaxed);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

namespace detail {

void LowerShareForTests() { LowerShare(); }

void RestoreShareForTests() { loweredUntilNs.store(0, std::memory_order_relaxed); }

void PassShareTimeForTests(std::int64_t ns) {
  loweredUntilNs.fetch_sub(ns, std::memory_order_relaxed);
}

bool OpenAgain() {
  const int err = errno;
  if (err == EINTR) return true;
  if (err != EMFILE && err != ENFILE) return false;
  // The limit may have been changed by the host; the share is lowered
  // before the keeper gives files back, so that it gives back to the
  // lowered share and its files do not come back at once.
  ReadOpenFileShare();
  LowerShare();
  const bool closed = GiveBackKeptFiles() > 0;
  errno = err;
  return closed;
}

int OpenRetrying(const char* native, int flags, mode_t mode) {
  int fd;
  do {
    if (InjectedFault(FaultOp::kOpen, -1)) {
      fd = -1;
      continue;
    }
    CountSystemCalls();
    fd = ::open(native, flags, mode);
  } while (fd < 0 && OpenAgain());
  return fd;
}

}  // namespace detail
}  // namespace plat
