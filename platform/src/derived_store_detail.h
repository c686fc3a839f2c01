#pragma once
// What the rest of the layer and the tests of the derived-value store ask
// of it beyond its interface.

#include <cstdint>
#include <string>
#include <vector>

namespace plat::detail {

// Called when the outermost StampScope of a thread ends: the end of a
// call. The thread's read state of the store ends and what it put is
// written.
void DerivedStoreCallEnded();

// Called by a thread that is about to write while it holds the store's
// locks of the process (to fork meanwhile); null for none.
void SetDerivedStoreInsideHook(void (*hook)());

// Called between the two renames that put a new store in place (its lock
// file is in place, its store file not yet); null for none.
void SetDerivedStorePlacingHook(void (*hook)());

// Called inside a write transaction of values, while the thread holds the
// store file's lock and LMDB's writer lock; null for none.
void SetDerivedStoreWritingHook(void (*hook)());

// The LMDB environments this process has opened on the cache folder's
// store (a new store made aside and the check's child not counted), and
// those of them opened for writing.
std::uint64_t DerivedStoreEnvironmentsOpened();
std::uint64_t DerivedStoreEnvironmentsOpenedForWriting();

// The build the store keys this process's values by: 0 gives the real one
// back (DerivedBuild).
void SetDerivedStoreBuild(std::uint64_t build);

// The file system type the cache folder is taken to be on (a statfs
// f_type): 0 gives the real one back.
void SetCacheFileSystemType(std::int64_t type);

// The identity of the system's boot the store takes for the running one
// (a lock file named with another is started afresh): 0 gives the real one
// back.
void SetDerivedStoreBootIdentity(std::uint64_t id);

// Whether the process's check of a store after a death inside it fails to
// start its child (as when no process can be made).
void SetDerivedStoreCheckForkFails(bool fails);

// The checks of a store after a death inside it this process has begun
// (whether or not their child could run).
std::uint64_t DerivedStoreChecksBegun();

// The waits of the calling thread for a lock of the store's (the cache
// folder's, the store file's) given up because another process held it
// past the bound: what the thread was to do there was not done (a value
// put was not kept).
std::uint64_t DerivedStoreLockWaitsGivenUp();

// How long a process waits for LMDB's lock of the lock file's reader table
// before it takes the lock file for damaged, in milliseconds: 0 gives the
// real bound back (that of every lock of the store, 2 s).
void SetDerivedStoreReadersLockWait(std::int64_t ms);

// Whether values are kept on a file system of that type (local ones).
bool StoreAllowedOnFileSystem(std::int64_t type);

// The bytes the store's values and their use records take now (pages in
// use, not the file's size); 0 without a store.
std::uint64_t DerivedStoreBytesInUse();

// A value of the store as its key names it, with its last use.
struct DerivedEntry {
  std::string kind;
  std::string folder;  // the path kept with it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t build = 0;
  std::uint32_t format = 0;
  std::string item;
  std::int64_t used = 0;
  std::size_t size = 0;  // of the value
};

// Every sound value of the store, in the store's order; none without a
// store.
std::vector<DerivedEntry> DerivedStoreEntries();

// The number of the store's last committed write transaction (0 without a
// store): unchanged while nothing was written.
std::uint64_t DerivedStoreLastTransaction();

// Whether the process found the store it has open damaged.
bool DerivedStoreFoundDamaged();

// Lets go of the process's open store and of the thread's read state and
// unwritten values, as a new process would start.
void ForgetDerivedStore();

}  // namespace plat::detail
