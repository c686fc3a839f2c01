#include "watch_closer.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "fork_order.h"
#include "names_watch.h"
#include "plat/open_files.h"
#include "syscall_count.h"

namespace plat::detail {
namespace {

// Closing a watch's descriptor waits for the kernel to let go of its
// watches (milliseconds, tens on a busy machine): an old watch is handed
// to a thread of its own, which closes it while the callers go on with the
// new one. Past kMostPendingCloses waiting, an old watch is closed by the
// caller that let it go, under the watch's lock (the descriptors stay
// bounded however fast the mount table changes).
constexpr std::size_t kMostPendingCloses = 8;

struct WatchCloser {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<int> pending;
  bool started = false;
  // In a child of fork of a process that had started its closing thread:
  // the child starts no thread (a process that had threads may not be in
  // a state to start one after fork) and closes old watches itself.
  bool threadless = false;
};

WatchCloser* const closer = new WatchCloser;  // never destroyed: used until exit

// Tests: called before each close of an old watch.
std::atomic<void (*)()> closeHookForTests{nullptr};

void CloseOldWatch(int fd) {
  if (const auto hook = closeHookForTests.load(std::memory_order_acquire)) hook();
  CloseKept(fd);
}

void CloseOldWatches(WatchCloser* c) {
  std::unique_lock<std::mutex> lock(c->mutex);
  for (;;) {
    c->wake.wait(lock, [c] { return !c->pending.empty(); });
    const int fd = c->pending.front();
    c->pending.erase(c->pending.begin());
    lock.unlock();
    CloseOldWatch(fd);
    lock.lock();
  }
}

}  // namespace

void CloseKept(int fd) {
  ::close(fd);
  CountKeptDescriptors(-1);
}

void RetireWatch(int fd) {
  if (fd < 0) return;
  WatchCloser* c = closer;
  {
    std::lock_guard<std::mutex> lock(c->mutex);
    if (!c->started && !c->threadless) {
      try {
        std::thread(CloseOldWatches, c).detach();
        c->started = true;
      } catch (const std::system_error&) {
      }
    }
    if (c->started && c->pending.size() < kMostPendingCloses) {
      c->pending.push_back(fd);
      c->wake.notify_one();
      return;
    }
  }
  CountSystemCalls();
  CloseOldWatch(fd);
}

std::size_t CloseWaitingWatches() {
  std::vector<int> waiting;
  {
    std::unique_lock<std::mutex> lock(closer->mutex, std::try_to_lock);
    if (!lock.owns_lock()) return 0;
    waiting.swap(closer->pending);
  }
  for (const int fd : waiting) {
    CountSystemCalls();
    CloseKept(fd);
  }
  return waiting.size();
}

void LockCloserForFork() { closer->mutex.lock(); }

void UnlockCloserInParent() { closer->mutex.unlock(); }

void CloserAfterForkInChild() {
  // The old watches waiting to be closed are the parent's to close: the
  // child lets go of its own descriptors of them (which costs no wait: the
  // parent still holds them). A child of a process that had started its
  // closing thread closes old watches itself (so nothing ever waits on the
  // closer's condition there); one of a process that had not starts its own.
  WatchCloser& c = *closer;
  for (const int fd : c.pending) CloseKept(fd);
  c.pending.clear();
  c.threadless = c.started || c.threadless;
  c.started = false;
  c.mutex.unlock();
}

void SetWatchCloseHookForTests(void (*hook)()) {
  closeHookForTests.store(hook, std::memory_order_release);
}

}  // namespace plat::detail
