#pragma once
// Files a layer above keeps open for reuse (the shared images of data files
// keep theirs open) are given back when the process runs out of
// descriptors: an open of this layer that fails for want of one (EMFILE, or
// ENFILE for the whole system) asks the keeper of those files to close some
// and is then tried again, so that a call never fails for descriptors the
// process holds only to save work.
//
// Everything the layers keep open between calls (the images' files, the
// store's environment and lock file, the change watch and the mount table
// it polls) counts against one share of the descriptors: a quarter of the
// soft limit of open files, so that three quarters stay the host's. After
// an open fails for want of a descriptor the share is lowered, to half of
// what the layers kept then, for kLoweredShareNs: the host evidently needs
// more than its three quarters, and the images do not take the
// descriptors back at once.

#include <cstddef>
#include <cstdint>

namespace plat {

// Closes some of the files kept open (the least recently used first) and
// answers how many it closed; 0 when it holds none it may close. Called
// from the thread whose open failed, which holds none of the keeper's
// locks; it must open nothing itself.
using OpenFileKeeper = std::size_t (*)();

// Who gives back first: the keepers of files kept only to save work (the
// images' files, which keep the blocks they have read), then the optional
// parts (the store, the change watch), which are asked only when no keeper
// of the first rank had anything left to close.
enum class KeeperRank { kReuse = 0, kOptional = 1 };

// Adds a keeper of the rank (once; adding it again changes nothing); at most
// kMaxOpenFileKeepers in all.
void AddOpenFileKeeper(OpenFileKeeper keeper, KeeperRank rank = KeeperRank::kReuse);
inline constexpr int kMaxOpenFileKeepers = 8;

// Removes a keeper added above (tests).
void RemoveOpenFileKeeper(OpenFileKeeper keeper);

// Asks the keepers to give back, rank by rank, as a failed open does (the
// share is not lowered); the number of descriptors closed. For a layer that
// fails to make something (a pipe, a socket) for want of a descriptor.
std::size_t GiveBackKeptFiles();

// How long the share stays lowered after a shortage of descriptors.
inline constexpr std::int64_t kLoweredShareNs = 30000000000;

// The descriptors the layers may keep open between calls (see above): a
// quarter of the soft limit as last read (ReadOpenFileShare), at least 1,
// or less for a while after a shortage.
std::size_t KeptDescriptorShare();

// Whether the share is lowered now after a shortage (for kLoweredShareNs
// from the last one).
bool DescriptorShareLowered();

// Reads the soft limit of open files again for the share (one system
// call); the share now.
std::size_t ReadOpenFileShare();

// Counts descriptors a layer keeps open between calls (delta: those opened,
// negative for those closed), and the count now.
void CountKeptDescriptors(int delta);
std::size_t KeptDescriptorCount();

// Counts n descriptors kept for the life of the object (an environment of
// the store: its file, LMDB's lock file and write descriptor, and the
// store's own lock file).
class KeptDescriptors {
 public:
  explicit KeptDescriptors(int n) : n_(n) { CountKeptDescriptors(n_); }
  ~KeptDescriptors() { CountKeptDescriptors(-n_); }
  KeptDescriptors(const KeptDescriptors&) = delete;
  KeptDescriptors& operator=(const KeptDescriptors&) = delete;

 private:
  int n_;
};

namespace detail {
// A shortage as if an open had just failed for want of a descriptor
// (tests); the share is lowered as then.
void LowerShareForTests();
// Ends a lowering of the share now (tests).
void RestoreShareForTests();
// Lets ns pass for a lowering of the share (tests): it ends as it would
// that much later.
void PassShareTimeForTests(std::int64_t ns);
}  // namespace detail

}  // namespace plat
