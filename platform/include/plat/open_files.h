#pragma once
// Files a layer above keeps open for reuse (the shared images of data files
// keep theirs open) are given back when the process runs out of
// descriptors: an open of this layer that fails for want of one (EMFILE, or
// ENFILE for the whole system) asks the keeper of those files to close some
// and is then tried again, so that a call never fails for descriptors the
// process holds only to save work.

#include <cstddef>

namespace plat {

// Closes some of the files kept open (the least recently used first) and
// answers how many it closed; 0 when it holds none it may close. Called
// from the thread whose open failed, which holds none of the keeper's
// locks; it must open nothing itself.
using OpenFileKeeper = std::size_t (*)();

// The process's keeper (null: none).
void SetOpenFileKeeper(OpenFileKeeper keeper);

}  // namespace plat
