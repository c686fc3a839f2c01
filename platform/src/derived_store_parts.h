#pragma once
// What the files of the store of derived values share (the rest of the
// layer and the tests ask derived_store_detail.h):
//   derived_store_records.cpp    keys, the records of values and uses, the
//                                record of the lock file, a record read
//                                soundly
//   derived_store_env.cpp        the environment, the users of its lock
//                                file, the process's holder, transactions,
//                                the cache folder and its bound, giving way
//                                to the keepers
//   derived_store_open.cpp       opening, making and putting a store in
//                                place; a lock file started afresh
//   derived_store_check.cpp      the check after a death inside the store,
//                                the page walk beside it
//   derived_store_letgo.cpp      letting go of values to make room
//   derived_store.cpp            the thread's state, writing, the interface
//   derived_store_test_hooks.cpp what the tests set and read

#include <lmdb.h>
#include <sys/stat.h>
#include <sys/types.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "held_flock.h"
#include "plat/derived_store.h"
#include "plat/open_files.h"
#include "store_guard.h"

namespace plat::detail {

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
// The largest bound of the store's values that may be set.
constexpr std::uint64_t kMaxBoundMiB = 65536;

// How long a process waits for a lock another process holds on the cache
// folder or on the store file: one stopped (Ctrl-Z, SIGSTOP) or hung while
// it holds it delays the others by this much at most. A writer that cannot
// begin within it leaves its values unwritten; a reader that cannot look
// answers from the data.
constexpr std::int64_t kLockWaitNs = 2'000'000'000;

// ---- Keys and records (derived_store_records.cpp) ----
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

inline std::uint64_t Hash(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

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

inline MDB_val Val(const void* data, std::size_t size) {
  return MDB_val{size, const_cast<void*>(data)};
}

bool KindOk(std::string_view kind);
KeyBytes KeyOf(const DerivedKey& key, std::uint64_t build);

// A value's record: a head, the stamps of its sources, the folder's path
// and the item, the value's bytes (at a multiple of 8 from the record's
// start) and last a checksum (XXH3) of everything before it (see
// derived_store_records.cpp).
constexpr std::size_t kChecksumSize = 8;
// A use record: the last use (seconds), the record's size and a checksum
// of the two.
constexpr std::size_t kUseSize = 16;

std::size_t HeadSize(std::size_t sources, std::size_t path, std::size_t item);
void WriteUse(char* at, std::int64_t used);
// The last use a record holds; false when it is not a sound use record.
bool ReadUse(const MDB_val& v, std::int64_t* used);
// The head of a value's record (its size the value's offset in it).
std::string MakeHead(const DerivedKey& key, DerivedSources sources, std::size_t valueSize);

// The store's record of its lock file (see derived_store_records.cpp),
// under a key of zeros.
constexpr std::size_t kLockRecordSize = 40;
inline constexpr KeyBytes kLockRecordKey{};

// kOtherBoot: the lock file named, from another boot of the system.
enum class LockRecord { kMatches, kMissing, kOther, kOtherBoot };

// Whether a key of the uses table is the store's record of its lock file.
bool IsLockRecordKey(const MDB_val& k);
// Whether v is a whole record of a lock file (its size, magic and checksum).
// (An earlier version's record is whole too.)
bool LockRecordSound(const MDB_val& v);
// Whether the store names the lock file of that device and inode.
LockRecord ReadLockRecord(MDB_txn* txn, MDB_dbi uses, std::uint64_t device, std::uint64_t inode);
bool PutLockRecord(MDB_txn* txn, MDB_dbi uses, std::uint64_t device, std::uint64_t inode);

// ---- The environment (derived_store_env.cpp) ----

// Tests: the build (SetDerivedStoreBuild), the file system type of the
// cache folder (SetCacheFileSystemType), the wait for the lock of the
// reader table (SetDerivedStoreReadersLockWait); 0: the real one.
extern std::atomic<std::uint64_t> testBuild;
extern std::atomic<std::int64_t> testFileSystem;
extern std::atomic<std::int64_t> testReadersLockWaitNs;

// The time of a use (seconds).
std::int64_t NowSeconds();

// Bumped in a child after fork: an environment, transaction or value the
// parent had is not the child's to use, end or write.
extern std::atomic<unsigned> forkGeneration;

// The size of the store's map, and so the most its file may take.
std::uint64_t MapSizeOf(std::uint64_t bound);
// The build this process's values are keyed by (the tests' when set).
std::uint64_t Build();

// A file as the system tells it apart.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

inline FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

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
  int Add(int fd, FileId& file);
  // Closes env and fd (a user added) once no other user of the file is
  // left; until then they stay open, counted among the kept descriptors.
  void Close(const FileId& file, MDB_env* env, int fd);
  // Whether the process has the lock file open.
  bool Open(const FileId& file);

 private:
  static void CloseNow(MDB_env* env, int fd);
  struct Users {
    FileId file;
    int open = 0;
    std::vector<std::pair<MDB_env*, int>> waiting;
  };
  std::mutex mutex_;
  std::vector<Users> files_;
};

// Whether the process found the store it has open damaged (tests).
extern std::atomic<bool> foundDamaged;

void MarkDamaged(Env& env);
void MarkLockDamaged(Env& env);

// Whether an error of LMDB's comes from the lock file's mutexes: one that
// cannot be used (its kind or state damaged), that names this thread, or
// whose last owner died without another making it whole again.
inline bool MutexError(int rc) { return rc == EINVAL || rc == EDEADLK || rc == ENOTRECOVERABLE; }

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
extern thread_local constinit int storeLocksHeld;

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
// one, its locks free, whatever the parent's threads held of the old.
EnvHolder& Holder();
std::mutex& WriteMutex();

// The store's keeper of memory (the map's address space), added once a
// store is open.
std::size_t GiveBackStoreMemory();

// Opens the lock file at lockPath for env (see OpenLockFile), a user of it;
// whether the process had it open already.
bool OpenLockFileOf(Env& env, const std::string& lockPath);

// What OpenKeepingSlots answers for a lock file marked damaged (no answer
// of LMDB's: its own are errno values and -30799 to -30780).
constexpr int kLockMarkedDamaged = -1;

// Opens env's LMDB environment on the store file at path (made when it is
// missing); LMDB's answer.
int OpenEnvironment(Env& env, const std::string& path, bool lockThere);

// The state of the store that a transaction begun now reads or builds on.
struct State {
  std::uint64_t lastTransaction = 0;
  std::uint64_t usedBytes = 0;  // the pages of that state
  // A write transaction: besides the state's pages it is handed the pages
  // it copied or made itself.
  bool writer = false;
};

bool StateOf(const Env& env, State& state);
// Where the store's map begins in this process (see derived_store_env.cpp).
bool FindMap(Env& env);

// Begins a transaction (see derived_store_env.cpp); LMDB's answer.
int Begin(Env& env, unsigned flags, MDB_txn** txn);
void End(MDB_txn* txn, bool commit, int* rc = nullptr);
// Whether a transaction just begun reads the state the store file holds.
bool SameStore(const Env& env, MDB_txn* txn, bool writer, State& state);

// ---- A record read soundly (derived_store_records.cpp) ----

// Whether the bytes at data lie within the pages of the state (past the
// two meta pages).
bool WithinState(const Env& env, const State& state, const void* data, std::size_t size);
// Whether a record large enough to stand on pages of its own stands just
// past their head, which names them as its own.
bool OverflowHeadSound(const Env& env, const void* data, std::size_t size);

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

// Whether v is a whole, sound value record, read where it stands.
bool ReadRecord(const Env& env, const State& state, const MDB_val& v, Record& r);
// Whether the record was derived from files with exactly these stamps.
bool SourcesMatch(const Record& r, DerivedSources sources);
// The one rule of what may be kept and trusted: every file present has a
// settled stamp now.
bool SourcesSettled(DerivedSources sources);

// ---- Opening (derived_store_open.cpp) ----

// Called inside the store while the thread holds both its locks (tests).
extern std::atomic<void (*)()> insideHook;
// Called between the two renames that put a new store in place (tests).
extern std::atomic<void (*)()> placingHook;
// Environments opened on the cache folder's store by this process, and
// those for writing (tests).
extern std::atomic<std::uint64_t> environmentsOpened;
extern std::atomic<std::uint64_t> environmentsOpenedForWriting;

// What a caller does with the store.
enum class Need {
  kRead,    // reads values
  kWrite,   // notes uses: written into the store there is, never a new one
  kCreate,  // keeps values: a store is made when there is none, and put in
            // place of one that is damaged or cannot keep them
};

// The process's store of the cache folder (opened on first need); null
// when there is none, or (but to keep values) when the one open is
// damaged.
std::shared_ptr<Env> Acquire(Need need);
// Lets the process's store go when it is env (a later need opens the
// folder's store again).
void Drop(const std::shared_ptr<Env>& env);

// ---- The check (derived_store_check.cpp) ----

// The last store (file and lock file) this process found unsound after a
// death inside it, and the last it could not check.
extern std::atomic<std::uint64_t> unsoundStore;
extern std::atomic<std::uint64_t> uncheckedStore;
// Checks begun (tests).
extern std::atomic<std::uint64_t> checksBegun;

// Whether the thread holds the store file's own lock (FileLock).
extern thread_local constinit bool fileLockHeld;

// Checks the store file at path in a child process, writers held off
// meanwhile (see derived_store_check.cpp).
Verdict CheckStore(const std::string& path);

// What a look at the lock file's reader table found.
enum class Readers {
  kClear,         // no slot of a process that died inside the store (any cleared)
  kStoreUnsound,  // the store is not sound, or its lock file does not read soundly
  kUnchecked,     // the store could not be checked
  kLockDamaged,   // the lock file's mutexes cannot be used: marked damaged
};

// Clears the reader slots of processes that died while they held them,
// the store checked first (see derived_store_check.cpp).
Readers ClearDeadReaders(Env& env);

// ---- Writing and letting go (derived_store.cpp, derived_store_letgo.cpp) ----

// Whether values are used in place (UseDerivedValuesInPlace).
extern std::atomic<bool> inPlace;

// Called inside a write transaction of values (tests).
extern std::atomic<void (*)()> writingHook;

// Whether the thread is inside a call (a StampScope).
bool InScope();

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

extern thread_local ThreadState threadState;

// kLockDamaged: the lock file is damaged or not of this store file's state
// (the environment is let go of).
enum class Wrote { kOk, kFull, kDamaged, kLockDamaged, kFailed };

// Pages of the two tables, and what other formats left, in bytes, in a
// read transaction of its own; UINT64_MAX when it cannot be read.
std::uint64_t BytesInUse(Env& env);
// A sound record under key in the table (true when there is none).
bool RecordUnderKeySound(Env& env, const State& state, MDB_txn* txn, MDB_dbi table,
                         const KeyBytes& key, bool* present = nullptr);
// Begins a write transaction of the store file the process has open, and
// the state it builds on.
Wrote BeginWrite(Env& env, MDB_txn** txn, State& state);
// Commits a transaction of its own that writes the store's record of its
// lock file again as it stands (see derived_store_letgo.cpp).
Wrote BringBackFreedPages(Env& env);
// Lets go of values until the tables take at most target bytes (see
// derived_store_letgo.cpp).
Wrote LetGo(Env& env, const KeyBytes& key, std::uint64_t target, bool inParts,
            bool* committed = nullptr);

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

}  // namespace plat::detail
