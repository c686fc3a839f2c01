// The store's environment: the cache folder and its bound, the users of
// each lock file in the process, the process's holder of its store, an
// LMDB environment opened with the slots of its reader table kept,
// transactions, and giving way to the keepers of descriptors and memory.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "clocks.h"
#include "derived_store_parts.h"
#include "plat/kept_memory.h"
#include "profile_lines.h"
#include "program_path.h"
#include "syscall_count.h"

namespace plat::detail {

std::atomic<std::uint64_t> testBuild{0};

// The time of a use (seconds).
std::int64_t NowSeconds() { return detail::RealtimeNs() / 1'000'000'000; }

// Bumped in a child after fork: an environment, transaction or value the
// parent had is not the child's to use, end or write.
std::atomic<unsigned> forkGeneration{0};

namespace {

// The bound of the store's values when none is set.
constexpr std::uint64_t kDefaultBoundMiB = 256;

bool ParseMiB(const char* text, std::uint64_t& mib) {
  if (!text || !*text) return false;
  std::uint64_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || n > kMaxBoundMiB) return false;
    n = n * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  if (n < 1 || n > kMaxBoundMiB) return false;
  mib = n;
  return true;
}

// The key CacheMaxMB of [AdrsLib] in adrslib.ini beside the program; 0
// when there is none. The file is read here by its exact name, not through
// the layer's folder listings: the store is opened while a folder's names
// are being read, which may be the program's own folder.
int IniBoundMiB() {
  const std::string* program = detail::ProgramNativePath();
  if (!program) return 0;
  const std::string path = program->substr(0, program->rfind('/') + 1) + "adrslib.ini";
  detail::CountSystemCalls();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    detail::CountSystemCalls();
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || bytes.size() > (1u << 20)) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  detail::CountSystemCalls();
  close(fd);
  // Text mode: 0x1A ends the data; CR before LF is trimmed with the blanks.
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return detail::ProfileIntInLines(lines, "AdrsLib", "CacheMaxMB", 0);
}

}  // namespace

// The size of the store's map, and so the most its file may take: the
// bound and a quarter more. The values are held to three quarters of the
// bound; the rest is room for the pages a write copies, pages readers
// still see, and pages freed in runs too short for a value of many pages.
std::uint64_t MapSizeOf(std::uint64_t bound) { return bound + bound / 4; }

std::uint64_t Build() {
  if (const std::uint64_t b = testBuild.load(std::memory_order_relaxed)) return b;
  return DerivedBuild();
}

// ---- The environment ----

int LockFileUsers::Add(int fd, FileId& file) {
  struct stat st {};
  detail::CountSystemCalls();
  if (fstat(fd, &st) != 0) return 0;
  file = IdOf(st);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Users& u : files_) {
    if (u.file == file) {
      // (Room for every user's close to wait: a keeper closes without
      // allocating.)
      u.waiting.reserve(static_cast<std::size_t>(u.open));
      return ++u.open;
    }
  }
  files_.push_back({file, 1, {}});
  return 1;
}

void LockFileUsers::Close(const FileId& file, MDB_env* env, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it =
      std::find_if(files_.begin(), files_.end(), [&](const Users& u) { return u.file == file; });
  if (it == files_.end()) {
    CloseNow(env, fd);
    return;
  }
  if (--it->open > 0) {
    it->waiting.push_back({env, fd});
    CountKeptDescriptors(kEnvDescriptors);
    return;
  }
  // (Under the lock: a user added meanwhile takes LMDB's locks after.)
  for (const auto& [waiting, waitingFd] : it->waiting) {
    CloseNow(waiting, waitingFd);
    CountKeptDescriptors(-kEnvDescriptors);
  }
  CloseNow(env, fd);
  files_.erase(it);
}

bool LockFileUsers::Open(const FileId& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(files_.begin(), files_.end(), [&](const Users& u) { return u.file == file; });
}

void LockFileUsers::CloseNow(MDB_env* env, int fd) {
  if (env) mdb_env_close(env);
  detail::CountSystemCalls();
  close(fd);
}

std::atomic<bool> foundDamaged{false};

void MarkDamaged(Env& env) {
  env.damaged.store(true);
  foundDamaged.store(true);
}

void MarkLockDamaged(Env& env) {
  env.lockDamaged.store(true);
  detail::MarkLockFileDamaged(env.lockFd);
}

// The store's mutexes the thread holds now: its keepers let go of nothing
// meanwhile (they are asked from the thread whose open or allocation
// failed, which may be inside the store).
thread_local constinit int storeLocksHeld = 0;

namespace {

// The process's holder of its store; a child of fork starts with a new
// one, its locks free, whatever the parent's threads held of the old (left
// as it was). Never destroyed: threads may use it at exit.
std::atomic<EnvHolder*> holderNow{nullptr};
std::atomic<bool> forkHandlerAdded{false};

std::size_t GiveBackStoreDescriptors();

}  // namespace

EnvHolder& Holder() {
  EnvHolder* now = holderNow.load(std::memory_order_acquire);
  if (now) return *now;
  // Made when the program or library is loaded (below), before its threads
  // can use the store; here only for a use by another file's initialiser.
  if (!forkHandlerAdded.exchange(true)) {
    pthread_atfork(nullptr, nullptr, [] {
      forkGeneration.fetch_add(1);
      holderNow.store(new EnvHolder, std::memory_order_release);
    });
  }
  auto* made = new EnvHolder;
  if (holderNow.compare_exchange_strong(now, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *now;
}

namespace {

// The holder is made, and the store's keeper of descriptors added, when the
// program or library is loaded.
[[maybe_unused]] const bool madeAtLoad =
    (Holder(), AddOpenFileKeeper(GiveBackStoreDescriptors, KeeperRank::kOptional), true);

}  // namespace

std::mutex& WriteMutex() { return Holder().write; }

void CloseEnvironment(Env& env) {
  if (env.lockFd >= 0) {
    Holder().lockFiles.Close(env.lockFile, env.env, env.lockFd);
  } else if (env.env) {
    // (No lock file of its own open: a store made aside, or one whose lock
    // file this process has just made, which no other user has.)
    mdb_env_close(env.env);
  }
}

// Opens the lock file at lockPath for env (see OpenLockFile), a user of it;
// whether the process had it open already.
bool OpenLockFileOf(Env& env, const std::string& lockPath) {
  const int fd = detail::OpenLockFile(lockPath);
  if (fd < 0) return false;
  const int users = Holder().lockFiles.Add(fd, env.lockFile);
  if (users == 0) {
    detail::CountSystemCalls();
    close(fd);
    return false;
  }
  env.lockFd = fd;
  return users > 1;
}

bool StateOf(const Env& env, State& state) {
  MDB_envinfo info{};
  if (mdb_env_info(env.env, &info) != MDB_SUCCESS) return false;
  state.lastTransaction = info.me_last_txnid;
  state.usedBytes = (static_cast<std::uint64_t>(info.me_last_pgno) + 1) * env.pageSize;
  return true;
}

// Where the store's map begins in this process: LMDB does not tell, so it
// is worked out from a page it hands out (a page begins at a multiple of
// the page size from the map's start and names its own number). Only
// compared with, never read: a page that misnames itself gives a start
// that every later check fails, and the store is then taken as damaged.
bool FindMap(Env& env) {
  MDB_txn* txn = nullptr;
  if (mdb_txn_begin(env.env, nullptr, MDB_RDONLY, &txn) != MDB_SUCCESS) return false;
  MDB_cursor* cursor = nullptr;
  MDB_val k, v;
  bool found = false;
  if (mdb_cursor_open(txn, kMainTable, &cursor) == MDB_SUCCESS) {
    if (mdb_cursor_get(cursor, &k, &v, MDB_FIRST) == MDB_SUCCESS) {
      const auto at = reinterpret_cast<std::uintptr_t>(k.mv_data);
      const std::uintptr_t page = at - at % env.pageSize;
      const std::uint64_t number = Load<std::uint64_t>(reinterpret_cast<const char*>(page));
      if (number < env.mapSize.load() / env.pageSize) {
        env.map.store(reinterpret_cast<const char*>(page - number * env.pageSize));
        found = true;
      }
    }
    mdb_cursor_close(cursor);
  }
  mdb_txn_abort(txn);
  return found;
}

namespace {

// Opens the environment of the store file at path; the slots left in its
// lock file (when there is one) stay through the opening: LMDB would start
// the table afresh when no other process has the store open, and, as the
// process's own locks do not stand against each other, when only this
// process has it open (its other environment's slots among them). A lock
// file marked damaged is not opened (started afresh instead, slots
// checked).
int OpenKeepingSlots(Env& env, const std::string& path, bool lockThere, unsigned flags) {
  const bool openHere = lockThere && OpenLockFileOf(env, path + kLockSuffix);
  if (detail::LockFileMarkedDamaged(env.lockFd)) return kLockMarkedDamaged;
  const bool held = (openHere || detail::KeepReaderTable(env.lockFd)) &&
                    detail::HoldReaderTable(env.lockFd, true);
  const int opened = mdb_env_open(env.env, path.c_str(), flags, 0600);
  if (held) detail::HoldReaderTable(env.lockFd, false);
  if (opened == MDB_SUCCESS) detail::NoteLockFormat(env.lockFd);
  return opened;
}

// Handles of tables an environment may hold: the two of this format, and
// one of another format while it is let go of.
constexpr unsigned kMaxTables = 4;

}  // namespace

// Opens env's LMDB environment on the store file at path (made when it is
// missing); LMDB's answer.
int OpenEnvironment(Env& env, const std::string& path, bool lockThere) {
  for (;;) {
    if (mdb_env_create(&env.env) != MDB_SUCCESS) {
      env.env = nullptr;
      return ENOMEM;
    }
    // NOMETASYNC: the data pages reach the disk before the new root does,
    // so that a crash of the system leaves the last state or the one
    // before. NOTLS: read transactions are the store's own, not tied to a
    // thread. RDONLY: only for a store the process may not write.
    const unsigned flags =
        MDB_NOSUBDIR | MDB_NOTLS | MDB_NOMETASYNC | (env.readOnly ? MDB_RDONLY : 0u);
    detail::CountSystemCalls(10);
    if (mdb_env_set_maxdbs(env.env, kMaxTables) != MDB_SUCCESS ||
        (!env.readOnly && mdb_env_set_mapsize(env.env, static_cast<std::size_t>(
                                                           MapSizeOf(env.bound))) != MDB_SUCCESS))
      return EINVAL;
    const int rc = OpenKeepingSlots(env, path, lockThere && env.lockFd < 0, flags);
    // Opened for writing, or for reading where the store's files do not
    // let the process write them.
    if (env.readOnly || (rc != EACCES && rc != EROFS)) return rc;
    mdb_env_close(env.env);
    env.env = nullptr;
    env.readOnly = true;
    env.filesReadOnly = true;
  }
}

// ---- Transactions ----

// Begins a transaction. A reader table full of dead processes' slots is
// cleared and the transaction tried again. (When another process has grown
// the store beyond this process's map, the transaction is refused: the map
// is not moved under the process's other readers, and the next writer of
// this process replaces the store.)
// A lock file whose mutexes LMDB finds unusable is damaged.
int Begin(Env& env, unsigned flags, MDB_txn** txn) {
  int rc = mdb_txn_begin(env.env, nullptr, flags, txn);
  if (rc == MDB_READERS_FULL) {
    const Readers readers = ClearDeadReaders(env);
    if (readers == Readers::kStoreUnsound) MarkDamaged(env);
    if (readers != Readers::kClear) return rc;
    rc = mdb_txn_begin(env.env, nullptr, flags, txn);
  }
  if (rc == MDB_MAP_RESIZED) env.full.store(true);
  if (MutexError(rc)) MarkLockDamaged(env);
  return rc;
}

void End(MDB_txn* txn, bool commit, int* rc) {
  // A transaction is gone after its commit or abort, whatever they answer.
  const int result = commit ? mdb_txn_commit(txn) : (mdb_txn_abort(txn), MDB_SUCCESS);
  if (rc) *rc = result;
}

// Whether a transaction just begun reads the state the store file holds:
// the lock file's count of transactions belongs to this store file (a lock
// file made for another store file, or replaced under the processes that
// use it, is not used). A writer's is the next one exactly.
bool SameStore(const Env& env, MDB_txn* txn, bool writer, State& state) {
  if (!StateOf(env, state)) return false;
  const std::uint64_t id = mdb_txn_id(txn);
  if (writer) return id == state.lastTransaction + 1;
  return id <= state.lastTransaction && state.lastTransaction - id < 64;
}

// ---- Giving way ----

// Lets go of the process's store for a keeper of descriptors or memory
// (plat/open_files.h, plat/kept_memory.h): an open or an allocation failed
// and the images had nothing to give back. The environment is closed now
// when no call uses it (the thread whose open or allocation failed lets go
// of its own read, and reads nothing more from the store until its call
// ends), else when the last call that uses it ends; a reader opens the
// store again a second later at the earliest, a writer at its next write.
// A job's values read in place keep theirs. Opens and allocates nothing,
// and lets go of nothing while the thread holds a lock of the store. The
// bytes of the map let go of now (0: nothing closed now).
namespace {

std::uint64_t LetGoForAKeeper() {
  if (storeLocksHeld > 0) return 0;
  EnvHolder& holder = Holder();
  std::unique_lock<std::mutex> lock(holder.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  ThreadState& ts = threadState;
  if (ts.generation == forkGeneration.load() && ts.snapshot && !inPlace.load()) {
    ts.snapshot.reset();
    ts.gaveWay = InScope();
  }
  std::shared_ptr<Env> env = std::move(holder.current);
  if (!env) return 0;
  holder.gaveWayNs = MonotonicNs();
  lock.unlock();
  const FileId file = env->lockFile;
  const bool ownLockFile = env->lockFd >= 0;
  const std::uint64_t bytes = env->mapSize.load();
  env.reset();
  return ownLockFile && Holder().lockFiles.Open(file) ? 0 : bytes;
}

// The store's keepers: of descriptors (the environment's) and of memory
// (the map's address space).
std::size_t GiveBackStoreDescriptors() { return LetGoForAKeeper() > 0 ? kEnvDescriptors : 0; }

}  // namespace

std::size_t GiveBackStoreMemory() { return static_cast<std::size_t>(LetGoForAKeeper()); }

}  // namespace plat::detail

namespace plat {

using detail::IniBoundMiB;
using detail::kDefaultBoundMiB;
using detail::kMaxBoundMiB;
using detail::kMiB;
using detail::ParseMiB;

std::string CacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kort";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  return std::string(home) + "/.cache/kort";
}

std::uint64_t CacheBoundBytes() {
  std::uint64_t mib = kDefaultBoundMiB;
  if (!ParseMiB(std::getenv("KORT_CACHE_MAX_MB"), mib)) {
    const int ini = IniBoundMiB();
    if (ini >= 1 && static_cast<std::uint64_t>(ini) <= kMaxBoundMiB)
      mib = static_cast<std::uint64_t>(ini);
  }
  return mib * kMiB;
}

}  // namespace plat
