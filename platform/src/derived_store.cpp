#include "plat/derived_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <lmdb.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <strings.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "bounded_wait.h"
#include "clocks.h"
#include "derived_store_detail.h"
#include "folder_names.h"
#include "held_flock.h"
#include "open_again.h"
#include "plat/aside.h"
#include "plat/kept_memory.h"
#include "plat/open_files.h"
#include "plat/path.h"
#include "profile_lines.h"
#include "program_path.h"
#include "remote_file_systems.h"
#include "store_guard.h"
#include "syscall_count.h"
#include "write_aside.h"

namespace plat {
namespace {

constexpr char kStoreName[] = "store.mdb";
constexpr char kLockSuffix[] = "-lock";
// The two tables of the environment: the values, and when each was last
// used. The use records are apart so that noting a use never copies a
// value's pages.
constexpr char kValuesTable[] = "kort-values-2";
constexpr char kUsesTable[] = "kort-uses-2";
// The table of the named tables (LMDB's main table).
constexpr MDB_dbi kMainTable = 1;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The descriptors an environment keeps: the store file, LMDB's lock file
// and write descriptor, and the store's own descriptor of the lock file.
constexpr int kEnvDescriptors = 4;
constexpr std::uint64_t kDefaultBoundMiB = 256;
constexpr std::uint64_t kMaxBoundMiB = 65536;

// A value is noted as used at most once in this many seconds (by the first
// call that finds its record older). Letting go orders values by their
// last use; an order that may be off by this much among values used within
// the same few minutes lets go of values that were both recently used,
// while a value unused for longer always goes before them. It costs a busy
// value one write in that time, never one per read.
constexpr std::int64_t kUseInterval = 600;

// How often a long-lived process checks that the store it has open is
// still the one in the cache folder (the folder may have been deleted, the
// store replaced).
constexpr std::int64_t kRecheckNs = 1'000'000'000;

// How long a process waits for a lock another process holds on the cache
// folder or on the store file: one stopped (Ctrl-Z, SIGSTOP) or hung while
// it holds it delays the others by this much at most. A writer that cannot
// begin within it leaves its values unwritten; a reader that cannot look
// answers from the data.
constexpr std::int64_t kLockWaitNs = 2'000'000'000;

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

// ---- Keys ----
//
// The key: build (8 bytes), folder (8: a hash of its device and inode),
// kind (16, zero-padded), format (4), item (8: a hash), 4 zero bytes. The
// build and the folder lead, so that the values of one build, and of one
// folder within it, lie together in key order: letting go of such a group
// takes whole pages. The folder and item themselves are kept in the value
// and compared on every read, so that a hash clash only misses.
constexpr std::size_t kKindSize = 16;
constexpr std::size_t kKeySize = 48;
constexpr std::size_t kBuildAt = 0;
constexpr std::size_t kFolderAt = 8;
constexpr std::size_t kKindAt = 16;
constexpr std::size_t kFormatAt = 32;
constexpr std::size_t kItemAt = 36;

using KeyBytes = std::array<char, kKeySize>;

std::uint64_t Hash(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

std::uint64_t FolderHash(std::uint64_t device, std::uint64_t inode) {
  const std::uint64_t both[2] = {device, inode};
  return Hash(both, sizeof both);
}

bool KindOk(std::string_view kind) {
  return !kind.empty() && kind.size() <= kKindSize &&
         std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

template <typename T>
void Store(char* at, T v) {
  std::memcpy(at, &v, sizeof v);
}
template <typename T>
T Load(const char* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

KeyBytes KeyOf(const DerivedKey& key, std::uint64_t build) {
  KeyBytes k{};
  Store(k.data() + kBuildAt, build);
  Store(k.data() + kFolderAt, FolderHash(key.folder.device, key.folder.inode));
  std::memcpy(k.data() + kKindAt, key.kind.data(), key.kind.size());
  Store(k.data() + kFormatAt, key.format);
  Store(k.data() + kItemAt, Hash(key.item.data(), key.item.size()));
  return k;
}

// ---- Records ----
//
// A value's record: a head, the stamps of its sources, the folder's path
// and the item, the value's bytes (at a multiple of 8 from the record's
// start) and last a checksum (XXH3) of everything before it.
//
//    0 u32 magic "KDV2"          4 u32 head size (where the value begins)
//    8 u64 record size          16 u64 folder device   24 u64 folder inode
//   32 u32 format               36 u32 number of sources
//   40 u32 path length          44 u32 item length
//   48 sources (48 bytes each: size, modified, changed, device, inode,
//      flags), path, item, zeros to a multiple of 8
//   head: the value; record size - 8: the checksum
constexpr std::uint32_t kValueMagic = 0x3256444b;  // "KDV2"
constexpr std::size_t kValueHead = 48;
constexpr std::size_t kSourceSize = 48;
constexpr std::size_t kChecksumSize = 8;

// A use record: the last use (seconds), the record's size and a checksum
// of the two.
constexpr std::size_t kUseSize = 16;

std::size_t HeadSize(std::size_t sources, std::size_t path, std::size_t item) {
  return (kValueHead + sources * kSourceSize + path + item + 7) / 8 * 8;
}

void PutSource(char* at, const FileStamp& s) {
  Store(at, s.size);
  Store(at + 8, s.modifiedNs);
  Store(at + 16, s.changedNs);
  Store(at + 24, s.device);
  Store(at + 32, s.inode);
  Store(at + 40, std::uint64_t{s.isDirectory ? 1u : 0u});
}

void WriteUse(char* at, std::int64_t used) {
  Store(at, used);
  Store(at + 8, static_cast<std::uint32_t>(kUseSize));
  Store(at + 12, static_cast<std::uint32_t>(Hash(at, 12)));
}

// The last use a record holds; false when it is not a sound use record.
bool ReadUse(const MDB_val& v, std::int64_t* used) {
  if (v.mv_size != kUseSize) return false;
  const char* at = static_cast<const char*>(v.mv_data);
  if (Load<std::uint32_t>(at + 8) != kUseSize ||
      Load<std::uint32_t>(at + 12) != static_cast<std::uint32_t>(Hash(at, 12)))
    return false;
  *used = Load<std::int64_t>(at);
  return true;
}

MDB_val Val(const void* data, std::size_t size) { return MDB_val{size, const_cast<void*>(data)}; }

// The lock file the store was made with: a record of the uses table under
// a key of zeros (no value has it), written when the store is made. LMDB
// makes a lock file anew wherever it finds none: a process that finds
// another lock file beside the store than the one the store names (the
// lock file was removed, and a process made a new one) does not use the
// store, since processes under the two lock files would not see each
// other's readers; the next writer puts a new store in its place. The
// record names the system's boot too: a lock file from before a restart
// holds LMDB's locks as the threads of then left them (a crash in a write
// leaves its writer lock taken for good), and is started afresh before
// use (a record of an earlier version, without the boot, likewise).
//   0 u64 device   8 u64 inode   16 u32 record size (40)   20 u32 magic
//   24 u64 boot (detail::BootIdentity)   32 u64 checksum of the 32 bytes before
// (An earlier version's: 32 bytes, magic "KDL1", its checksum at 24.)
constexpr std::size_t kLockRecordSize = 40;
constexpr std::uint32_t kLockMagic = 0x324c444b;  // "KDL2"
constexpr std::size_t kEarlierLockRecordSize = 32;
constexpr std::uint32_t kEarlierLockMagic = 0x314c444b;  // "KDL1"
const KeyBytes kLockRecordKey{};

void WriteLockRecord(char* at, std::uint64_t device, std::uint64_t inode) {
  Store(at, device);
  Store(at + 8, inode);
  Store(at + 16, static_cast<std::uint32_t>(kLockRecordSize));
  Store(at + 20, kLockMagic);
  Store(at + 24, detail::BootIdentity());
  Store(at + 32, Hash(at, 32));
}

// kOtherBoot: the lock file named, from another boot of the system.
enum class LockRecord { kMatches, kMissing, kOther, kOtherBoot };

// Whether a key of the uses table is the store's record of its lock file.
bool IsLockRecordKey(const MDB_val& k) {
  return k.mv_size == kKeySize && std::memcmp(k.mv_data, kLockRecordKey.data(), kKeySize) == 0;
}

// Whether v is a whole record of a lock file (its size, magic and checksum).
// (An earlier version's record is whole too.)
bool LockRecordSound(const MDB_val& v) {
  const std::size_t size = v.mv_size;
  if (size != kLockRecordSize && size != kEarlierLockRecordSize) return false;
  const char* at = static_cast<const char*>(v.mv_data);
  return Load<std::uint32_t>(at + 16) == size &&
         Load<std::uint32_t>(at + 20) ==
             (size == kLockRecordSize ? kLockMagic : kEarlierLockMagic) &&
         Load<std::uint64_t>(at + size - 8) == Hash(at, size - 8);
}

// Whether the store names the lock file of that device and inode.
LockRecord ReadLockRecord(MDB_txn* txn, MDB_dbi uses, std::uint64_t device, std::uint64_t inode) {
  MDB_val k = Val(kLockRecordKey.data(), kKeySize);
  MDB_val v;
  const int rc = mdb_get(txn, uses, &k, &v);
  if (rc == MDB_NOTFOUND) return LockRecord::kMissing;
  if (rc != MDB_SUCCESS || !LockRecordSound(v)) return LockRecord::kOther;
  const char* at = static_cast<const char*>(v.mv_data);
  if (Load<std::uint64_t>(at) != device || Load<std::uint64_t>(at + 8) != inode)
    return LockRecord::kOther;
  return v.mv_size == kLockRecordSize && Load<std::uint64_t>(at + 24) == detail::BootIdentity()
             ? LockRecord::kMatches
             : LockRecord::kOtherBoot;
}

bool PutLockRecord(MDB_txn* txn, MDB_dbi uses, std::uint64_t device, std::uint64_t inode) {
  char record[kLockRecordSize];
  WriteLockRecord(record, device, inode);
  MDB_val k = Val(kLockRecordKey.data(), kKeySize);
  MDB_val v = Val(record, kLockRecordSize);
  return mdb_put(txn, uses, &k, &v, 0) == MDB_SUCCESS;
}

std::atomic<std::uint64_t> testBuild{0};
std::atomic<std::int64_t> testFileSystem{0};
std::atomic<std::int64_t> testReadersLockWaitNs{0};

// The time of a use (seconds).
std::int64_t NowSeconds() { return detail::RealtimeNs() / 1'000'000'000; }

using detail::MonotonicNs;

// Bumped in a child after fork: an environment, transaction or value the
// parent had is not the child's to use, end or write.
std::atomic<unsigned> forkGeneration{0};

// The effective user as first asked (kNoUser until then). Read without a
// lock: a function-local static would be made under a guard that a child
// forked while another thread makes it finds taken for good (so the
// process's holder of its store and the build below).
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

// A file as the system tells it apart.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

struct Env;
// Closes the environment and the lock file it keeps open (see LockFileUsers).
void CloseEnvironment(Env& env);

// The open environment of one cache folder.
struct Env {
  MDB_env* env = nullptr;
  MDB_dbi values = 0;
  MDB_dbi uses = 0;
  std::string folder;
  std::uint64_t bound = 0;
  std::size_t pageSize = 4096;
  // Where the map begins and how large it is.
  std::atomic<const char*> map{nullptr};
  std::atomic<std::uint64_t> mapSize{0};
  dev_t device = 0;  // of store.mdb as opened
  ino_t inode = 0;
  dev_t lockDevice = 0;  // of store.mdb-lock as opened
  ino_t lockInode = 0;
  unsigned generation = 0;
  // Opened for reading only (MDB_RDONLY: none of a writer's buffers): by a
  // process that only reads so far (a write opens the store again for
  // writing), or where the store's files do not let this process write
  // them (filesReadOnly: nothing is written through it).
  bool readOnly = false;
  bool filesReadOnly = false;
  // Its file holds more pages than the bound allows (grown by a process
  // with a larger bound): read, but replaced by the next writer.
  bool overBound = false;
  // It could not make room for values although it held little, or another
  // process grew it past this process's map: replaced by the next writer
  // (readers still read it).
  std::atomic<bool> full{false};
  // A record failed its check or the store answered an error: nothing more
  // is read from it or written into it.
  std::atomic<bool> damaged{false};
  // Its lock file's mutexes cannot be used, or its lock file is not of
  // this store file's state (marked damaged in the file): the process lets
  // go of the environment, and the lock file is started afresh once no
  // process has it open.
  std::atomic<bool> lockDamaged{false};
  std::atomic<std::int64_t> checkedNs{0};
  // A writer has looked for the asides of killed processes.
  std::atomic<bool> asidesLooked{false};
  // The lock file, open for the environment's life (store_guard.h), and
  // which file it is.
  int lockFd = -1;
  FileId lockFile;
  KeptDescriptors counted{kEnvDescriptors};  // in the share (plat/open_files.h)

  ~Env() {
    if (generation == forkGeneration.load()) CloseEnvironment(*this);
  }
};

// The users of each lock file in the process: its environments and the
// descriptors of it the process keeps. Closing any descriptor of a lock
// file lets go of every lock the process holds on it (LMDB's that tell
// other processes this one has the store open and is alive), and LMDB
// clears the process's reader slots in it when it closes an environment:
// an environment is closed only with the last user of its lock file, all
// of them at once. (So a job's environment for reading, whose values it
// still holds, stays open beside the one it writes through.)
class LockFileUsers {
 public:
  // Notes a user of the lock file open on fd: the number of its users now
  // (1: the first), 0 when it cannot be told which file that is.
  int Add(int fd, FileId& file) {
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
  // Closes env and fd (a user added) once no other user of the file is
  // left; until then they stay open, counted among the kept descriptors.
  void Close(const FileId& file, MDB_env* env, int fd) {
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
  // Whether the process has the lock file open.
  bool Open(const FileId& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(files_.begin(), files_.end(),
                       [&](const Users& u) { return u.file == file; });
  }

 private:
  static void CloseNow(MDB_env* env, int fd) {
    if (env) mdb_env_close(env);
    detail::CountSystemCalls();
    close(fd);
  }
  struct Users {
    FileId file;
    int open = 0;
    std::vector<std::pair<MDB_env*, int>> waiting;
  };
  std::mutex mutex_;
  std::vector<Users> files_;
};

std::atomic<bool> foundDamaged{false};

void MarkDamaged(Env& env) {
  env.damaged.store(true);
  foundDamaged.store(true);
}

void MarkLockDamaged(Env& env) {
  env.lockDamaged.store(true);
  detail::MarkLockFileDamaged(env.lockFd);
}

// Whether an error of LMDB's comes from the lock file's mutexes: one that
// cannot be used (its kind or state damaged), that names this thread, or
// whose last owner died without another making it whole again.
bool MutexError(int rc) { return rc == EINVAL || rc == EDEADLK || rc == ENOTRECOVERABLE; }

struct EnvHolder {
  std::mutex mutex;
  std::shared_ptr<Env> current;
  LockFileUsers lockFiles;
  // A reader that found no store to use does not look again for a second
  // (a writer always looks).
  std::string absentFolder;
  std::int64_t absentSinceNs = 0;
  // When the store last gave way (its descriptors or memory given back):
  // a reader does not open it again for a second (0: never).
  std::int64_t gaveWayNs = 0;
  // One writer at a time in the process (LMDB's writer lock is the
  // processes'); taken before mutex.
  std::mutex write;
};

// The store's mutexes the thread holds now: its keepers let go of nothing
// meanwhile (they are asked from the thread whose open or allocation
// failed, which may be inside the store).
thread_local int storeLocksHeld = 0;

// A mutex of the store held for the life of the object, counted.
class StoreLock {
 public:
  explicit StoreLock(std::mutex& mutex) : lock_(mutex) { ++storeLocksHeld; }
  ~StoreLock() { --storeLocksHeld; }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

// The process's holder of its store; a child of fork starts with a new
// one, its locks free, whatever the parent's threads held of the old (left
// as it was). Never destroyed: threads may use it at exit.
std::atomic<EnvHolder*> holderNow{nullptr};
std::atomic<bool> forkHandlerAdded{false};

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

std::size_t GiveBackStoreDescriptors();
std::size_t GiveBackStoreMemory();

// The holder is made, and the store's keeper of descriptors added, when the
// program or library is loaded.
[[maybe_unused]] const bool madeAtLoad =
    (Holder(), AddOpenFileKeeper(GiveBackStoreDescriptors, KeeperRank::kOptional), true);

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

// Called inside the store while the thread holds both its locks (tests).
std::atomic<void (*)()> insideHook{nullptr};
// Called between the two renames that put a new store in place (tests).
std::atomic<void (*)()> placingHook{nullptr};
// Called inside a write transaction of values (tests).
std::atomic<void (*)()> writingHook{nullptr};
// Environments opened on the cache folder's store by this process, and
// those for writing.
std::atomic<std::uint64_t> environmentsOpened{0};
std::atomic<std::uint64_t> environmentsOpenedForWriting{0};

std::atomic<bool> inPlace{false};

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

// The state of the store that a transaction begun now reads or builds on.
struct State {
  std::uint64_t lastTransaction = 0;
  std::uint64_t usedBytes = 0;  // the pages of that state
  // A write transaction: besides the state's pages it is handed the pages
  // it copied or made itself.
  bool writer = false;
};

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

// ---- A fault never met twice ----

using detail::HeldFlock;

// Whether the store file at path is sound, page by page and record by
// record (run in a child process: store_guard.h).
detail::Verdict StoreSound(const std::string& path);

// The last store (file and lock file) this process found unsound after a
// death inside it: not checked again, read by no one until it is replaced.
std::atomic<std::uint64_t> unsoundStore{0};

// The last store this process could not check (no process or descriptor
// to spare, or past the check's time) and since when: it is neither used
// nor checked again by the process for a while.
std::atomic<std::uint64_t> uncheckedStore{0};
std::atomic<std::int64_t> uncheckedSinceNs{0};
constexpr std::int64_t kUncheckedNs = 5'000'000'000;
// Checks begun (tests).
std::atomic<std::uint64_t> checksBegun{0};

// Whether the thread holds the store file's own lock (FileLock).
thread_local bool fileLockHeld = false;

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

// What a look at the lock file's reader table found.
enum class Readers {
  kClear,         // no slot of a process that died inside the store (any cleared)
  kStoreUnsound,  // the store is not sound, or its lock file does not read soundly
  kUnchecked,     // the store could not be checked
  kLockDamaged,   // the lock file's mutexes cannot be used: marked damaged
};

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

// What OpenKeepingSlots answers for a lock file marked damaged (no answer
// of LMDB's: its own are errno values and -30799 to -30780).
constexpr int kLockMarkedDamaged = -1;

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

// What a caller does with the store.
enum class Need {
  kRead,    // reads values
  kWrite,   // notes uses: written into the store there is, never a new one
  kCreate,  // keeps values: a store is made when there is none, and put in
            // place of one that is damaged or cannot keep them
};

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

void End(MDB_txn* txn, bool commit, int* rc = nullptr) {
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

// ---- Checks of what the store holds ----

// Whether the bytes at data lie within the pages of the state (past the
// two meta pages).
bool WithinState(const Env& env, const State& state, const void* data, std::size_t size) {
  const auto p = reinterpret_cast<std::uintptr_t>(data);
  const auto map = reinterpret_cast<std::uintptr_t>(env.map.load(std::memory_order_relaxed));
  const std::uint64_t end = std::min<std::uint64_t>(state.usedBytes, env.mapSize.load());
  if (p < map + 2 * env.pageSize || p > map + end) return false;
  return size <= map + end - p;
}

// Whether a record at data stands on a page the write transaction copied
// or made itself. Without a writable map LMDB keeps such pages in memory
// of its own, outside the map (or, when it has written them out early, in
// the map past the state the transaction began from): they are LMDB's own
// copies, and where they stand says nothing of the store. A read
// transaction is handed the pages of its state only, and the state a
// reader looks at is never older than its transaction's (it is read after
// the transaction began, and a store's pages only grow).
bool OnOwnPage(const Env& env, const State& state, const void* data) {
  if (!state.writer) return false;
  const auto p = reinterpret_cast<std::uintptr_t>(data);
  const auto map = reinterpret_cast<std::uintptr_t>(env.map.load(std::memory_order_relaxed));
  const std::uint64_t end = std::min<std::uint64_t>(state.usedBytes, env.mapSize.load());
  return p < map || p >= map + end;
}

// A record large enough to stand on pages of its own stands just past a
// page head; that head names the page, says it begins such a run and how
// many pages the run takes. Letting go of the record frees them by that
// count: it must be the record's own.
bool OverflowHeadSound(const Env& env, const void* data, std::size_t size) {
  constexpr std::size_t kPageHead = 16;  // number, 2 bytes, flags, page count
  constexpr std::uint16_t kOverflowPage = 0x04;
  const char* p = static_cast<const char*>(data);
  const std::uint64_t offset =
      reinterpret_cast<std::uintptr_t>(p) -
      reinterpret_cast<std::uintptr_t>(env.map.load(std::memory_order_relaxed));
  if (offset % env.pageSize != kPageHead) return true;  // within a page of keys
  const char* page = p - kPageHead;
  const std::uint64_t pages = (kPageHead - 1 + size) / env.pageSize + 1;
  return Load<std::uint64_t>(page) == offset / env.pageSize &&
         (Load<std::uint16_t>(page + 10) & kOverflowPage) != 0 &&
         Load<std::uint32_t>(page + 12) == pages;
}

// What a sound value record holds.
struct Record {
  const char* at = nullptr;
  std::size_t size = 0;
  std::size_t head = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t format = 0;
  std::uint32_t sources = 0;
  std::string_view path;
  std::string_view item;
  std::string_view value;
};

// Whether v is a whole, sound value record: its size as it says, its
// checksum right, its parts within it. Nothing past its head is read
// before its size is known to be the record's.
bool ReadRecord(const Env& env, const State& state, const MDB_val& v, Record& r) {
  if (v.mv_size < kValueHead + kChecksumSize) return false;
  const char* at = static_cast<const char*>(v.mv_data);
  // On a page of the state: within its pages, and a page run its own.
  const bool own = OnOwnPage(env, state, at);
  if (!own && !WithinState(env, state, at, kValueHead)) return false;
  if (Load<std::uint32_t>(at) != kValueMagic || Load<std::uint64_t>(at + 8) != v.mv_size)
    return false;
  if (!own && (!WithinState(env, state, at, v.mv_size) || !OverflowHeadSound(env, at, v.mv_size)))
    return false;
  if (Load<std::uint64_t>(at + v.mv_size - kChecksumSize) != Hash(at, v.mv_size - kChecksumSize))
    return false;
  r.at = at;
  r.size = v.mv_size;
  r.head = Load<std::uint32_t>(at + 4);
  r.device = Load<std::uint64_t>(at + 16);
  r.inode = Load<std::uint64_t>(at + 24);
  r.format = Load<std::uint32_t>(at + 32);
  r.sources = Load<std::uint32_t>(at + 36);
  const std::uint32_t pathLength = Load<std::uint32_t>(at + 40);
  const std::uint32_t itemLength = Load<std::uint32_t>(at + 44);
  const std::uint64_t parts =
      kValueHead + std::uint64_t{r.sources} * kSourceSize + pathLength + itemLength;
  if (parts > r.head || r.head % 8 != 0 || r.head > v.mv_size - kChecksumSize) return false;
  const char* after = at + kValueHead + std::size_t{r.sources} * kSourceSize;
  r.path = std::string_view(after, pathLength);
  r.item = std::string_view(after + pathLength, itemLength);
  r.value = std::string_view(at + r.head, v.mv_size - kChecksumSize - r.head);
  return true;
}

// Whether the record was derived from files with exactly these stamps.
bool SourcesMatch(const Record& r, DerivedSources sources) {
  if (r.sources != sources.size()) return false;
  char bytes[kSourceSize];
  const char* at = r.at + kValueHead;
  for (const FileStamp& s : sources) {
    PutSource(bytes, s);
    if (std::memcmp(bytes, at, kSourceSize) != 0) return false;
    at += kSourceSize;
  }
  return true;
}

// The one rule of what may be kept and trusted: every file present has a
// settled stamp now.
bool SourcesSettled(DerivedSources sources) {
  const std::int64_t now = NowRealtimeNs();
  for (const FileStamp& s : sources) {
    if (!(s == FileStamp()) && !StampIsSettled(s, now)) return false;
  }
  return true;
}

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

// ---- The thread's state: what it reads, what it will write ----

// Whether the thread is inside a call (a StampScope).
bool InScope() { return CurrentScopeId() != 0; }

// A read transaction and the state it reads: values used in place hold it.
struct Snapshot {
  std::shared_ptr<Env> env;
  MDB_txn* txn = nullptr;
  State state;
  unsigned generation = 0;
  // Ends the transaction now, while values got from it may still be held
  // (by a job that no longer reads them).
  void Retire() {
    if (txn && generation == forkGeneration.load()) End(txn, false);
    txn = nullptr;
  }
  ~Snapshot() { Retire(); }
};

// A value put and not yet written.
struct Pending {
  KeyBytes key{};
  std::string head;    // the record's head (MakeHead)
  DerivedBytes value;  // its bytes, held until they are written
  // The whole record's size, checksum included.
  std::size_t Size() const { return head.size() + value.bytes.size() + kChecksumSize; }
};

struct ThreadState {
  unsigned generation = 0;
  std::shared_ptr<Snapshot> snapshot;
  std::vector<Pending> values;
  std::vector<KeyBytes> uses;  // values read whose use is due
  // The store gave back its descriptors during the thread's call, its read
  // let go of: the call reads nothing more from it (one state a call).
  bool gaveWay = false;
  // The state of the thread as the current process's: a child of fork
  // drops what its parent's thread had (ending nothing of it).
  ThreadState& Current() {
    const unsigned g = forkGeneration.load();
    if (generation != g) {
      // The parent's transaction is never ended here (its reader slot is
      // the parent's): what holds it is left as it is.
      if (snapshot) new std::shared_ptr<Snapshot>(std::move(snapshot));
      snapshot.reset();
      values.clear();
      uses.clear();
      generation = g;
    }
    return *this;
  }
};

thread_local ThreadState threadState;

// The thread's snapshot of the process's store; a new one when there is
// none, the store changed or it cannot be trusted. Null without a store.
std::shared_ptr<Snapshot> SnapshotOf(ThreadState& ts) {
  if (ts.snapshot && !ts.snapshot->env->damaged.load()) return ts.snapshot;
  ts.snapshot.reset();
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::shared_ptr<Env> env = Acquire(Need::kRead);
    if (!env) return nullptr;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->env = env;
    snapshot->generation = forkGeneration.load();
    if (Begin(*env, MDB_RDONLY, &snapshot->txn) != MDB_SUCCESS) {
      snapshot->txn = nullptr;
      return nullptr;
    }
    if (SameStore(*env, snapshot->txn, false, snapshot->state)) {
      ts.snapshot = std::move(snapshot);
      return ts.snapshot;
    }
    // A lock file not of this store file: opened again. Still not (its
    // count of transactions not the store file's: written back from
    // another time, say), it is damaged.
    snapshot.reset();
    if (attempt > 0) MarkLockDamaged(*env);
    Drop(env);
  }
  return nullptr;
}

// Ends the thread's read state unless values are used in place.
void EndSnapshot(ThreadState& ts) {
  if (!inPlace.load()) ts.snapshot.reset();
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

std::size_t GiveBackStoreMemory() { return static_cast<std::size_t>(LetGoForAKeeper()); }

// ---- Writing ----

// What another format left in the store's main table (an earlier build's
// tables, or records of its own there): counted against the bound, and let
// go of, whole, before any value of this format.
struct Foreign {
  std::string key;
  std::uint64_t bytes = 0;
};

// A table's record in the main table: its pages of branches, leaves and
// overflow at 8, 16 and 24.
constexpr std::size_t kTableRecordSize = 48;

// What other formats left; false when the main table cannot be read.
bool ForeignOf(MDB_txn* txn, const Env& env, std::vector<Foreign>* out) {
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn, kMainTable, &cursor) != MDB_SUCCESS) return false;
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  for (; rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    const std::string_view key(static_cast<const char*>(k.mv_data), k.mv_size);
    if (key == kValuesTable || key == kUsesTable) continue;
    Foreign f;
    f.key.assign(key);
    f.bytes = k.mv_size + v.mv_size;
    if (v.mv_size == kTableRecordSize) {
      const char* at = static_cast<const char*>(v.mv_data);
      const std::uint64_t most = env.mapSize.load() / env.pageSize;
      const std::uint64_t pages = std::min(most, Load<std::uint64_t>(at + 8)) +
                                  std::min(most, Load<std::uint64_t>(at + 16)) +
                                  std::min(most, Load<std::uint64_t>(at + 24));
      f.bytes += pages * env.pageSize;
    }
    out->push_back(std::move(f));
  }
  mdb_cursor_close(cursor);
  return rc == MDB_NOTFOUND;
}

// Lets go of what another format left under key in the main table: a
// table with everything in it, or a record.
int DropForeign(MDB_txn* txn, const std::string& key) {
  MDB_dbi table = 0;
  int rc = key.find('\0') == std::string::npos ? mdb_dbi_open(txn, key.c_str(), 0, &table)
                                               : MDB_NOTFOUND;
  if (rc == MDB_SUCCESS) return mdb_drop(txn, table, 1);
  if (rc != MDB_NOTFOUND && rc != MDB_INCOMPATIBLE) return rc;
  MDB_val k = Val(key.data(), key.size());
  rc = mdb_del(txn, kMainTable, &k, nullptr);
  return rc == MDB_NOTFOUND ? MDB_SUCCESS : rc;
}

// Pages of the two tables in the transaction, and what other formats
// left, in bytes.
std::uint64_t BytesInUse(MDB_txn* txn, const Env& env) {
  MDB_stat values{};
  MDB_stat uses{};
  std::vector<Foreign> foreign;
  if (mdb_stat(txn, env.values, &values) != MDB_SUCCESS ||
      mdb_stat(txn, env.uses, &uses) != MDB_SUCCESS || !ForeignOf(txn, env, &foreign))
    return UINT64_MAX;
  const std::uint64_t pages = static_cast<std::uint64_t>(values.ms_branch_pages) +
                              values.ms_leaf_pages + values.ms_overflow_pages +
                              uses.ms_branch_pages + uses.ms_leaf_pages + uses.ms_overflow_pages;
  std::uint64_t bytes = pages * values.ms_psize;
  for (const Foreign& f : foreign) bytes += f.bytes;
  return bytes;
}

// The same in a read transaction of its own; UINT64_MAX when it cannot be
// read.
std::uint64_t BytesInUse(Env& env) {
  MDB_txn* txn = nullptr;
  if (Begin(env, MDB_RDONLY, &txn) != MDB_SUCCESS) return UINT64_MAX;
  const std::uint64_t bytes = BytesInUse(txn, env);
  End(txn, false);
  return bytes;
}

// kLockDamaged: the lock file is damaged or not of this store file's state
// (the environment is let go of).
enum class Wrote { kOk, kFull, kDamaged, kLockDamaged, kFailed };

// The values' budget: three quarters of the bound. The rest is room for
// the pages a transaction copies and the pages readers still see.
std::uint64_t Budget(const Env& env) { return env.bound / 4 * 3; }

// A sound record under key in the table (true when there is none):
// nothing is replaced or let go whose record fails its check, since the
// store would free or move pages by what it says.
bool RecordUnderKeySound(Env& env, const State& state, MDB_txn* txn, MDB_dbi table,
                         const KeyBytes& key, bool* present = nullptr) {
  MDB_val k = Val(key.data(), kKeySize);
  MDB_val v;
  const int rc = mdb_get(txn, table, &k, &v);
  if (present) *present = rc == MDB_SUCCESS;
  if (rc == MDB_NOTFOUND) return true;
  if (rc != MDB_SUCCESS) return false;
  if (table == env.uses) {
    std::int64_t used = 0;
    return ReadUse(v, &used);
  }
  Record r;
  return ReadRecord(env, state, v, r);
}

// Begins a write transaction of the store file the process has open, and
// the state it builds on. The writer's transaction is the next one after
// the store file's last exactly, or the lock file's count of transactions
// is not the store file's (written back from another time, say): it is
// damaged.
Wrote BeginWrite(Env& env, MDB_txn** txn, State& state) {
  const int rc = Begin(env, 0, txn);
  if (rc != MDB_SUCCESS) {
    if (env.lockDamaged.load()) return Wrote::kLockDamaged;
    return rc == MDB_MAP_FULL ? Wrote::kFull : Wrote::kFailed;
  }
  state.writer = true;
  if (SameStore(env, *txn, true, state)) return Wrote::kOk;
  End(*txn, false);
  MarkLockDamaged(env);
  return Wrote::kLockDamaged;
}

// What letting go may take: a value (with its use record), or what
// another format left in the main table.
struct Candidate {
  KeyBytes key{};
  std::string foreign;  // the key in the main table, for another format's
  std::int64_t used = 0;
  std::uint64_t bytes = 0;
  // 0: another format's; 1: a value of another build; 2: of another data
  // folder; 3: of the folder being written.
  int tier = 0;
  std::int64_t groupUsed = 0;  // the latest use in its group
  // What goes whole with it: another format's table, a build's values, a
  // folder's values of this build; the folder being written's go one by
  // one.
  std::string Group() const {
    if (tier == 0) return foreign;
    return std::string(key.data(), tier == 1 ? 8 : tier == 2 ? 16 : kKeySize);
  }
};

// What letting go may take in the write transaction, for key's folder;
// false when a record fails its check or the store answers an error.
bool CandidatesOf(Env& env, const State& state, MDB_txn* txn, const KeyBytes& key,
                  std::vector<Candidate>* all) {
  std::vector<Foreign> foreign;
  if (!ForeignOf(txn, env, &foreign)) return false;
  for (Foreign& f : foreign) {
    Candidate c;
    c.foreign = std::move(f.key);
    c.bytes = f.bytes;
    all->push_back(std::move(c));
  }
  MDB_cursor* cursor = nullptr;
  if (mdb_cursor_open(txn, env.uses, &cursor) != MDB_SUCCESS) return false;
  bool sound = true;
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
  for (; rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
    Candidate c;
    if (IsLockRecordKey(k)) continue;  // the store's own record
    if (k.mv_size != kKeySize || !ReadUse(v, &c.used)) {
      sound = false;
      break;
    }
    std::memcpy(c.key.data(), k.mv_data, kKeySize);
    MDB_val value;
    MDB_val vk = Val(c.key.data(), kKeySize);
    Record r;
    // (A use whose value is gone goes too.)
    const int got = mdb_get(txn, env.values, &vk, &value);
    if ((got != MDB_SUCCESS && got != MDB_NOTFOUND) ||
        (got == MDB_SUCCESS && !ReadRecord(env, state, value, r))) {
      sound = false;
      break;
    }
    c.bytes = (got == MDB_SUCCESS ? value.mv_size : 0) + kKeySize + kUseSize + 32;
    const bool sameBuild = std::memcmp(c.key.data() + kBuildAt, key.data() + kBuildAt, 8) == 0;
    const bool sameFolder = std::memcmp(c.key.data() + kFolderAt, key.data() + kFolderAt, 8) == 0;
    c.tier = !sameBuild ? 1 : !sameFolder ? 2 : 3;
    all->push_back(c);
  }
  mdb_cursor_close(cursor);
  return sound && rc == MDB_NOTFOUND;
}

// The candidates that go to free wanted bytes: other formats' first, then
// other builds' and other folders' groups (the group used least recently
// first), then the folder's own values, the least recently used first;
// until the estimate reaches wanted, and then the rest of the group of the
// last one taken (groups go whole).
std::vector<Candidate> Chosen(std::vector<Candidate>& all, std::uint64_t wanted) {
  std::map<std::string, std::int64_t> latest;
  for (const Candidate& c : all) {
    std::int64_t& l = latest[c.Group()];
    l = std::max(l, c.used);
  }
  for (Candidate& c : all) c.groupUsed = c.tier == 3 ? c.used : latest[c.Group()];
  std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.tier, a.groupUsed, a.used, a.foreign, a.key) <
           std::tie(b.tier, b.groupUsed, b.used, b.foreign, b.key);
  });
  std::vector<Candidate> gone;
  std::uint64_t freed = 0;
  std::string lastGroup;
  for (const Candidate& c : all) {
    if (freed >= wanted && (c.tier == 3 || c.Group() != lastGroup)) break;
    gone.push_back(c);
    freed += c.bytes;
    lastGroup = c.Group();
  }
  return gone;
}

// Deletes what goes: other formats' leavings, then the values and their
// uses in key order. LMDB's answer.
int Delete(MDB_txn* txn, const Env& env, std::vector<Candidate>& gone) {
  std::sort(gone.begin(), gone.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.foreign, a.key) < std::tie(b.foreign, b.key);
  });
  for (const Candidate& g : gone) {
    if (g.tier == 0) {
      if (const int rc = DropForeign(txn, g.foreign); rc != MDB_SUCCESS) return rc;
      continue;
    }
    MDB_val gk = Val(g.key.data(), kKeySize);
    int rc = mdb_del(txn, env.values, &gk, nullptr);
    if (rc == MDB_SUCCESS || rc == MDB_NOTFOUND) rc = mdb_del(txn, env.uses, &gk, nullptr);
    if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) return rc;
  }
  return MDB_SUCCESS;
}

// Ends a write transaction whose changes answered rc: committed when they
// all succeeded, else aborted; what the write came to.
Wrote CommitIf(MDB_txn* txn, int rc) {
  if (rc != MDB_SUCCESS) {
    End(txn, false);
    return rc == MDB_MAP_FULL || rc == MDB_TXN_FULL ? Wrote::kFull : Wrote::kDamaged;
  }
  End(txn, true, &rc);
  if (rc == MDB_SUCCESS) return Wrote::kOk;
  return rc == MDB_MAP_FULL ? Wrote::kFull : Wrote::kFailed;
}

// Deletes part (see Delete) in the write transaction and commits it.
Wrote DeleteAndCommit(MDB_txn* txn, const Env& env, std::vector<Candidate> part) {
  return CommitIf(txn, Delete(txn, env, part));
}

// Lets go of part of what a round chose, in a transaction of its own that
// checks their records first (see RecordUnderKeySound).
Wrote LetGoOf(Env& env, std::vector<Candidate> part) {
  MDB_txn* txn = nullptr;
  State state;
  if (const Wrote begun = BeginWrite(env, &txn, state); begun != Wrote::kOk) return begun;
  for (const Candidate& c : part) {
    if (c.tier != 0 && (!RecordUnderKeySound(env, state, txn, env.values, c.key) ||
                        !RecordUnderKeySound(env, state, txn, env.uses, c.key))) {
      End(txn, false);
      return Wrote::kDamaged;
    }
  }
  return DeleteAndCommit(txn, env, std::move(part));
}

// Commits a transaction of its own that writes the store's record of its
// lock file again as it stands: LMDB hands out the pages a transaction
// freed only once a later one has been committed, so the pages the last
// letting go freed come back for the transaction after this one. kFull
// when the store has no page left even for that.
Wrote BringBackFreedPages(Env& env) {
  MDB_txn* txn = nullptr;
  State state;
  if (const Wrote begun = BeginWrite(env, &txn, state); begun != Wrote::kOk) return begun;
  MDB_val k = Val(kLockRecordKey.data(), kKeySize);
  MDB_val v;
  int rc = mdb_get(txn, env.uses, &k, &v);
  if (rc != MDB_SUCCESS || !LockRecordSound(v)) {
    End(txn, false);
    return Wrote::kDamaged;
  }
  char record[kLockRecordSize];
  std::memcpy(record, v.mv_data, v.mv_size);
  MDB_val same = Val(record, v.mv_size);
  return CommitIf(txn, mdb_put(txn, env.uses, &k, &same, 0));
}

// Lets go of values, in transactions of their own, until the tables take
// at most target bytes (see Chosen); each transaction deletes what it lets
// go of in key order. Deleting records scattered over many pages copies
// every page it touches, and the pages it frees come back only after its
// commit: inParts, what one transaction has no room for is let go of in
// parts, in the order chosen, each half the size of the last that had no
// room, each committed before the next begins (otherwise kFull). committed
// is set when a transaction was committed.
Wrote LetGo(Env& env, const KeyBytes& key, std::uint64_t target, bool inParts,
            bool* committed = nullptr) {
  std::size_t most = SIZE_MAX;  // candidates one transaction lets go of
  for (int round = 0; round < 8; ++round) {
    MDB_txn* txn = nullptr;
    State state;
    if (const Wrote begun = BeginWrite(env, &txn, state); begun != Wrote::kOk) return begun;
    const std::uint64_t inUse = BytesInUse(txn, env);
    if (inUse == UINT64_MAX) {
      End(txn, false);
      return Wrote::kDamaged;
    }
    if (inUse <= target) {
      End(txn, false);
      return Wrote::kOk;
    }
    std::vector<Candidate> all;
    if (!CandidatesOf(env, state, txn, key, &all)) {
      End(txn, false);
      return Wrote::kDamaged;
    }
    const std::vector<Candidate> gone = Chosen(all, inUse - target);
    if (gone.empty()) {
      End(txn, false);
      return Wrote::kOk;  // nothing left to let go of
    }
    std::size_t done = 0;
    if (gone.size() <= most) {
      const Wrote w = DeleteAndCommit(txn, env, gone);
      if (w == Wrote::kOk) {
        done = gone.size();
        if (committed) *committed = true;
      } else if (w == Wrote::kFull && inParts) {
        most = gone.size() / 2;
      } else {
        return w;
      }
    } else {
      End(txn, false);
    }
    // In parts, the first chosen first.
    while (done < gone.size()) {
      if (most == 0) return Wrote::kFull;
      const std::size_t n = std::min(most, gone.size() - done);
      const Wrote w =
          LetGoOf(env, std::vector<Candidate>(gone.begin() + done, gone.begin() + done + n));
      if (w == Wrote::kOk) {
        done += n;
        if (committed) *committed = true;
      } else if (w == Wrote::kFull) {
        most = n / 2;
      } else {
        return w;
      }
    }
    if (gone.size() == all.size()) return Wrote::kOk;
  }
  return Wrote::kOk;
}

// Writes the values and notes the uses in one transaction.
Wrote PutAll(Env& env, const std::vector<Pending>& values, const std::vector<KeyBytes>& uses) {
  MDB_txn* txn = nullptr;
  State state;
  if (const Wrote begun = BeginWrite(env, &txn, state); begun != Wrote::kOk) return begun;
  if (auto* hook = writingHook.load()) hook();
  int rc = MDB_SUCCESS;
  const std::int64_t now = NowSeconds();
  char use[kUseSize];
  WriteUse(use, now);
  Wrote result = Wrote::kOk;
  for (const Pending& p : values) {
    if (!RecordUnderKeySound(env, state, txn, env.values, p.key) ||
        !RecordUnderKeySound(env, state, txn, env.uses, p.key)) {
      result = Wrote::kDamaged;
      break;
    }
    MDB_val k = Val(p.key.data(), kKeySize);
    MDB_val v = Val(nullptr, p.Size());
    rc = mdb_put(txn, env.values, &k, &v, MDB_RESERVE);
    if (rc == MDB_SUCCESS) {
      // The record made where it is kept: head, value, and the checksum of
      // the two.
      char* out = static_cast<char*>(v.mv_data);
      std::memcpy(out, p.head.data(), p.head.size());
      if (!p.value.bytes.empty())
        std::memcpy(out + p.head.size(), p.value.bytes.data(), p.value.bytes.size());
      const std::size_t summed = p.Size() - kChecksumSize;
      Store(out + summed, Hash(out, summed));
      MDB_val u = Val(use, kUseSize);
      rc = mdb_put(txn, env.uses, &k, &u, 0);
    }
    if (rc != MDB_SUCCESS) break;
  }
  if (result == Wrote::kOk && rc == MDB_SUCCESS) {
    for (const KeyBytes& key : uses) {
      bool present = false;
      if (!RecordUnderKeySound(env, state, txn, env.values, key, &present) ||
          !RecordUnderKeySound(env, state, txn, env.uses, key)) {
        result = Wrote::kDamaged;
        break;
      }
      if (!present) continue;  // let go of meanwhile
      MDB_val k = Val(key.data(), kKeySize);
      MDB_val u = Val(use, kUseSize);
      rc = mdb_put(txn, env.uses, &k, &u, 0);
      if (rc != MDB_SUCCESS) break;
    }
  }
  if (result != Wrote::kOk || rc != MDB_SUCCESS) {
    End(txn, false);
    if (result != Wrote::kOk) return result;
    return rc == MDB_MAP_FULL || rc == MDB_TXN_FULL ? Wrote::kFull : Wrote::kDamaged;
  }
  End(txn, true, &rc);
  if (rc == MDB_SUCCESS) return Wrote::kOk;
  return rc == MDB_MAP_FULL ? Wrote::kFull : Wrote::kFailed;
}

// Holds the store file's own lock while the process writes: writers of
// every process exclude each other by it whatever lock file they found (a
// lock file removed under running processes leaves two groups of them).
class FileLock {
 public:
  // (Not held when another process holds it past kLockWaitNs: one stopped
  // inside its write.)
  explicit FileLock(Env& env) : lock_(FileOf(env), LOCK_EX, kLockWaitNs, false) {
    fileLockHeld = lock_.Held();
  }
  ~FileLock() {
    if (lock_.Held()) fileLockHeld = false;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return lock_.Held(); }

 private:
  static int FileOf(Env& env) {
    int fd = -1;
    return mdb_env_get_fd(env.env, &fd) == MDB_SUCCESS ? fd : -1;
  }
  HeldFlock lock_;
};

// A reader slot held while the thread writes, so that a process that dies
// inside a write leaves a sign as one that dies inside a read does. Its
// transaction is ended at once: it keeps no pages from being used again.
class ReaderSlot {
 public:
  explicit ReaderSlot(Env& env) {
    if (Begin(env, MDB_RDONLY, &txn_) != MDB_SUCCESS)
      txn_ = nullptr;
    else
      mdb_txn_reset(txn_);
  }
  ~ReaderSlot() {
    if (txn_) mdb_txn_abort(txn_);
  }
  ReaderSlot(const ReaderSlot&) = delete;
  ReaderSlot& operator=(const ReaderSlot&) = delete;
  bool Held() const { return txn_ != nullptr; }

 private:
  MDB_txn* txn_ = nullptr;
};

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

// Writes the values and uses into env while the thread holds a reader
// slot and the store file's own lock: room is made first, then one
// transaction (see Write). kFailed when the write is given up.
Wrote WriteHeld(Env& env, const std::vector<Pending>& values, const std::vector<KeyBytes>& uses,
                std::uint64_t need) {
  // LMDB's writer lock taken while this process holds the store file's
  // lock, which every writer takes first, was left by a thread that no
  // longer exists (a lock file as a crash in a write left it), or is
  // damaged: it would be waited for in vain. The lock file is damaged.
  if (detail::WriterLockTaken(env.lockFd)) {
    MarkLockDamaged(env);
    return Wrote::kLockDamaged;
  }
  const std::uint64_t budget = Budget(env);
  // The bytes the tables take now (UINT64_MAX when that cannot be read).
  auto inUse = [&] { return BytesInUse(env); };
  bool freed = false;  // pages let go of that have not come back yet
  Wrote w = Wrote::kOk;
  // Room at once for this write and an eighth more, so that not every new
  // value lets go of others.
  if (!values.empty()) {
    const std::uint64_t bytes = inUse();
    if (bytes == UINT64_MAX)
      w = Wrote::kDamaged;
    else if (bytes + need > budget)
      // (Where one transaction has no room for that, the rounds below let
      // go of less at a time: parts of it would take every page left for
      // copies and leave no run free.)
      w = LetGo(env, values.front().key, budget - std::min(budget, need + budget / 8), false,
                &freed);
  }
  if (w == Wrote::kOk) w = PutAll(env, values, uses);
  if (w != Wrote::kFull) return w;
  if (values.empty()) return Wrote::kFailed;
  // No room although the values are held to the budget. The pages a
  // transaction frees come back only once a later one has been committed
  // and no reader sees them any more, and a value of many pages needs them
  // in one run: the pages just let go of, or those dead readers held. A
  // transaction of its own that changes nothing (BringBackFreedPages)
  // brings back what was let go of, and the write is tried again; then
  // after each round of letting go, while there is more to let go of:
  // small values let go of free a run only once their pages are empty.
  switch (ClearDeadReaders(env)) {
    case Readers::kClear:
      break;
    case Readers::kStoreUnsound:
      return Wrote::kDamaged;
    case Readers::kUnchecked:
      return Wrote::kFailed;
    case Readers::kLockDamaged:
      return Wrote::kLockDamaged;
  }
  // Tries the write again, the pages let go of brought back first.
  const auto again = [&] {
    if (freed) {
      freed = false;
      const Wrote back = BringBackFreedPages(env);
      if (back != Wrote::kOk && back != Wrote::kFull) return back;
    }
    return PutAll(env, values, uses);
  };
  if (freed) w = again();
  for (int round = 0; round < 8 && w == Wrote::kFull; ++round) {
    const std::uint64_t bytes = inUse();
    if (bytes == UINT64_MAX) return Wrote::kDamaged;
    bool committed = false;
    const Wrote let =
        LetGo(env, values.front().key, bytes - std::min(bytes, need), true, &committed);
    if (let != Wrote::kOk && let != Wrote::kFull) return let;
    freed = freed || committed;
    w = again();
    if (!committed) break;  // nothing more let go of
  }
  // A store that holds little and still cannot take the values cannot make
  // room at all: a new store takes its place. Otherwise this write is given
  // up.
  if (w == Wrote::kFull) {
    const std::uint64_t bytes = inUse();
    if (bytes != UINT64_MAX && bytes > budget / 4) return Wrote::kFailed;
    env.full.store(true);
  }
  return w;
}

// Writes the values and uses: room is made first, then one transaction.
// A store found damaged, past its bound or unable to make room is
// replaced by a new one (only for values: uses alone are not worth a new
// store); one whose lock file is damaged is let go of, and opened again
// once its lock file has been started afresh. False when not everything
// was written.
bool Write(std::vector<Pending> values, std::vector<KeyBytes> uses) {
  if (values.empty() && uses.empty()) return true;
  const StoreLock writer(WriteMutex());
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::shared_ptr<Env> env = Acquire(values.empty() ? Need::kWrite : Need::kCreate);
    if (!env) return false;
    // A value larger than half the bound is not kept.
    bool all = true;
    std::uint64_t need = 0;
    for (auto it = values.begin(); it != values.end();) {
      if (it->Size() > env->bound / 2) {
        it = values.erase(it);
        all = false;
      } else {
        need += it->Size() + kKeySize + kUseSize + 64;
        ++it;
      }
    }
    if (values.empty() && uses.empty()) return all;
    Wrote w = Wrote::kLockDamaged;
    {
      const ReaderSlot slot(*env);
      if (slot.Held()) {
        const FileLock lock(*env);
        if (!lock.Held()) return false;
        w = WriteHeld(*env, values, uses, need);
      } else if (!env->lockDamaged.load()) {
        return false;
      }
    }
    switch (w) {
      case Wrote::kOk:
        return all;
      case Wrote::kFailed:
        return false;
      case Wrote::kLockDamaged:
        Drop(env);
        break;
      case Wrote::kDamaged:
        MarkDamaged(*env);
        if (values.empty()) return false;
        break;
      case Wrote::kFull:
        break;  // replaced by the next Acquire
    }
  }
  return false;
}

// The head of a value's record (its size the value's offset in it).
std::string MakeHead(const DerivedKey& key, DerivedSources sources, std::size_t valueSize) {
  const std::string_view path = key.folder.path;
  const std::size_t head = HeadSize(sources.size(), path.size(), key.item.size());
  std::string r(head, '\0');
  char* at = r.data();
  Store(at, kValueMagic);
  Store(at + 4, static_cast<std::uint32_t>(head));
  Store(at + 8, static_cast<std::uint64_t>(head + valueSize + kChecksumSize));
  Store(at + 16, key.folder.device);
  Store(at + 24, key.folder.inode);
  Store(at + 32, key.format);
  Store(at + 36, static_cast<std::uint32_t>(sources.size()));
  Store(at + 40, static_cast<std::uint32_t>(path.size()));
  Store(at + 44, static_cast<std::uint32_t>(key.item.size()));
  char* p = at + kValueHead;
  for (const FileStamp& s : sources) {
    PutSource(p, s);
    p += kSourceSize;
  }
  if (!path.empty()) std::memcpy(p, path.data(), path.size());
  p += path.size();
  if (!key.item.empty()) std::memcpy(p, key.item.data(), key.item.size());
  return r;
}

// A copy of bytes, 8-byte aligned.
DerivedBytes CopyOf(std::string_view bytes) {
  const std::size_t words = (bytes.size() + 7) / 8;
  std::shared_ptr<std::uint64_t[]> block(new std::uint64_t[words == 0 ? 1 : words]);
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  return {std::string_view(reinterpret_cast<const char*>(block.get()), bytes.size()),
          std::shared_ptr<const void>(block, block.get())};
}

}  // namespace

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

DerivedFolder DerivedFolderAt(const std::string& native) {
  FileStamp stamp;
  if (!WatchedStampOfNative(native, stamp)) return {};
  return DerivedFolderOf(stamp, native);
}

bool GetDerived(const DerivedKey& key, DerivedSources sources, DerivedBytes& value) {
  value = {};
  if (!KindOk(key.kind) || !key.folder.Known() || Build() == 0 || !SourcesSettled(sources))
    return false;
  ThreadState& ts = threadState.Current();
  if (ts.gaveWay && InScope()) return false;
  ts.gaveWay = false;
  const std::shared_ptr<Snapshot> snapshot = SnapshotOf(ts);
  if (!snapshot) return false;
  Env& env = *snapshot->env;
  const KeyBytes bytes = KeyOf(key, Build());
  MDB_val k = Val(bytes.data(), kKeySize);
  MDB_val v;
  bool found = false;
  Record r;
  std::int64_t last = 0;
  int rc = mdb_get(snapshot->txn, env.values, &k, &v);
  if (rc == MDB_SUCCESS) {
    MDB_val u;
    // The value and its use record, each whole and sound.
    if (!ReadRecord(env, snapshot->state, v, r) ||
        mdb_get(snapshot->txn, env.uses, &k, &u) != MDB_SUCCESS || !ReadUse(u, &last)) {
      MarkDamaged(env);
    } else {
      found = r.device == key.folder.device && r.inode == key.folder.inode &&
              r.format == key.format && r.item == key.item && SourcesMatch(r, sources);
    }
  } else if (rc != MDB_NOTFOUND) {
    MarkDamaged(env);
  }
  if (found) {
    if (NowSeconds() - last >= kUseInterval &&
        std::find(ts.uses.begin(), ts.uses.end(), bytes) == ts.uses.end())
      ts.uses.push_back(bytes);
    const bool aligned = reinterpret_cast<std::uintptr_t>(r.value.data()) % 8 == 0;
    if (inPlace.load() && aligned)
      value = {r.value, snapshot};
    else
      value = CopyOf(r.value);
  }
  if (!InScope() && !inPlace.load()) {
    EndSnapshot(ts);
    if (!ts.uses.empty()) Write({}, std::exchange(ts.uses, {}));
  }
  return found;
}

bool PutDerived(const DerivedKey& key, DerivedSources sources, std::string_view value) {
  return PutDerived(key, sources, std::string(value));
}

namespace {

// Puts the held value under key for sources.
bool PutHeld(const DerivedKey& key, DerivedSources sources, DerivedBytes value) {
  const std::size_t valueSize = value.bytes.size();
  if (!KindOk(key.kind) || !key.folder.Known() || Build() == 0 || !SourcesSettled(sources) ||
      key.folder.path.size() > UINT32_MAX || key.item.size() > UINT32_MAX ||
      sources.size() > UINT32_MAX)
    return false;
  const std::uint64_t size =
      HeadSize(sources.size(), key.folder.path.size(), key.item.size()) + valueSize;
  // (The bound itself is the open store's: larger values are left out when
  // the values are written.)
  if (size > kMaxBoundMiB * kMiB / 2 || CacheFolder().empty()) return false;
  Pending p;
  p.key = KeyOf(key, Build());
  p.head = MakeHead(key, sources, valueSize);
  p.value = std::move(value);
  ThreadState& ts = threadState.Current();
  // A later put of the same key within the call replaces the earlier one.
  ts.values.erase(std::remove_if(ts.values.begin(), ts.values.end(),
                                 [&](const Pending& q) { return q.key == p.key; }),
                  ts.values.end());
  ts.values.push_back(std::move(p));
  if (InScope() || inPlace.load()) return true;
  EndSnapshot(ts);
  return Write(std::exchange(ts.values, {}), std::exchange(ts.uses, {}));
}

}  // namespace

bool PutDerived(const DerivedKey& key, DerivedSources sources, std::string&& value) {
  auto owned = std::make_shared<const std::string>(std::move(value));
  return PutHeld(key, sources, {*owned, owned});
}

bool PutDerived(const DerivedKey& key, DerivedSources sources, DerivedBytes value) {
  if (!value.hold) return PutDerived(key, sources, value.bytes);
  return PutHeld(key, sources, std::move(value));
}

void WriteDerivedValues() {
  ThreadState& ts = threadState.Current();
  // A job that used values in place is done with them: its read
  // transaction ends first, so that the pages it saw may be reused.
  if (ts.snapshot && inPlace.load()) ts.snapshot->Retire();
  ts.snapshot.reset();
  if (ts.values.empty() && ts.uses.empty()) return;
  Write(std::exchange(ts.values, {}), std::exchange(ts.uses, {}));
}

void UseDerivedValuesInPlace() { inPlace.store(true); }

namespace {

// The build as first told (kBuildNotTold until then): told by whichever
// thread first asks, again in a child of fork that asks before it is
// published; the first told is kept, so that every caller has the same.
constexpr std::uint64_t kBuildNotTold = ~std::uint64_t{0};
std::atomic<std::uint64_t> build{kBuildNotTold};

std::uint64_t TellBuild() {
  FileStamp s;
  if (!StampOfModule(reinterpret_cast<const void*>(&DerivedBuild), s)) return 0;
  const std::uint64_t parts[5] = {s.size, static_cast<std::uint64_t>(s.modifiedNs),
                                  static_cast<std::uint64_t>(s.changedNs), s.device, s.inode};
  const std::uint64_t h = Hash(parts, sizeof parts);
  return h == 0 || h == kBuildNotTold ? 1 : h;
}

}  // namespace

std::uint64_t DerivedBuild() {
  std::uint64_t known = build.load(std::memory_order_acquire);
  if (known != kBuildNotTold) return known;
  const std::uint64_t told = TellBuild();
  return build.compare_exchange_strong(known, told, std::memory_order_acq_rel) ? told : known;
}

bool NamesDerivedStoreFile(const char* path) {
  if (!path || !*path) return false;
  const std::string folder = CacheFolder();
  std::string plain;
  if (folder.empty() || !path::ToNative(path, plain)) return false;
  // A regular file of one name found as the name is spelled (most result
  // names, left by an earlier job) is one of the store's files only under
  // one of their names (in any case: the file layer finds a file under
  // another case).
  const std::string element = plain.substr(plain.rfind('/') + 1);
  const std::string lockName = std::string(kStoreName) + kLockSuffix;
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
  };
  struct stat found;
  detail::CountSystemCalls();
  if (!same(element, kStoreName) && !same(element, lockName) && lstat(plain.c_str(), &found) == 0 &&
      S_ISREG(found.st_mode) && found.st_nlink == 1)
    return false;
  struct stat cache;
  detail::CountSystemCalls();
  if (stat(folder.c_str(), &cache) != 0) return false;
  // The name as the file layer would open or create it: its folder
  // resolved, its last element the file found in another case when only
  // such a file exists.
  std::string native;
  if (!path::Resolve(path, true, native) || native.empty()) return false;
  const std::string store = folder + "/" + kStoreName;
  const std::string lock = store + kLockSuffix;
  // The file it reaches, through any links: either of the store's (under
  // any name, a hard link's too).
  struct stat target, file;
  detail::CountSystemCalls();
  if (stat(native.c_str(), &target) == 0) {
    for (const std::string& name : {store, lock}) {
      detail::CountSystemCalls();
      if (stat(name.c_str(), &file) == 0 && file.st_dev == target.st_dev &&
          file.st_ino == target.st_ino)
        return true;
    }
  }
  // The name a file written there would be made under: the end of its
  // chain of links, by its folder and name (the store's files need not
  // exist yet).
  std::string end = native;
  for (int links = 0; links < 40; ++links) {
    struct stat st;
    detail::CountSystemCalls();
    if (lstat(end.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char to[4096];
    detail::CountSystemCalls();
    const ssize_t n = readlink(end.c_str(), to, sizeof to);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof to) return false;
    const std::string next(to, static_cast<std::size_t>(n));
    end = next[0] == '/' ? next : end.substr(0, end.rfind('/') + 1) + next;
  }
  const std::string name = end.substr(end.rfind('/') + 1);
  if (name != kStoreName && name != lockName) return false;
  const std::string holder = end.substr(0, std::max<std::size_t>(end.rfind('/'), 1));
  struct stat in;
  detail::CountSystemCalls();
  return stat(holder.c_str(), &in) == 0 && in.st_dev == cache.st_dev && in.st_ino == cache.st_ino;
}

namespace detail {

void DerivedStoreCallEnded() {
  ThreadState& ts = threadState.Current();
  ts.gaveWay = false;
  if (inPlace.load()) return;  // written once, when the job is done
  EndSnapshot(ts);
  if (!ts.values.empty() || !ts.uses.empty())
    Write(std::exchange(ts.values, {}), std::exchange(ts.uses, {}));
}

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

void SetDerivedStoreReadersLockWait(std::int64_t ms) {
  testReadersLockWaitNs.store(ms * 1'000'000);
}

bool StoreAllowedOnFileSystem(std::int64_t type) { return !RemoteFileSystem(type); }

std::uint64_t DerivedStoreBytesInUse() {
  std::shared_ptr<Env> env = Acquire(Need::kRead);
  if (!env) return 0;
  const std::uint64_t bytes = BytesInUse(*env);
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
      if (k.mv_size != kKeySize || !ReadRecord(*env, state, v, r)) continue;
      const char* key = static_cast<const char*>(k.mv_data);
      DerivedEntry e;
      e.kind.assign(key + kKindAt, strnlen(key + kKindAt, kKindSize));
      e.build = Load<std::uint64_t>(key + kBuildAt);
      e.format = r.format;
      e.folder.assign(r.path);
      e.device = r.device;
      e.inode = r.inode;
      e.item.assign(r.item);
      e.size = r.value.size();
      MDB_val used;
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
  const StoreLock lock(holder.mutex);
  holder.current.reset();
  holder.absentFolder.clear();
}

}  // namespace detail

namespace {

// The running program's file, by the name the system gave for it when the
// process first asked (as a shared library is stamped by the name it was
// loaded from), and by the system's link itself when that name is gone.
bool StampOfProgram(FileStamp& stamp) {
  const std::string* program = detail::ProgramNativePath();
  if (program && StampOfNative(*program, stamp)) return true;
  return StampOfNative("/proc/self/exe", stamp);
}

}  // namespace

bool StampOfModule(const void* address, FileStamp& stamp) {
  Dl_info info{};
  // A statically linked program has no module table: the address is then
  // the program's own. The program itself may also be named as it was
  // started (relative, or by the bare name found on the search path).
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] != '/')
    return StampOfProgram(stamp);
  return StampOfNative(std::string(info.dli_fname), stamp);
}

}  // namespace plat
