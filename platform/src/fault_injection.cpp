/*
 * Test hooks that make chosen operations fail with a set errno. FailNthForTests arms a count-based
 * fault: each InjectedFault call counts its kind of operation, and the call whose count equals n
 * for the armed kind fails. FailReadsOfFileForTests arms a file-based fault that fails each read
 * on a descriptor whose device and inode match the named file. Both arming calls set armed, which
 * InjectedFault checks first, and clear fired, which is set when a fault happens.
 * ClearFaultsForTests disarms both.
 */
#include "plat/fault_injection.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace plat {
namespace {

// Whether any fault is armed: the one load the layer pays otherwise.
std::atomic<bool> armed{false};

struct NthFault {
  std::atomic<int> op{-1};  // FaultOp of the nth fault, -1: none
  std::atomic<std::uint64_t> n{0};
  std::atomic<int> err{0};
  // One running count for each FaultOp value, indexed by that value.
  std::atomic<std::uint64_t> counts[2] = {0, 0};
} nth;

struct FileFault {
  std::atomic<bool> on{false};
  std::atomic<dev_t> dev{0};
  std::atomic<ino_t> ino{0};
  std::atomic<int> err{0};
} fileFault;

std::atomic<bool> fired{false};

}  // namespace

void FailNthForTests(FaultOp op, std::uint64_t n, int err) {
  nth.counts[0].store(0);
  nth.counts[1].store(0);
  nth.n.store(n);
  nth.err.store(err);
  // An n of 0 only counts: counts start at 1 and never equal 0, so op is left at -1.
  nth.op.store(n == 0 ? -1 : static_cast<int>(op));
  fired.store(false);
  armed.store(true);
}

bool FailReadsOfFileForTests(const char* native, int err) {
  struct stat st {};
  if (native == nullptr || ::stat(native, &st) != 0) return false;
  fileFault.dev.store(st.st_dev);
  fileFault.ino.store(st.st_ino);
  fileFault.err.store(err);
  // An err of 0 records the file but leaves the file fault off.
  fileFault.on.store(err != 0);
  fired.store(false);
  armed.store(true);
  return true;
}

std::uint64_t FaultOpCountForTests(FaultOp op) {
  return nth.counts[static_cast<int>(op)].load();
}

bool FaultFiredForTests() { return fired.load(); }

void ClearFaultsForTests() {
  armed.store(false);
  nth.op.store(-1);
  nth.n.store(0);
  nth.counts[0].store(0);
  nth.counts[1].store(0);
  fileFault.on.store(false);
  fired.store(false);
}

namespace detail {

bool InjectedFault(FaultOp op, int fd) {
  if (!armed.load(std::memory_order_relaxed)) return false;
  const int kind = static_cast<int>(op);
  // Counts start at 1, so with n = 3 the third call of the armed kind fails.
  const std::uint64_t count = nth.counts[kind].fetch_add(1) + 1;
  if (nth.op.load() == kind && count == nth.n.load()) {
    fired.store(true);
    errno = nth.err.load();
    return true;
  }
  if (op == FaultOp::kRead && fd >= 0 && fileFault.on.load()) {
    // errno is saved around fstat, so a read on a file that does not match leaves the caller's
    // errno unchanged.
    const int saved = errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == fileFault.dev.load() &&
        st.st_ino == fileFault.ino.load()) {
      fired.store(true);
      errno = fileFault.err.load();
      return true;
    }
    errno = saved;
  }
  return false;
}

}  // namespace detail
}  // namespace plat
