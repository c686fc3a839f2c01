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
#include <functional>
#include <string>

namespace plat::detail {

// A check's answer. kUnknown: the check could not run or end (no process,
// no descriptor, no memory, past its time): nothing is known of the store,
// which is left as it is.
enum class Verdict { kSound, kUnsound, kUnknown };

// A descriptor of the store's lock file, opened before the store is, for
// the rest of the environment's life: closing a descriptor of the file
// would let go of every lock the process holds on it, LMDB's among them.
// -1 when it cannot be opened.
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

// Whether LMDB's writer lock in the lock file is taken. Asked while the
// process holds the store file's own lock, which every writer takes before
// LMDB's: a writer lock taken then was left by a thread that no longer
// exists (a lock file saved as a crash left it), and waiting for it would
// never end. True too when the lock file cannot be read.
bool WriterLockTaken(int lockFd);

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
// file cannot be opened or mapped.
Verdict PagesSound(const std::string& storePath, std::uint64_t txnid);

// The same for the store file's bytes mapped at map (size of them).
bool MappedPagesSound(const unsigned char* map, std::size_t size, std::uint64_t txnid);

// A hash of the identity of the running system's boot (0 when it cannot
// be read): a lock file from another boot holds locks of threads that no
// longer exist.
std::uint64_t BootIdentity();

// Starts the lock file afresh for LMDB, cut to nothing, when no process
// has it open (LMDB's lock of its first byte is free); false when one has
// or it cannot be done.
bool StartLockFileAfresh(const std::string& lockPath);

// Tests: the boot identity taken for the running one (0: the real one),
// whether the check's fork fails, and the check's time limit in
// milliseconds (0: 30 s).
void SetBootIdentityForTest(std::uint64_t id);
void SetCheckForkFailsForTest(bool fails);
void SetCheckLimitForTest(std::int64_t ms);

}  // namespace plat::detail
