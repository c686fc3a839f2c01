#pragma once
// What keeps a fault inside the store of derived values from being met
// again by every later process.
//
// Every call of the store runs while its thread holds a slot of LMDB's
// reader table (a read its snapshot, a write a slot taken and left empty),
// and a process that ends normally leaves none. A slot whose process is
// gone was left by a process that died inside the store: the next process
// that opens it checks the store in a child process, where a fault cannot
// end it, before it reads anything.
//
// The lock file is read here by bounds of its own (its head, the count of
// slots against the file's size), never through LMDB's walk of the
// reader table, which trusts the count and faults past the file's end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace plat::detail {

// LMDB's magic, at the head of the lock file and of the store file's meta
// pages.
constexpr std::uint32_t kLmdbMagic = 0xBEEFC0DE;

// The T at p, of the bytes of a file read or mapped (unaligned).
template <typename T>
T At(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A check's answer. kUnknown: the check could not run or end (no process,
// no descriptor, no memory, past its time): nothing is known of the store,
// which is left as it is.
enum class Verdict { kSound, kUnsound, kUnknown };

// A descriptor of the store's lock file, opened before the store is, for
// the rest of the environment's life: closing a descriptor of the file
// would let go of every lock the process holds on it, LMDB's among them.
// Open for writing where the file allows it (to mark it damaged), else for
// reading; -1 when it cannot be opened.
int OpenLockFile(const std::string& lockPath);

// Notes LMDB's format of the lock file from one the library has just
// opened (once a process): the format it writes and accepts, which a
// lock file must have to read soundly.
void NoteLockFormat(int lockFd);

// Whether LMDB must not start the lock file's reader table afresh when the
// store is opened: the file is LMDB's (its head whole) and holds slots of
// other processes, or its count of slots does not read soundly (read from
// the file itself, before the store is opened).
bool KeepReaderTable(int lockFd);

// Takes (hold) or gives back a lock on the lock file's first byte that
// keeps LMDB from starting the reader table afresh when this process is
// the first to open it (as it does when no other process has it open),
// so that the slots of dead processes stay to be seen.
bool HoldReaderTable(int lockFd, bool hold);

// The reader slots of the lock file whose processes are gone (LMDB's own
// test: a process that has the store open holds a lock on its process
// id's byte of the lock file); -1 when the lock file does not read
// soundly (not LMDB's, another format, a count of slots past the file or
// its room, a slot of no process id).
int DeadReaderSlots(int lockFd);

// What one reading of the lock file tells: its dead slots (as
// DeadReaderSlots), whether it is marked damaged (MarkLockFileDamaged) and
// whether LMDB's lock of its reader table was free then. Without a lock
// file: nothing dead, nothing marked, the lock free.
struct LockFileLook {
  int dead = 0;
  bool marked = false;
  bool readersLockFree = true;
};
LockFileLook LookAtLockFile(int lockFd);

// Whether LMDB's writer lock in the lock file cannot be taken without
// waiting: it names a thread, or says that threads wait for it when none
// holds it (a state its owner's death leaves only with "owner died", which
// lets the next taker recover it). Asked while the process holds the store
// file's own lock, which every writer takes before LMDB's: a writer lock
// taken then was left by a thread that no longer exists (a lock file saved
// as a crash left it) or is damaged, and waiting for it would never end.
// True too when the lock file cannot be read.
bool WriterLockTaken(int lockFd);

// Whether LMDB's lock of the reader table (taken by every read transaction
// that takes a slot, and by the clearing of dead readers) can be taken now,
// or could within limitNs (another process held it a moment). False when
// it stays taken for that long, or the lock file cannot be read: its
// owner is gone without the system freeing it, or the word is damaged, and
// LMDB would wait for it for good.
bool ReadersLockFreeWithin(int lockFd, std::int64_t limitNs);

// Marks the lock file damaged in place (its LMDB magic replaced): a
// process that opens the store then finds it so without waiting on it
// (LMDB itself refuses to use it beside others), until it is started
// afresh (StartLockFileAfresh). Processes that have it open go on until
// they look at it. False when it cannot be written.
bool MarkLockFileDamaged(int lockFd);

// Whether the lock file is marked damaged.
bool LockFileMarkedDamaged(int lockFd);

// Runs check in a child process and takes its verdict through a pipe. A
// child that dies without one (a fault) answers kUnsound; one that cannot
// be started, outlives the time limit (it is killed) or ends without a
// verdict otherwise answers kUnknown. Only this process's own child is
// waited for and reaped, with bounds; the process's handling of SIGCHLD is
// left as it is.
Verdict CheckInChild(const std::function<Verdict()>& check);

// Whether the pages of the store file's state txnid form sound trees:
// every branch, leaf and overflow page the state reaches names itself, has
// the flags and bounds of its kind and is reached once, every leaf lies at
// the depth its table says, the counts of pages and entries are the
// table's, and the free pages are no page of a tree. kUnknown when the
// file cannot be opened or mapped. (The page walk lies in
// derived_store_check.cpp, beside the check of the store's records.)
Verdict PagesSound(const std::string& storePath, std::uint64_t txnid);

// The same for the store file's bytes mapped at map (size of them).
bool MappedPagesSound(const unsigned char* map, std::size_t size, std::uint64_t txnid);

// A hash of the identity of the running system's boot (0 when it cannot
// be read): a lock file from another boot holds locks of threads that no
// longer exist. Read at the first call, without a lock a child of fork
// could find taken.
std::uint64_t BootIdentity();

// Starts the lock file afresh for LMDB, cut to nothing, when no process
// has it open (LMDB's lock of its first byte is free: taken here, so that
// none opens it meanwhile). A slot left in its reader table is a process
// that died inside the store: checkStore runs first, and the file is cut
// only when it answers kSound. kSound when it was cut; kUnsound when the
// store is not sound (the file is left as it is); kUnknown when a process
// has it open, the check could not run or the file could not be cut.
Verdict StartLockFileAfresh(const std::string& lockPath,
                            const std::function<Verdict()>& checkStore);

// Tests: the boot identity taken for the running one (0: the real one),
// whether the check's fork fails, and the check's time limit in
// milliseconds (0: 30 s).
void SetBootIdentityForTest(std::uint64_t id);
void SetCheckForkFailsForTest(bool fails);
void SetCheckLimitForTest(std::int64_t ms);

}  // namespace plat::detail
