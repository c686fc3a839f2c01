// The store of derived values: the thread's state (what it reads, what it
// will write), writing a call's values in one transaction, and the
// interface (plat/derived_store.h). Its parts: derived_store_parts.h.

#include "plat/derived_store.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "derived_store_detail.h"
#include "derived_store_parts.h"
#include "plat/path.h"
#include "program_path.h"
#include "syscall_count.h"

namespace plat::detail {

// ---- The thread's state: what it reads, what it will write ----

std::atomic<bool> inPlace{false};

// Called inside a write transaction of values (tests).
std::atomic<void (*)()> writingHook{nullptr};

// Whether the thread is inside a call (a StampScope).
bool InScope() { return CurrentScopeId() != 0; }

// The thread's state of the current process (ThreadState::Current).
thread_local ThreadState threadState;

namespace {

// A value is noted as used at most once in this many seconds (by the first
// call that finds its record older). Letting go orders values by their
// last use; an order that may be off by this much among values used within
// the same few minutes lets go of values that were both recently used,
// while a value unused for longer always goes before them. It costs a busy
// value one write in that time, never one per read.
constexpr std::int64_t kUseInterval = 600;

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

// ---- Writing ----

// The values' budget: three quarters of the bound. The rest is room for
// the pages a transaction copies and the pages readers still see.
std::uint64_t Budget(const Env& env) { return env.bound / 4 * 3; }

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

// A copy of bytes, 8-byte aligned.
DerivedBytes CopyOf(std::string_view bytes) {
  const std::size_t words = (bytes.size() + 7) / 8;
  std::shared_ptr<std::uint64_t[]> block(new std::uint64_t[words == 0 ? 1 : words]);
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  return {std::string_view(reinterpret_cast<const char*>(block.get()), bytes.size()),
          std::shared_ptr<const void>(block, block.get())};
}

}  // namespace

void DerivedStoreCallEnded() {
  ThreadState& ts = threadState.Current();
  ts.gaveWay = false;
  if (inPlace.load()) return;  // written once, when the job is done
  EndSnapshot(ts);
  if (!ts.values.empty() || !ts.uses.empty())
    Write(std::exchange(ts.values, {}), std::exchange(ts.uses, {}));
}

}  // namespace plat::detail

namespace plat {

using detail::Build;
using detail::CopyOf;
using detail::EndSnapshot;
using detail::Env;
using detail::Hash;
using detail::HeadSize;
using detail::inPlace;
using detail::InScope;
using detail::KeyBytes;
using detail::KeyOf;
using detail::KindOk;
using detail::kKeySize;
using detail::kLockSuffix;
using detail::kMaxBoundMiB;
using detail::kMiB;
using detail::kStoreName;
using detail::kUseInterval;
using detail::MakeHead;
using detail::MarkDamaged;
using detail::NowSeconds;
using detail::Pending;
using detail::ReadRecord;
using detail::ReadUse;
using detail::Record;
using detail::Snapshot;
using detail::SnapshotOf;
using detail::SourcesMatch;
using detail::SourcesSettled;
using detail::threadState;
using detail::ThreadState;
using detail::Val;
using detail::Write;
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
