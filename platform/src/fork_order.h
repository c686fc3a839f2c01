#pragma once
// The fork handlers of the change watch and of the caches kept by folder.
// Their locks are taken in this order wherever one is held while another
// is taken: the kept listings', the kept folder names', the change
// watch's, the closer of old watches'. The handlers (registered at load,
// before any thread) take them all in that order before fork and let go of
// them after it, so that a child never finds one held by a thread it does
// not have.

namespace plat::detail {

// The kept listings (folder_listing.cpp). In a child, the listings taken
// before the fork are taken anew at their next use: a thread of the parent
// may have been inside one.
void LockListingsForFork();
void UnlockListingsAfterFork(bool inChild);

// The kept folder names (folder_names.cpp).
void LockKeptNamesForFork();
void UnlockKeptNamesAfterFork();

// The closer of old watches (watch_closer.cpp). In the child, the parent's
// old watches waiting to be closed are let go of.
void LockCloserForFork();
void UnlockCloserInParent();
void CloserAfterForkInChild();

}  // namespace plat::detail
