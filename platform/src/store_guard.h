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

#include <lmdb.h>

#include <cstdint>
#include <functional>
#include <string>

namespace plat::detail {

// A descriptor of the store's lock file, opened before the store is, for
// the rest of the environment's life: closing a descriptor of the file
// would let go of every lock the process holds on it, LMDB's among them.
// -1 when it cannot be opened.
int OpenLockFile(const std::string& lockPath);

// Whether the lock file holds reader slots of other processes than this
// one (read from the file itself, before the store is opened).
bool LockFileHoldsSlots(int lockFd);

// Takes (hold) or gives back a lock on the lock file's first byte that
// keeps LMDB from starting the reader table afresh when this process is
// the first to open it (as it does when no other process has it open),
// so that the slots of dead processes stay to be seen.
bool HoldReaderTable(int lockFd, bool hold);

// The reader slots of the environment whose processes are gone (LMDB's own
// test: a process that has the store open holds a lock on its process
// id's byte of the lock file).
int DeadReaderSlots(MDB_env* env, int lockFd);

// Runs check in a child process: true only when it answered true. A check
// that faults, hangs past a bound or cannot run answers false.
bool SoundInChild(const std::function<bool()>& check);

// Whether the pages of the store file's state txnid form sound trees:
// every branch, leaf and overflow page the state reaches names itself, has
// the flags and bounds of its kind and is reached once, every leaf lies at
// the depth its table says, the counts of pages and entries are the
// table's, and the free pages are no page of a tree.
bool PagesSound(const std::string& storePath, std::uint64_t txnid);

}  // namespace plat::detail
