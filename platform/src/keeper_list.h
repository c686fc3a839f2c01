#pragma once
// The keepers of a resource the layers keep for reuse (open files, memory),
// by rank: asked rank by rank to give back when the process runs short.

#include <atomic>
#include <cstddef>

#include "plat/open_files.h"

namespace plat::detail {

template <int kSlots>
class KeeperList {
 public:
  using Keeper = std::size_t (*)();

  // Adds a keeper of the rank (once; adding it again changes nothing);
  // beyond kSlots a rank it is not added.
  void Add(Keeper keeper, KeeperRank rank) {
    if (keeper == nullptr) return;
    for (auto& ranked : slots_)
      for (auto& slot : ranked)
        if (slot.load(std::memory_order_acquire) == keeper) return;
    for (auto& slot : slots_[static_cast<int>(rank)]) {
      Keeper expected = nullptr;
      if (slot.compare_exchange_strong(expected, keeper, std::memory_order_acq_rel)) return;
    }
  }

  void Remove(Keeper keeper) {
    for (auto& ranked : slots_)
      for (auto& slot : ranked) {
        Keeper expected = keeper;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
      }
  }

  // Asks every keeper of the first rank, then, when they gave back
  // nothing, those of the next; what they gave back.
  std::size_t GiveBack() {
    for (auto& ranked : slots_) {
      std::size_t given = 0;
      for (auto& slot : ranked)
        if (const Keeper keeper = slot.load(std::memory_order_acquire)) given += keeper();
      if (given > 0) return given;
    }
    return 0;
  }

 private:
  // A free slot is null.
  std::atomic<Keeper> slots_[2][kSlots] = {};
};

}  // namespace plat::detail
