#include "plat/open_files.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>

#include "open_again.h"
#include "syscall_count.h"

namespace plat {
namespace {

std::atomic<OpenFileKeeper> openFileKeeper{nullptr};

}  // namespace

void SetOpenFileKeeper(OpenFileKeeper keeper) {
  openFileKeeper.store(keeper, std::memory_order_release);
}

namespace detail {

bool OpenAgain() {
  const int err = errno;
  if (err == EINTR) return true;
  if (err != EMFILE && err != ENFILE) return false;
  const OpenFileKeeper keeper = openFileKeeper.load(std::memory_order_acquire);
  const bool closed = keeper != nullptr && keeper() > 0;
  errno = err;
  return closed;
}

int OpenRetrying(const char* native, int flags, mode_t mode) {
  int fd;
  do {
    CountSystemCalls();
    fd = ::open(native, flags, mode);
  } while (fd < 0 && OpenAgain());
  return fd;
}

}  // namespace detail
}  // namespace plat
