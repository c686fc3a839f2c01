#pragma once
// Memory the layers above keep for reuse (the images of data files, what
// the matching keeps per data folder, the store) is given back when the
// process runs short of it, as descriptors are (plat/open_files.h): an
// allocation that fails asks the keepers to let some go, the least
// recently used first, and is then tried again, so that a call fails for
// want of memory only when nothing kept could make room. Under a limit of
// address space (RLIMIT_AS) the pages of what is let go are given back to
// the system, so that what a keeper lets go makes room for any allocation.
//
// The layers' own blocks ask the keepers (common/allocation_guard.h), and
// so does every operator new of the process once a keeper has been added:
// the new handler asks them before the handler it took the place of (or
// before std::bad_alloc).

#include <cstddef>

#include "plat/open_files.h"

namespace plat {

// Lets some kept memory go, the least recently used first, and answers
// how many bytes (0: none it may let go now). Called from the thread whose
// allocation failed, which may hold any lock: a keeper lets go of nothing
// while the thread holds a lock of its own, and allocates nothing.
using MemoryKeeper = std::size_t (*)();

// Adds a keeper of the rank (once; adding it again changes nothing), at
// most kMaxMemoryKeepers a rank: the images' and the per-folder caches'
// rank kReuse, the optional parts' (the store) kOptional, asked only when
// no keeper of the first rank had anything left.
void AddMemoryKeeper(MemoryKeeper keeper, KeeperRank rank = KeeperRank::kReuse);
inline constexpr int kMaxMemoryKeepers = 8;

// Removes a keeper added above (tests).
void RemoveMemoryKeeper(MemoryKeeper keeper);

// Asks the keepers to let go, rank by rank, as a failed allocation does;
// the bytes let go. While the thread is asking already (an allocation of a
// keeper's own that failed) it answers 0.
std::size_t GiveBackKeptMemory();

// Pages of their own for a block of the bytes (given back to the system
// whole by UnmapPages); null when they cannot be had.
void* MapPages(std::size_t bytes);
void UnmapPages(void* pages, std::size_t bytes);

}  // namespace plat
