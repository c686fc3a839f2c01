#pragma once
// The lock of a cache whose memory a keeper gives back when an allocation
// fails (plat/kept_memory.h), counted per thread: the keeper, called from
// an allocation that failed while the thread held the lock, lets nothing
// go (it would take the lock again).

#include <mutex>

class KeptLock {
 public:
  // held: the thread's count of the cache's locks it holds.
  KeptLock(std::mutex& mutex, int& held) : held_(held), lock_(mutex) { ++held_; }
  ~KeptLock() { --held_; }
  KeptLock(const KeptLock&) = delete;
  KeptLock& operator=(const KeptLock&) = delete;

 private:
  int& held_;
  std::lock_guard<std::mutex> lock_;
};
