#pragma once
// Old watches of the change watch (inotify descriptors given up at a change
// of the mount table), closed apart from the callers: closing one waits for
// the kernel to let go of its watches.

#include <cstddef>

namespace plat::detail {

// Closes a descriptor the layer kept, out of the share's count.
void CloseKept(int fd);

// Hands an old watch's descriptor to the closing thread (started at the
// first); closes it here where the thread cannot start or is behind.
// Called under the watch's lock.
void RetireWatch(int fd);

// Closes the old watches waiting for the closing thread here and now (a
// shortage of descriptors), unless another thread holds the closer's lock
// at the moment; how many it closed.
std::size_t CloseWaitingWatches();

}  // namespace plat::detail
