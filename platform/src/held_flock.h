#pragma once
// A flock(2) lock held for the life of the object, taken within a time
// limit: while another process holds it, tried again after short sleeps
// (bounded_wait.h); not held when it is still held elsewhere at the limit,
// or on an error (a descriptor of -1 included). It is let go of (LOCK_UN)
// before anything else is done with the descriptor: the lock belongs to
// the open file, which a child forked meanwhile shares, and would stay held
// for as long as the child keeps its copy. An owned descriptor is closed
// after.

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "bounded_wait.h"
#include "syscall_count.h"

namespace plat::detail {

// The waits for such a lock the thread gave up because it was still held
// elsewhere at the time limit.
inline thread_local constinit std::uint64_t flockWaitsGivenUp = 0;

class HeldFlock {
 public:
  // how: LOCK_SH or LOCK_EX.
  HeldFlock(int fd, int how, std::int64_t limitNs, bool owned) : fd_(fd), owned_(owned) {
    bool heldElsewhere = false;
    held_ = fd_ >= 0 && TryWithin(limitNs, [this, how, &heldElsewhere] {
              CountSystemCalls();
              if (flock(fd_, how | LOCK_NB) == 0) return Try::kDone;
              heldElsewhere = errno == EINTR || errno == EWOULDBLOCK;
              return heldElsewhere ? Try::kAgain : Try::kFailed;
            });
    if (!held_ && heldElsewhere) ++flockWaitsGivenUp;
  }
  ~HeldFlock() {
    if (held_) {
      CountSystemCalls();
      flock(fd_, LOCK_UN);
    }
    if (owned_ && fd_ >= 0) {
      CountSystemCalls();
      close(fd_);
    }
  }
  HeldFlock(const HeldFlock&) = delete;
  HeldFlock& operator=(const HeldFlock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool owned_;
  bool held_ = false;
};

}  // namespace plat::detail
