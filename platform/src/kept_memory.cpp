#include "plat/kept_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

#include "keeper_list.h"

namespace plat {
namespace {

detail::KeeperList<kMaxMemoryKeepers> keepers;
// The new handler the keepers' took the place of (null: none).
std::atomic<std::new_handler> previousHandler{nullptr};
std::atomic<bool> handlerSet{false};
// Whether the thread is asking the keepers now.
thread_local bool asking = false;

// The new handler once a keeper is added: the keepers let go and the
// allocation is tried again; when they have nothing, the handler before
// (or std::bad_alloc).
void GiveBackOrFail() {
  if (GiveBackKeptMemory() > 0) return;
  if (const std::new_handler previous = previousHandler.load(std::memory_order_acquire)) {
    previous();
    return;
  }
  throw std::bad_alloc();
}

}  // namespace

void AddMemoryKeeper(MemoryKeeper keeper, KeeperRank rank) {
  keepers.Add(keeper, rank);
  if (!handlerSet.exchange(true, std::memory_order_acq_rel))
    previousHandler.store(std::set_new_handler(&GiveBackOrFail), std::memory_order_release);
}

void RemoveMemoryKeeper(MemoryKeeper keeper) { keepers.Remove(keeper); }

std::size_t GiveBackKeptMemory() {
  if (asking) return 0;
  struct Asking {
    Asking() { asking = true; }
    ~Asking() { asking = false; }
  } const now;
  return keepers.GiveBack();
}

void* MapPages(std::size_t bytes) {
  void* pages = mmap(nullptr, bytes == 0 ? 1 : bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapPages(void* pages, std::size_t bytes) {
  if (pages) munmap(pages, bytes == 0 ? 1 : bytes);
}

}  // namespace plat
