// The store's keys and records: the key of a value, the record of a value
// and of its last use, the store's record of its lock file, and a value
// record read soundly where it stands in the map.

#include <algorithm>
#include <cstring>

#include "derived_store_parts.h"

namespace plat::detail {
namespace {

std::uint64_t FolderHash(std::uint64_t device, std::uint64_t inode) {
  const std::uint64_t both[2] = {device, inode};
  return Hash(both, sizeof both);
}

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

void PutSource(char* at, const FileStamp& s) {
  Store(at, s.size);
  Store(at + 8, s.modifiedNs);
  Store(at + 16, s.changedNs);
  Store(at + 24, s.device);
  Store(at + 32, s.inode);
  Store(at + 40, std::uint64_t{s.isDirectory ? 1u : 0u});
}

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
constexpr std::uint32_t kLockMagic = 0x324c444b;  // "KDL2"
constexpr std::size_t kEarlierLockRecordSize = 32;
constexpr std::uint32_t kEarlierLockMagic = 0x314c444b;  // "KDL1"

void WriteLockRecord(char* at, std::uint64_t device, std::uint64_t inode) {
  Store(at, device);
  Store(at + 8, inode);
  Store(at + 16, static_cast<std::uint32_t>(kLockRecordSize));
  Store(at + 20, kLockMagic);
  Store(at + 24, detail::BootIdentity());
  Store(at + 32, Hash(at, 32));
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

}  // namespace

bool KindOk(std::string_view kind) {
  return !kind.empty() && kind.size() <= kKindSize &&
         std::all_of(kind.begin(), kind.end(), [](char c) { return c >= 'a' && c <= 'z'; });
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

std::size_t HeadSize(std::size_t sources, std::size_t path, std::size_t item) {
  return (kValueHead + sources * kSourceSize + path + item + 7) / 8 * 8;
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

// ---- A record read soundly ----

// Whether the bytes at data lie within the pages of the state (past the
// two meta pages).
bool WithinState(const Env& env, const State& state, const void* data, std::size_t size) {
  const auto p = reinterpret_cast<std::uintptr_t>(data);
  const auto map = reinterpret_cast<std::uintptr_t>(env.map.load(std::memory_order_relaxed));
  const std::uint64_t end = std::min<std::uint64_t>(state.usedBytes, env.mapSize.load());
  if (p < map + 2 * env.pageSize || p > map + end) return false;
  return size <= map + end - p;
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

}  // namespace plat::detail
