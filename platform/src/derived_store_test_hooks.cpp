// What the tests of the store set and read (derived_store_detail.h).

#include <cstring>

#include "derived_store_detail.h"
#include "derived_store_parts.h"
#include "remote_file_systems.h"

namespace plat::detail {

// Test-only access to the derived store's internal state. The setters store hooks, a build number,
// a file system type, a boot identity and a lock wait in variables the store reads, and the
// getters report counters and flags the store keeps. Getters that read the store take an
// environment with Acquire(Need::kRead) and return zero or an empty list when none is given.
// DerivedStoreEntries walks the values table in one read-only transaction and joins each entry
// with its row in the uses table. ForgetDerivedStore clears this thread's cached state, the flags
// and the holder's current environment.
void SetDerivedStoreInsideHook(void (*hook)()) { insideHook.store(hook); }

void SetDerivedStorePlacingHook(void (*hook)()) { placingHook.store(hook); }

void SetDerivedStoreWritingHook(void (*hook)()) { writingHook.store(hook); }

std::uint64_t DerivedStoreEnvironmentsOpened() { return environmentsOpened.load(); }

std::uint64_t DerivedStoreEnvironmentsOpenedForWriting() {
  return environmentsOpenedForWriting.load();
}

void SetDerivedStoreBuild(std::uint64_t build) { testBuild.store(build); }

void SetCacheFileSystemType(std::int64_t type) { testFileSystem.store(type); }

void SetDerivedStoreBootIdentity(std::uint64_t id) { SetBootIdentityForTest(id); }

void SetDerivedStoreCheckForkFails(bool fails) { SetCheckForkFailsForTest(fails); }

std::uint64_t DerivedStoreChecksBegun() { return checksBegun.load(); }

std::uint64_t DerivedStoreLockWaitsGivenUp() { return flockWaitsGivenUp; }

void SetDerivedStoreReadersLockWait(std::int64_t ms) {
  // The wait is given in milliseconds and kept in nanoseconds: 250 ms is stored as 250,000,000.
  testReadersLockWaitNs.store(ms * 1'000'000);
}

// A file system type is allowed exactly when RemoteFileSystem does not class it as remote.
bool StoreAllowedOnFileSystem(std::int64_t type) { return !RemoteFileSystem(type); }

std::uint64_t DerivedStoreBytesInUse() {
  std::shared_ptr<Env> env = Acquire(Need::kRead);
  if (!env) return 0;
  const std::uint64_t bytes = BytesInUse(*env);
  // UINT64_MAX from BytesInUse is reported as 0, the same as having no environment.
  return bytes == UINT64_MAX ? 0 : bytes;
}

std::vector<DerivedEntry> DerivedStoreEntries() {
  std::vector<DerivedEntry> out;
  std::shared_ptr<Env> env = Acquire(Need::kRead);
  if (!env) return out;
  MDB_txn* txn = nullptr;
  if (Begin(*env, MDB_RDONLY, &txn) != MDB_SUCCESS) return out;
  State state;
  StateOf(*env, state);
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn, env->values, &cursor) == MDB_SUCCESS) {
    MDB_val k, v;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      Record r;
      // Keys of another length and values ReadRecord rejects are skipped, and the walk goes on.
      if (k.mv_size != kKeySize || !ReadRecord(*env, state, v, r)) continue;
      const char* key = static_cast<const char*>(k.mv_data);
      DerivedEntry e;
      // The kind is read up to its first NUL within kKindSize bytes, so a kind that fills the
      // whole field needs no terminator.
      e.kind.assign(key + kKindAt, strnlen(key + kKindAt, kKindSize));
      e.build = Load<std::uint64_t>(key + kBuildAt);
      e.format = r.format;
      e.folder.assign(r.path);
      e.device = r.device;
      e.inode = r.inode;
      e.item.assign(r.item);
      e.size = r.value.size();
      MDB_val used;
      // An entry with no row in the uses table keeps its default used value.
      if (mdb_get(txn, env->uses, &k, &used) == MDB_SUCCESS) ReadUse(used, &e.used);
      out.push_back(std::move(e));
    }
    mdb_cursor_close(cursor);
  }
  End(txn, false);
  return out;
}

std::uint64_t DerivedStoreLastTransaction() {
  std::shared_ptr<Env> env = Acquire(Need::kRead);
  State state;
  // Returns 0 both when there is no environment and when StateOf fails.
  if (!env || !StateOf(*env, state)) return 0;
  return state.lastTransaction;
}

bool DerivedStoreFoundDamaged() { return foundDamaged.load(); }

void ForgetDerivedStore() {
  ThreadState& ts = threadState.Current();
  ts.snapshot.reset();
  ts.values.clear();
  ts.uses.clear();
  foundDamaged.store(false);
  inPlace.store(false);
  unsoundStore.store(0);
  uncheckedStore.store(0);
  EnvHolder& holder = Holder();
  // The holder's current environment and absent-folder name are cleared under its mutex.
  const StoreLock lock(holder.mutex);
  holder.current.reset();
  holder.absentFolder.clear();
}

}  // namespace plat::detail
