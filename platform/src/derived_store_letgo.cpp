// Letting go of values to make room: what other formats left first, then
// other builds' and other folders' values by whole groups, then the
// folder's own, the least recently used first; in transactions of their
// own, in parts where one has no room.

#include <algorithm>
#include <map>
#include <tuple>

#include "derived_store_parts.h"

namespace plat::detail {
namespace {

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

}  // namespace

// The same in a read transaction of its own; UINT64_MAX when it cannot be
// read.
std::uint64_t BytesInUse(Env& env) {
  MDB_txn* txn = nullptr;
  if (Begin(env, MDB_RDONLY, &txn) != MDB_SUCCESS) return UINT64_MAX;
  const std::uint64_t bytes = BytesInUse(txn, env);
  End(txn, false);
  return bytes;
}

// A sound record under key in the table (true when there is none):
// nothing is replaced or let go whose record fails its check, since the
// store would free or move pages by what it says.
bool RecordUnderKeySound(Env& env, const State& state, MDB_txn* txn, MDB_dbi table,
                         const KeyBytes& key, bool* present) {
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

namespace {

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

}  // namespace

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
Wrote LetGo(Env& env, const KeyBytes& key, std::uint64_t target, bool inParts, bool* committed) {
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

}  // namespace plat::detail
