// Opening the cache folder's store, making a new one and putting it in
// place of one that cannot be used, noticing that the store a process has
// open is no longer the folder's, and starting a lock file afresh.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "clocks.h"
#include "derived_store_parts.h"
#include "folder_names.h"
#include "plat/aside.h"
#include "plat/kept_memory.h"
#include "remote_file_systems.h"
#include "syscall_count.h"
#include "write_aside.h"

namespace plat::detail {

std::atomic<std::int64_t> testFileSystem{0};

// Called inside the store while the thread holds both its locks (tests).
std::atomic<void (*)()> insideHook{nullptr};
// Called between the two renames that put a new store in place (tests).
std::atomic<void (*)()> placingHook{nullptr};
// Environments opened on the cache folder's store by this process, and
// those for writing.
std::atomic<std::uint64_t> environmentsOpened{0};
std::atomic<std::uint64_t> environmentsOpenedForWriting{0};

namespace {

// How often a long-lived process checks that the store it has open is
// still the one in the cache folder (the folder may have been deleted, the
// store replaced).
constexpr std::int64_t kRecheckNs = 1'000'000'000;

// LMDB's lock file: a head of two cache lines and the reader table, a
// cache line for each of its 126 slots. LMDB extends a shorter file to
// that size and maps it; a file extended so has no blocks yet, and on a
// full file system the first write into the map would end the process
// (SIGBUS). The file is given its blocks before LMDB opens it. (A larger
// file would do too: LMDB takes its number of slots from the size.)
constexpr off_t kLockFileBytes = 128 + 126 * 64;
// The pages a new store's first transaction writes (its two meta pages,
// the tables' roots and the record of its lock file), and some to spare:
// given their blocks before the store is made.
constexpr off_t kFirstStorePages = 16;

// The effective user as first asked (kNoUser until then). Read without a
// lock: a function-local static would be made under a guard that a child
// forked while another thread makes it finds taken for good (so the
// process's holder of its store and the build).
constexpr uid_t kNoUser = static_cast<uid_t>(-1);
std::atomic<uid_t> user{kNoUser};

uid_t User() {
  uid_t known = user.load(std::memory_order_relaxed);
  if (known == kNoUser) {
    known = geteuid();
    user.store(known, std::memory_order_relaxed);
  }
  return known;
}

// A file or folder of the user's own that nobody else can write to.
bool OwnAndClosed(const struct stat& st) {
  return st.st_uid == User() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the folder is on this machine's file system: on one of other
// machines the store's lock cannot hold (LMDB's locks and shared map need
// one machine's kernel), and the store is not kept there.
bool LocalFolder(const std::string& folder) {
  if (const std::int64_t t = testFileSystem.load(std::memory_order_relaxed))
    return !detail::RemoteFileSystem(t);
  struct statfs fs {};
  detail::CountSystemCalls();
  if (statfs(folder.c_str(), &fs) != 0) return false;
  return !detail::RemoteFileSystem(static_cast<std::int64_t>(fs.f_type));
}

// 0: a regular file of the user's own, closed to others; 1: missing; -1:
// anything else. st gets what was found.
int CheckFile(const std::string& path, struct stat& st) {
  detail::CountSystemCalls();
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 1 : -1;
  return S_ISREG(st.st_mode) && OwnAndClosed(st) ? 0 : -1;
}

// What a look at the cache folder's store found.
enum class Opened {
  kOk,           // a store, opened
  kNone,         // none to use: no folder, files not only the user's own, an error
  kMissing,      // no store file
  kChanged,      // its files changed while it was opened: to be looked at again
  kDamaged,      // a store file of the user's own that is no sound store of this format
  kOtherBoot,    // a store whose lock file is from another boot: to be started afresh
  kLockDamaged,  // a store whose lock file is damaged: to be started afresh
};

// Makes the lock file at lockPath (where there is none) with the blocks it
// takes; one that cannot have them (a full file system, a file size limit)
// is removed again. False when none was made: errno EEXIST when a file is
// there.
bool MakeLockFileWithRoom(const std::string& lockPath) {
  detail::CountSystemCalls(3);
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const int rc = posix_fallocate(fd, 0, kLockFileBytes);
  if (rc != 0) unlink(lockPath.c_str());
  close(fd);
  errno = rc;
  return rc == 0;
}

// Makes the empty store file of a new store at path with blocks for its
// first pages (past its end: to LMDB it is a new, empty file). A file
// system that cannot set blocks aside so gets the pages by LMDB's own
// writes, which fail, never fault, without room.
bool MakeStoreFileWithRoom(const std::string& path) {
  detail::CountSystemCalls(3);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const off_t bytes = kFirstStorePages * static_cast<off_t>(sysconf(_SC_PAGESIZE));
  const int rc = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0 ? 0 : errno;
  close(fd);
  return rc == 0 || rc == EOPNOTSUPP;
}

// Whether LMDB's answer to opening the store's tables says the file holds
// no sound store of this format: no such tables (an earlier version's
// store), tables of another kind, or pages that are not what the tree
// says. (Anything else, a want of memory or of reader slots, leaves the
// store as it is.)
bool TablesSayDamaged(int rc) {
  return rc == MDB_NOTFOUND || rc == MDB_INCOMPATIBLE || rc == MDB_CORRUPTED ||
         rc == MDB_PAGE_NOTFOUND;
}

// Opens the store of the folder as it is (nothing is made). found gets the
// store file looked at. A store file holds this format's two tables and
// the record of the lock file beside it from the transaction that made it
// (see PutStoreInPlace): one without them is an earlier version's, or
// none, and is taken as damaged.
Opened TryOpen(const std::string& folder, std::shared_ptr<Env>& out, bool readOnly,
               FileId* found = nullptr) {
  out.reset();
  struct stat st;
  detail::CountSystemCalls();
  if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? Opened::kMissing : Opened::kNone;
  if (!S_ISDIR(st.st_mode) || !OwnAndClosed(st) || !LocalFolder(folder)) return Opened::kNone;
  const std::string path = folder + "/" + kStoreName;
  const std::string lockPath = path + kLockSuffix;
  struct stat lockBefore {};
  const int data = CheckFile(path, st);
  const int lock = CheckFile(lockPath, lockBefore);
  if (data < 0 || lock < 0) return Opened::kNone;
  if (data == 1) return Opened::kMissing;
  const FileId looked = IdOf(st);
  if (found) *found = looked;

  auto env = std::make_shared<Env>();
  env->folder = folder;
  env->generation = forkGeneration.load();
  env->readOnly = readOnly;
  // (Only a writer needs the bound: a reader maps what the file holds.)
  env->bound = env->readOnly ? 0 : CacheBoundBytes();
  // LMDB would make a missing lock file itself, without its blocks (see
  // kLockFileBytes): it is made here with them, or not at all. (One made by
  // another process meanwhile is looked at again.)
  if (lock == 1 && !MakeLockFileWithRoom(lockPath))
    return errno == EEXIST ? Opened::kChanged : Opened::kNone;
  if (const int rc = OpenEnvironment(*env, path, lock == 0); rc != MDB_SUCCESS) {
    // (LMDB refuses a lock file another process marked damaged just now as
    // it refuses a store file that is none.)
    if (rc == kLockMarkedDamaged || detail::LockFileMarkedDamaged(env->lockFd))
      return Opened::kLockDamaged;
    if (rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH) return Opened::kDamaged;
    return rc == ENOENT ? Opened::kChanged : Opened::kNone;
  }
  environmentsOpened.fetch_add(1, std::memory_order_relaxed);
  AddMemoryKeeper(GiveBackStoreMemory, KeeperRank::kOptional);
  if (!env->readOnly) environmentsOpenedForWriting.fetch_add(1, std::memory_order_relaxed);
  // The file opened is the one looked at, the user's own, and holds every
  // page its last state names: a file cut short is no store (its map would
  // fault past the end).
  int fd = -1;
  MDB_envinfo info{};
  MDB_stat stat{};
  detail::CountSystemCalls();
  if (mdb_env_info(env->env, &info) != MDB_SUCCESS ||
      mdb_env_stat(env->env, &stat) != MDB_SUCCESS ||
      mdb_env_get_fd(env->env, &fd) != MDB_SUCCESS || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !OwnAndClosed(st))
    return Opened::kNone;
  if (!(IdOf(st) == looked)) return Opened::kChanged;
  env->pageSize = stat.ms_psize;
  env->mapSize.store(info.me_mapsize);
  const std::uint64_t used = (static_cast<std::uint64_t>(info.me_last_pgno) + 1) * stat.ms_psize;
  if (static_cast<std::uint64_t>(st.st_size) < used || env->pageSize < 512) return Opened::kDamaged;
  env->overBound = !env->readOnly && used > MapSizeOf(env->bound);
  env->device = st.st_dev;
  env->inode = st.st_ino;
  // The lock file: the one that was there before and is there now, the
  // user's own. (None was there: LMDB made one, or the store's own came in
  // place meanwhile.)
  struct stat lockAfter {};
  if (CheckFile(lockPath, lockAfter) != 0) return Opened::kNone;
  if (lock == 0 && !(IdOf(lockAfter) == IdOf(lockBefore))) return Opened::kChanged;
  env->lockDevice = lockAfter.st_dev;
  env->lockInode = lockAfter.st_ino;
  if (env->lockFd < 0) OpenLockFileOf(*env, lockPath);
  if (env->lockFd < 0) return Opened::kNone;  // (its slots could not be seen)
  // Nothing is read before a process that died inside the store is known
  // to have left it sound.
  switch (ClearDeadReaders(*env)) {
    case Readers::kClear:
      break;
    case Readers::kStoreUnsound:
      return Opened::kDamaged;
    case Readers::kUnchecked:
      return Opened::kNone;
    case Readers::kLockDamaged:
      return Opened::kLockDamaged;
  }
  MDB_txn* txn = nullptr;
  if (mdb_txn_begin(env->env, nullptr, MDB_RDONLY, &txn) != MDB_SUCCESS) return Opened::kNone;
  int rc = mdb_dbi_open(txn, kValuesTable, 0, &env->values);
  if (rc == MDB_SUCCESS) rc = mdb_dbi_open(txn, kUsesTable, 0, &env->uses);
  if (rc != MDB_SUCCESS) {
    mdb_txn_abort(txn);
    return TablesSayDamaged(rc) ? Opened::kDamaged : Opened::kNone;
  }
  const LockRecord lockRecord = ReadLockRecord(txn, env->uses, env->lockDevice, env->lockInode);
  // (Committed: the tables' handles of a read transaction stay open only
  // when it is.)
  if (mdb_txn_commit(txn) != MDB_SUCCESS) return Opened::kNone;
  if (lockRecord == LockRecord::kOtherBoot)
    return lock == 1 ? Opened::kChanged : Opened::kOtherBoot;
  if (lockRecord != LockRecord::kMatches) return Opened::kDamaged;
  if (lock == 1) return Opened::kChanged;
  if (!FindMap(*env)) return Opened::kDamaged;
  out = std::move(env);
  return Opened::kOk;
}

// Makes a whole store at path, in a folder no other process looks in: its
// tables and the record of its lock file in its first transaction. Its two
// files get their blocks first: without room nothing is mapped and no
// store is made.
bool MakeStore(const std::string& path) {
  if (!MakeStoreFileWithRoom(path) || !MakeLockFileWithRoom(path + kLockSuffix)) return false;
  Env env;
  env.generation = forkGeneration.load();
  env.bound = CacheBoundBytes();
  if (OpenEnvironment(env, path, false) != MDB_SUCCESS) return false;
  struct stat lock {};
  MDB_txn* txn = nullptr;
  if (CheckFile(path + kLockSuffix, lock) != 0 ||
      mdb_txn_begin(env.env, nullptr, 0, &txn) != MDB_SUCCESS)
    return false;
  if (mdb_dbi_open(txn, kValuesTable, MDB_CREATE, &env.values) != MDB_SUCCESS ||
      mdb_dbi_open(txn, kUsesTable, MDB_CREATE, &env.uses) != MDB_SUCCESS ||
      !PutLockRecord(txn, env.uses, lock.st_dev, lock.st_ino)) {
    mdb_txn_abort(txn);
    return false;
  }
  // (txn is freed by its commit, whatever it answers.)
  return mdb_txn_commit(txn) == MDB_SUCCESS;
}

// The lock of the cache folder itself (exclusive: a store is put in place;
// shared: a look at the store waits until that is done). Not held when
// another process holds it past kLockWaitNs. (Let go of before its
// descriptor is closed: a child forked meanwhile that then locks the
// folder would otherwise wait on itself.)
HeldFlock FolderLock(const std::string& folder, int how) {
  detail::CountSystemCalls();
  return HeldFlock(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), how,
                   kLockWaitNs, true);
}

// Removes the asides of the store whose process is gone (one killed while
// it made a new store), the folder's names read now: never through the
// store itself, which the process may be opening.
void RemoveAbandonedStoreAsides(const std::string& folder) {
  if (const auto names = detail::ReadFolderNamesNow(folder, 0))
    detail::RemoveAbandonedAsidesAmong(folder + "/" + kStoreName, *names);
}

// Puts a new, empty store in the cache folder, unless another process put
// a sound one there meanwhile (one other than stale, the store file this
// process found wanting, and within the bound). Under the folder's lock,
// so that one process at a time does it: the store is made whole aside (a
// folder of its own, named as every writer's aside); then the store file
// it replaces is removed, its lock file is renamed into place and last the
// store file, by one rename. No store file ever stands beside another lock
// file than its own: a process that looks in between finds no store (a
// writer waits for the lock). A process that has the old store open
// finishes on it and opens the new one at its next check.
Opened PutStoreInPlace(const std::string& folder, const FileId& stale, std::shared_ptr<Env>& out) {
  out.reset();
  if (!detail::MakeFolderAndParent(folder)) return Opened::kNone;
  const HeldFlock lock = FolderLock(folder, LOCK_EX);
  if (!lock.Held()) return Opened::kNone;
  RemoveAbandonedStoreAsides(folder);
  FileId found;
  const Opened there = TryOpen(folder, out, false, &found);
  if (there == Opened::kOk && !(found == stale) && !out->overBound) {
    out->asidesLooked.store(true);  // (just now, above)
    return Opened::kOk;
  }
  out.reset();
  // (A store whose lock file is from another boot or damaged keeps its
  // values: the lock file is started afresh instead, see RestartLockFile;
  // unless the store is the one this process found unsound.)
  if (there == Opened::kNone || there == Opened::kChanged || there == Opened::kOtherBoot ||
      (there == Opened::kLockDamaged && !(found == stale)))
    return Opened::kNone;
  const std::string path = folder + "/" + kStoreName;
  const std::string aside = NextAsideName(path);
  detail::CountSystemCalls();
  if (mkdir(aside.c_str(), 0700) != 0) return Opened::kNone;
  const std::string fresh = aside + "/" + kStoreName;
  bool made = MakeStore(fresh);
  detail::CountSystemCalls(3);
  made = made && (unlink(path.c_str()) == 0 || errno == ENOENT) &&
         rename((fresh + kLockSuffix).c_str(), (path + kLockSuffix).c_str()) == 0;
  if (auto* hook = placingHook.load(); hook && made) hook();
  made = made && rename(fresh.c_str(), path.c_str()) == 0;
  RemoveTree(aside);
  if (!made) return Opened::kNone;
  const Opened opened = TryOpen(folder, out, false);
  if (out) out->asidesLooked.store(true);
  return opened;
}

// Opens the store that is there. A look that found its files changed under
// it is made again under the folder's lock: never between the steps of
// putting a new store in place.
Opened OpenThere(const std::string& folder, std::shared_ptr<Env>& out, bool readOnly,
                 FileId* found) {
  Opened result = TryOpen(folder, out, readOnly, found);
  for (int again = 0; again < 2 && result == Opened::kChanged; ++again) {
    const HeldFlock lock = FolderLock(folder, LOCK_SH);
    if (!lock.Held()) break;  // held elsewhere too long: no store this time
    result = TryOpen(folder, out, readOnly, found);
  }
  return result == Opened::kChanged ? Opened::kNone : result;
}

// Starts the store's lock file afresh when it is from another boot or
// damaged (see below).
Opened RestartLockFile(const std::string& folder);

// Whether the process may write the store's two files in the folder.
bool MayWrite(const std::string& folder) {
  const std::string path = folder + "/" + kStoreName;
  detail::CountSystemCalls(2);
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
         faccessat(AT_FDCWD, (path + kLockSuffix).c_str(), W_OK, AT_EACCESS) == 0;
}

// What a look at the store the process has open found.
enum class Kept {
  kYes,        // still the folder's, to be used
  kNo,         // no longer the folder's, or its lock file damaged: let go
  kUnchecked,  // a process died inside it and it could not be checked: not used now
};

// Whether env is still the store of the folder. A long-lived process
// notices within a second that the store it has open is no longer the
// folder's (deleted, replaced, its lock file replaced or damaged); a
// writer looks each time, so that it never writes to a store nobody will
// read, nor under another lock than the readers'.
Kept StillTheFolders(Env& env, const std::string& folder, bool writer) {
  if (env.folder != folder || env.generation != forkGeneration.load() || env.lockDamaged.load())
    return Kept::kNo;
  const std::int64_t now = MonotonicNs();
  if (!writer && now - env.checkedNs.load(std::memory_order_relaxed) <= kRecheckNs)
    return Kept::kYes;
  struct stat st, lockSt;
  const std::string path = folder + "/" + kStoreName;
  if (CheckFile(path, st) != 0 || st.st_dev != env.device || st.st_ino != env.inode ||
      CheckFile(path + kLockSuffix, lockSt) != 0 || lockSt.st_dev != env.lockDevice ||
      lockSt.st_ino != env.lockInode)
    return Kept::kNo;
  env.checkedNs.store(now, std::memory_order_relaxed);
  // So is a death inside the store of another process, and a lock file
  // whose mutexes cannot be used. A store that could not be checked is not
  // used: looked at again at the next need (checked again only after a
  // while).
  if (env.damaged.load()) return Kept::kYes;
  switch (ClearDeadReaders(env)) {
    case Readers::kClear:
      return Kept::kYes;
    case Readers::kStoreUnsound:
      MarkDamaged(env);
      return Kept::kYes;
    case Readers::kUnchecked:
      env.checkedNs.store(0, std::memory_order_relaxed);
      return Kept::kUnchecked;
    case Readers::kLockDamaged:
      return Kept::kNo;
  }
  return Kept::kNo;
}

// Opens the folder's store, for reading only when readOnly says so:
// starts its lock file afresh where it is from another boot or damaged,
// the store kept. stale gets the store file looked at.
Opened OpenFoldersStore(const std::string& folder, std::shared_ptr<Env>& opened, bool readOnly,
                        FileId* stale) {
  Opened result = OpenThere(folder, opened, readOnly, stale);
  if (result == Opened::kOtherBoot || result == Opened::kLockDamaged) {
    result = RestartLockFile(folder);
    if (result == Opened::kOk) result = OpenThere(folder, opened, readOnly, stale);
  }
  return result == Opened::kOtherBoot || result == Opened::kLockDamaged ? Opened::kNone : result;
}

}  // namespace

// The process's store of the cache folder (opened on first need); null
// when there is none, or (but to keep values) when the one open is
// damaged.
std::shared_ptr<Env> Acquire(Need need) {
  const std::string folder = CacheFolder();
  if (folder.empty()) return nullptr;
  const bool writer = need != Need::kRead;
  const bool create = need == Need::kCreate;
  EnvHolder& holder = Holder();
  const StoreLock lock(holder.mutex);
  if (auto* hook = insideHook.load(); hook && create) hook();
  std::shared_ptr<Env>& env = holder.current;
  if (env) {
    const Kept kept = StillTheFolders(*env, folder, writer);
    if (kept == Kept::kUnchecked) return nullptr;
    if (kept == Kept::kNo) env.reset();
  }
  // A store opened for reading is opened again for writing when a write
  // comes (the one for reading is closed first unless values read from it
  // are still held: see LockFileUsers); a store this process may only read
  // is not written.
  if (env && writer && env->readOnly && !env->damaged.load()) {
    if (env->filesReadOnly || !MayWrite(folder)) {
      env->filesReadOnly = true;
      return nullptr;
    }
    env.reset();
  }
  if (env && !env->damaged.load() && !(create && (env->overBound || env->full.load()))) {
    // The first write of the process removes the asides of a process killed
    // while it made a store.
    if (writer && !env->asidesLooked.exchange(true)) RemoveAbandonedStoreAsides(folder);
    return env;
  }
  if (env && !create) return nullptr;  // damaged: no store until it is replaced
  const std::int64_t now = MonotonicNs();
  if (!writer && !env &&
      ((holder.absentFolder == folder && now - holder.absentSinceNs < kRecheckNs) ||
       (holder.gaveWayNs != 0 && now - holder.gaveWayNs < kRecheckNs)))
    return nullptr;
  // A writer puts a new store in place of a damaged one, or of one grown
  // past its bound; a store file of the user's own that does not open as
  // one is replaced likewise, and one is made where there is none.
  FileId stale;
  if (env) stale = {env->device, env->inode};
  const bool replace = env != nullptr;
  env.reset();
  std::shared_ptr<Env> opened;
  Opened result = replace ? Opened::kDamaged : OpenFoldersStore(folder, opened, !writer, &stale);
  // (A writer replaces a store grown past its bound as soon as it opens it.)
  if (result == Opened::kOk && create && opened->overBound) {
    opened.reset();
    result = Opened::kDamaged;
  }
  if (create && (result == Opened::kDamaged || result == Opened::kMissing))
    result = PutStoreInPlace(folder, stale, opened);
  if (result != Opened::kOk || !opened) {
    holder.absentFolder = folder;
    holder.absentSinceNs = now;
    return nullptr;
  }
  holder.absentFolder.clear();
  opened->checkedNs.store(now, std::memory_order_relaxed);
  if (writer && !opened->asidesLooked.exchange(true)) RemoveAbandonedStoreAsides(folder);
  env = opened;
  return env;
}

// Lets the process's store go when it is env (a later need opens the
// folder's store again).
void Drop(const std::shared_ptr<Env>& env) {
  EnvHolder& holder = Holder();
  const StoreLock lock(holder.mutex);
  if (holder.current == env) holder.current.reset();
}

namespace {

// Tells the store of the folder the boot its lock file is of, when it names
// another boot (or none): the lock file has just been started afresh, and
// no process has the store open but through it. Nothing is written when
// the store names this boot already. False when it could not be done.
bool TellStoreTheBoot(const std::string& folder) {
  const std::string path = folder + "/" + kStoreName;
  const std::string lockPath = path + kLockSuffix;
  Env env;
  env.folder = folder;
  env.generation = forkGeneration.load();
  env.bound = CacheBoundBytes();
  struct stat lockSt {};
  if (OpenEnvironment(env, path, true) != MDB_SUCCESS || env.lockFd < 0 ||
      CheckFile(lockPath, lockSt) != 0)
    return false;
  const FileLock write(env);
  MDB_txn* txn = nullptr;
  if (!write.Held() || detail::WriterLockTaken(env.lockFd) ||
      mdb_txn_begin(env.env, nullptr, 0, &txn) != MDB_SUCCESS)
    return false;
  // The same store and lock file as found (nothing is made here).
  const bool tables = mdb_dbi_open(txn, kValuesTable, 0, &env.values) == MDB_SUCCESS &&
                      mdb_dbi_open(txn, kUsesTable, 0, &env.uses) == MDB_SUCCESS;
  const LockRecord record =
      tables ? ReadLockRecord(txn, env.uses, lockSt.st_dev, lockSt.st_ino) : LockRecord::kOther;
  if (record != LockRecord::kOtherBoot ||
      !PutLockRecord(txn, env.uses, lockSt.st_dev, lockSt.st_ino)) {
    mdb_txn_abort(txn);
    return record == LockRecord::kMatches;
  }
  return mdb_txn_commit(txn) == MDB_SUCCESS;
}

// Starts the lock file of the folder's store afresh when it is damaged
// (marked so: its mutexes cannot be used, or its count of transactions is
// not the store file's) or the store names it as one of another boot of
// the system (or does not name the boot): the locks LMDB left in it
// belong to threads that no longer exist, and one left taken (a crash in
// a write) would be waited for for good. Under the folder's lock, once no
// process has the store open (a process of this boot starts it afresh
// before it reads): a slot a dead process left in it is a death inside the
// store, checked first; then the file is cut to nothing, so that LMDB
// makes it anew as this process opens the store, and the store is told the
// boot, its values kept. kOk when it was done (the store is then opened
// again); kDamaged when the store was found unsound; kNone when it was not
// done (the store is then not used).
Opened RestartLockFile(const std::string& folder) {
  const HeldFlock lock = FolderLock(folder, LOCK_EX);
  if (!lock.Held()) return Opened::kNone;
  std::shared_ptr<Env> there;
  const Opened found = TryOpen(folder, there, false);
  // (Another process may have done it meanwhile.)
  if (found == Opened::kOk) return Opened::kOk;
  there.reset();
  if (found != Opened::kOtherBoot && found != Opened::kLockDamaged) return Opened::kNone;
  const std::string path = folder + "/" + kStoreName;
  // (Not while this process has it open, an environment on it still in
  // use: its own descriptor would let go of the process's locks on it.)
  struct stat lockSt {};
  if (CheckFile(path + kLockSuffix, lockSt) != 0 || Holder().lockFiles.Open(IdOf(lockSt)))
    return Opened::kNone;
  switch (detail::StartLockFileAfresh(path + kLockSuffix, [&path] { return CheckStore(path); })) {
    case detail::Verdict::kSound:
      return TellStoreTheBoot(folder) ? Opened::kOk : Opened::kNone;
    case detail::Verdict::kUnsound:
      return Opened::kDamaged;
    case detail::Verdict::kUnknown:
      return Opened::kNone;
  }
  return Opened::kNone;
}

}  // namespace

}  // namespace plat::detail
