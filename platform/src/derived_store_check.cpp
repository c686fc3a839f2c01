// The check of a store after a death inside it: the dead readers of the
// lock file found and cleared once the store is known to be sound; the
// store file checked in a child process, its pages by their own heads and
// every record through the store itself.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "clocks.h"
#include "derived_store_parts.h"
#include "open_again.h"

namespace plat::detail {

std::atomic<std::int64_t> testReadersLockWaitNs{0};

// The last store (file and lock file) this process found unsound after a
// death inside it: not checked again, read by no one until it is replaced.
std::atomic<std::uint64_t> unsoundStore{0};

// The last store this process could not check (no process or descriptor
// to spare, or past the check's time): it is neither used nor checked
// again by the process for a while (see uncheckedSinceNs).
std::atomic<std::uint64_t> uncheckedStore{0};

// Checks begun (tests).
std::atomic<std::uint64_t> checksBegun{0};

// Whether the thread holds the store file's own lock (FileLock).
thread_local constinit bool fileLockHeld = false;

namespace {

// Since when the last store this process could not check has been so.
std::atomic<std::int64_t> uncheckedSinceNs{0};
constexpr std::int64_t kUncheckedNs = 5'000'000'000;

// Whether the store file at path is sound, page by page and record by
// record (run in a child process: store_guard.h).
detail::Verdict StoreSound(const std::string& path);

}  // namespace

// Checks the store file at path in a child process (StoreSound), writers
// held off meanwhile: the store file's own lock, which every writer takes
// before it writes, is taken shared (through a descriptor of its own)
// unless the thread holds it already. The child reads the store without
// its lock file, whose mutexes it never waits on.
detail::Verdict CheckStore(const std::string& path) {
  const auto check = [&path] { return detail::CheckInChild([&path] { return StoreSound(path); }); };
  if (fileLockHeld) return check();
  const HeldFlock writersHeldOff(
      detail::OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0), LOCK_SH,
      kLockWaitNs, true);
  return writersHeldOff.Held() ? check() : detail::Verdict::kUnknown;
}

// Clears the reader slots of processes that died while they held them.
// Every call of the store holds one, so such a process died inside the
// store, perhaps by a fault of the store's own pages that every reader
// would meet again: the store is checked first, in a child process.
// kStoreUnsound when it is not sound, or its lock file does not read
// soundly; its slots then stay, for every process that opens it to see,
// until a writer puts a new store (and lock file) in its place.
// kUnchecked when it could not be checked: the store is left as it is, and
// the process uses it not at all until a later check finds it sound.
// LMDB takes the lock of the reader table to clear slots, and for every
// read transaction that takes one: a lock that stays taken past
// kLockWaitNs (its owner gone without the system freeing it, or its word
// damaged) would be waited for for good, and makes the lock file damaged
// (kLockDamaged), as does a lock file marked so.
Readers ClearDeadReaders(Env& env) {
  const std::uint64_t both[4] = {static_cast<std::uint64_t>(env.device), env.inode,
                                 static_cast<std::uint64_t>(env.lockDevice), env.lockInode};
  const std::uint64_t id = Hash(both, sizeof both);
  const detail::LockFileLook look = detail::LookAtLockFile(env.lockFd);
  if (look.marked) {
    env.lockDamaged.store(true);
    return Readers::kLockDamaged;
  }
  if (look.dead < 0) return Readers::kStoreUnsound;
  const std::int64_t waitNs = testReadersLockWaitNs.load(std::memory_order_relaxed);
  if (!look.readersLockFree &&
      !detail::ReadersLockFreeWithin(env.lockFd, waitNs ? waitNs : kLockWaitNs)) {
    MarkLockDamaged(env);
    return Readers::kLockDamaged;
  }
  if (look.dead == 0) {
    // (A store found unsound keeps its slots: one without them is another,
    // whatever numbers the file system gave its files.)
    std::uint64_t expected = id;
    unsoundStore.compare_exchange_strong(expected, 0);
    return Readers::kClear;
  }
  if (unsoundStore.load() == id) return Readers::kStoreUnsound;
  const std::int64_t now = MonotonicNs();
  if (uncheckedStore.load() == id && now - uncheckedSinceNs.load() < kUncheckedNs)
    return Readers::kUnchecked;
  checksBegun.fetch_add(1, std::memory_order_relaxed);
  const detail::Verdict verdict = CheckStore(env.folder + "/" + kStoreName);
  if (verdict == detail::Verdict::kUnsound) {
    unsoundStore.store(id);
    return Readers::kStoreUnsound;
  }
  if (verdict == detail::Verdict::kUnknown) {
    uncheckedSinceNs.store(now);
    uncheckedStore.store(id);
    return Readers::kUnchecked;
  }
  std::uint64_t expected = id;
  uncheckedStore.compare_exchange_strong(expected, 0);
  int cleared = 0;
  if (MutexError(mdb_reader_check(env.env, &cleared))) {
    MarkLockDamaged(env);
    return Readers::kLockDamaged;
  }
  return Readers::kClear;
}

// ---- The store file checked ----

namespace {

// Whether every record of the table is sound: a value record, a use
// record (or the store's record of its lock file) by its table; any other
// table's (an earlier format's) lies within the state.
bool TableSound(const Env& env, const State& state, MDB_txn* txn, const std::string& name) {
  MDB_dbi dbi = 0;
  MDB_cursor* cursor = nullptr;
  if (mdb_dbi_open(txn, name.c_str(), 0, &dbi) != MDB_SUCCESS ||
      mdb_cursor_open(txn, dbi, &cursor) != MDB_SUCCESS)
    return false;
  const bool values = name == kValuesTable;
  const bool uses = name == kUsesTable;
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  bool sound = true;
  for (; sound && rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    Record r;
    std::int64_t used = 0;
    const char* at = static_cast<const char*>(v.mv_data);
    if (values) {
      sound = k.mv_size == kKeySize && ReadRecord(env, state, v, r);
    } else if (uses && IsLockRecordKey(k)) {
      sound = WithinState(env, state, at, v.mv_size) && LockRecordSound(v);
    } else if (uses) {
      sound = k.mv_size == kKeySize && WithinState(env, state, at, v.mv_size) && ReadUse(v, &used);
    } else {
      sound = WithinState(env, state, at, v.mv_size) && OverflowHeadSound(env, at, v.mv_size);
    }
  }
  mdb_cursor_close(cursor);
  return sound && rc == MDB_NOTFOUND;
}

// What an error of LMDB met by the check says: the store's own pages or
// files (damaged), or the process's want of something (not known).
detail::Verdict VerdictOf(int rc) {
  return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED ||
                 rc == MDB_PAGE_NOTFOUND || rc == MDB_INCOMPATIBLE
             ? detail::Verdict::kUnsound
             : detail::Verdict::kUnknown;
}

detail::Verdict StoreSound(const std::string& path) {
  Env env;
  env.generation = forkGeneration.load();
  if (mdb_env_create(&env.env) != MDB_SUCCESS) {
    env.env = nullptr;
    return detail::Verdict::kUnknown;
  }
  MDB_envinfo info{};
  MDB_stat stat{};
  int rc = mdb_env_set_maxdbs(env.env, 64);
  // NOLOCK: the lock file is not used (its mutexes may be what is damaged);
  // no writer changes the store meanwhile (see CheckStore).
  if (rc == MDB_SUCCESS)
    rc = mdb_env_open(env.env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS | MDB_RDONLY | MDB_NOLOCK,
                      0600);
  if (rc == MDB_SUCCESS) rc = mdb_env_info(env.env, &info);
  if (rc == MDB_SUCCESS) rc = mdb_env_stat(env.env, &stat);
  if (rc != MDB_SUCCESS) return VerdictOf(rc);
  env.pageSize = stat.ms_psize;
  env.mapSize.store(info.me_mapsize);
  MDB_txn* txn = nullptr;
  rc = mdb_txn_begin(env.env, nullptr, MDB_RDONLY, &txn);
  if (rc != MDB_SUCCESS) return VerdictOf(rc);
  if (!FindMap(env)) {
    mdb_txn_abort(txn);
    return detail::Verdict::kUnsound;
  }
  // The pages first, by their own heads; then every table through the
  // store itself: the pages of the free table and of the table of tables,
  // and every record of every table.
  State state;
  if (!StateOf(env, state)) {
    mdb_txn_abort(txn);
    return detail::Verdict::kUnknown;
  }
  const detail::Verdict pages = detail::PagesSound(path, mdb_txn_id(txn));
  bool sound = pages == detail::Verdict::kSound;
  std::vector<std::string> names;
  for (const MDB_dbi table : {MDB_dbi{0}, MDB_dbi{1}}) {
    MDB_cursor* cursor = nullptr;
    if (!sound || mdb_cursor_open(txn, table, &cursor) != MDB_SUCCESS) {
      sound = false;
      break;
    }
    MDB_val k, v;
    int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
    for (; rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT))
      if (table == 1) names.emplace_back(static_cast<const char*>(k.mv_data), k.mv_size);
    mdb_cursor_close(cursor);
    sound = rc == MDB_NOTFOUND;
  }
  for (const std::string& name : names) sound = sound && TableSound(env, state, txn, name);
  mdb_txn_abort(txn);
  if (pages == detail::Verdict::kUnknown) return pages;
  return sound ? detail::Verdict::kSound : detail::Verdict::kUnsound;
}

// ---- The pages of the store file ----
//
// A page: its number (8 bytes), 2 bytes, flags (2), the bounds of its free
// room (2 + 2; an overflow run's page count in the 4 instead), then the
// offsets of its nodes (2 bytes each). A node: the data's size (a leaf's;
// a branch's child page in these and the flags), flags (2), key size (2),
// key, data. The meta pages (0 and 1) hold, past a page head: magic,
// version, address, map size, the free pages' table and the main table
// (48 bytes each: page size or pad, flags, depth, branch, leaf and
// overflow pages, entries, root), the last page and the transaction.
constexpr std::size_t kPageHead = 16;
constexpr std::size_t kNodeHead = 8;
constexpr std::size_t kTableSize = 48;
constexpr std::size_t kMetaTablesAt = 40;
constexpr std::size_t kMetaLastPageAt = 136;
constexpr std::size_t kMetaTransactionAt = 144;
constexpr std::uint16_t kBranchPage = 0x01;
constexpr std::uint16_t kLeafPage = 0x02;
constexpr std::uint16_t kOverflowPage = 0x04;
constexpr std::uint16_t kBigData = 0x01;
constexpr std::uint16_t kTableRecord = 0x02;
constexpr std::uint16_t kDuplicateKeys = 0x04;  // a table's flag
constexpr std::uint64_t kNoRoot = ~std::uint64_t{0};
constexpr unsigned kMostLevels = 32;  // LMDB's cursor stack

struct Table {
  std::uint16_t flags = 0;
  std::uint16_t depth = 0;
  std::uint64_t branch = 0, leaf = 0, overflow = 0, entries = 0, root = kNoRoot;
};

Table TableAt(const unsigned char* p) {
  Table t;
  t.flags = At<std::uint16_t>(p + 4);
  t.depth = At<std::uint16_t>(p + 6);
  t.branch = At<std::uint64_t>(p + 8);
  t.leaf = At<std::uint64_t>(p + 16);
  t.overflow = At<std::uint64_t>(p + 24);
  t.entries = At<std::uint64_t>(p + 32);
  t.root = At<std::uint64_t>(p + 40);
  return t;
}

class PageWalk {
 public:
  PageWalk(const unsigned char* map, std::size_t pageSize, std::uint64_t pages)
      : map_(map), pageSize_(pageSize), pages_(pages), seen_(pages, false) {}

  // Walks a table's tree and compares what it met with the table's counts.
  // The main table's records name the other tables (kept in named); the
  // free table's list pages.
  bool Walk(const Table& t, bool main, bool free) {
    if ((t.flags & kDuplicateKeys) != 0) return false;
    Table met;
    if (t.root == kNoRoot)
      return t.depth == 0 && t.branch == 0 && t.leaf == 0 && t.overflow == 0 && t.entries == 0;
    if (t.depth == 0 || t.depth > kMostLevels) return false;
    main_ = main;
    free_ = free;
    if (!Page(t.root, 1, t.depth, met)) return false;
    return met.branch == t.branch && met.leaf == t.leaf && met.overflow == t.overflow &&
           met.entries == t.entries;
  }

  // Whether every page the free table lists lies within the state and is
  // no page of a tree.
  bool FreePagesSound() const {
    return std::all_of(freePages_.begin(), freePages_.end(),
                       [&](std::uint64_t p) { return p >= 2 && p < pages_ && !seen_[p]; });
  }

  std::vector<Table> named;

 private:
  bool Page(std::uint64_t number, unsigned level, unsigned depth, Table& met) {
    if (number < 2 || number >= pages_ || seen_[number]) return false;
    seen_[number] = true;
    const unsigned char* p = map_ + number * pageSize_;
    const bool leaf = level == depth;
    const std::size_t lower = At<std::uint16_t>(p + 12);
    const std::size_t upper = At<std::uint16_t>(p + 14);
    if (At<std::uint64_t>(p) != number ||
        At<std::uint16_t>(p + 10) != (leaf ? kLeafPage : kBranchPage) || lower < kPageHead ||
        lower > upper || upper > pageSize_ || (lower - kPageHead) % 2 != 0 || lower == kPageHead)
      return false;
    ++(leaf ? met.leaf : met.branch);
    const std::size_t nodes = (lower - kPageHead) / 2;
    for (std::size_t i = 0; i < nodes; ++i) {
      const std::size_t at = At<std::uint16_t>(p + kPageHead + 2 * i);
      if (at < upper || at + kNodeHead > pageSize_) return false;
      const unsigned char* node = p + at;
      const std::size_t keyEnd = at + kNodeHead + At<std::uint16_t>(node + 6);
      if (keyEnd > pageSize_) return false;
      const std::uint64_t low = At<std::uint16_t>(node);
      const std::uint64_t high = At<std::uint16_t>(node + 2);
      const std::uint16_t flags = At<std::uint16_t>(node + 4);
      if (!leaf) {
        if (!Page(low | high << 16 | std::uint64_t{flags} << 32, level + 1, depth, met))
          return false;
        continue;
      }
      ++met.entries;
      if (!Record(p + keyEnd, keyEnd, low | high << 16, flags, met)) return false;
    }
    return true;
  }

  // A leaf's record: its data on the leaf page or on a run of its own.
  bool Record(const unsigned char* data, std::size_t at, std::uint64_t size, std::uint16_t flags,
              Table& met) {
    if ((flags & ~(kBigData | kTableRecord)) != 0) return false;
    if ((flags & kBigData) != 0) {
      if (at + 8 > pageSize_) return false;
      const std::uint64_t first = At<std::uint64_t>(data);
      if (!Run(first, size, met)) return false;
      data = map_ + first * pageSize_ + kPageHead;
    } else if (at + size > pageSize_) {
      return false;
    }
    // The main table holds the other tables' records, and only them.
    if (main_ != ((flags & kTableRecord) != 0)) return false;
    if (main_) {
      if (size != kTableSize || (flags & kBigData) != 0) return false;
      named.push_back(TableAt(data));
    }
    // A free table's record: a count and as many page numbers.
    if (free_) {
      if (size < 8 || size % 8 != 0 || (At<std::uint64_t>(data) + 1) * 8 != size) return false;
      for (std::uint64_t j = 1; j < size / 8; ++j)
        freePages_.push_back(At<std::uint64_t>(data + 8 * j));
    }
    return true;
  }

  // A run of overflow pages: its head names it, says it is one and how
  // many pages it takes (those the record's size needs).
  bool Run(std::uint64_t first, std::uint64_t size, Table& met) {
    const std::uint64_t count = (kPageHead - 1 + size) / pageSize_ + 1;
    if (first < 2 || first >= pages_ || count > pages_ - first) return false;
    const unsigned char* p = map_ + first * pageSize_;
    if (At<std::uint64_t>(p) != first || At<std::uint16_t>(p + 10) != kOverflowPage ||
        At<std::uint32_t>(p + 12) != count)
      return false;
    for (std::uint64_t i = first; i < first + count; ++i) {
      if (seen_[i]) return false;
      seen_[i] = true;
    }
    met.overflow += count;
    return true;
  }

  const unsigned char* map_;
  std::size_t pageSize_;
  std::uint64_t pages_;
  std::vector<bool> seen_;
  std::vector<std::uint64_t> freePages_;
  bool main_ = false;
  bool free_ = false;
};

}  // namespace

bool MappedPagesSound(const unsigned char* map, std::size_t size, std::uint64_t txnid) {
  if (size < 2 * 512) return false;
  const std::size_t pageSize = At<std::uint32_t>(map + kMetaTablesAt);
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || size < 2 * pageSize)
    return false;
  for (std::size_t m = 0; m < 2; ++m) {
    const unsigned char* meta = map + m * pageSize;
    if (At<std::uint32_t>(meta + kPageHead) != kLmdbMagic ||
        At<std::uint64_t>(meta + kMetaTransactionAt) != txnid)
      continue;
    const std::uint64_t pages = At<std::uint64_t>(meta + kMetaLastPageAt) + 1;
    if (pages < 2 || pages > size / pageSize) return false;
    PageWalk walk(map, pageSize, pages);
    if (!walk.Walk(TableAt(meta + kMetaTablesAt), false, true) ||
        !walk.Walk(TableAt(meta + kMetaTablesAt + kTableSize), true, false))
      return false;
    const std::vector<Table> named = std::move(walk.named);
    for (const Table& t : named)
      if (!walk.Walk(t, false, false)) return false;
    return walk.FreePagesSound();
  }
  return false;
}

Verdict PagesSound(const std::string& storePath, std::uint64_t txnid) {
  const int fd = open(storePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Verdict::kUnknown;
  struct stat st {};
  Verdict verdict = Verdict::kUnknown;
  if (fstat(fd, &st) != 0) {
    verdict = Verdict::kUnknown;
  } else if (st.st_size <= 0) {
    verdict = Verdict::kUnsound;
  } else {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      verdict = MappedPagesSound(static_cast<const unsigned char*>(map), size, txnid)
                    ? Verdict::kSound
                    : Verdict::kUnsound;
      munmap(map, size);
    }
  }
  close(fd);
  return verdict;
}

}  // namespace plat::detail
