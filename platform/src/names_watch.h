#pragma once
// The change watch's word on a folder's names (plat::detail::NamesWatch),
// for the layer's kept listings and kept folder names. A folder's names are
// watched when its entries are watched by the process's change watch on a
// local file system: a name made, removed or renamed there is reported, and
// so is the folder or one above it moved or removed, and lost reports (the
// queue overflowed) count as every name changed, as does a change of the
// process's mount table (without it, no names are watched). On a file system of
// another machine or of a user-space server (NFS, SMB, FUSE and the like)
// changes may come without a report: its names are never watched, and the
// stamps and the racy-stamp rule decide as without a watch.

#include <atomic>
#include <cstdint>
#include <string>

#include "plat/file_stamp.h"

namespace plat::detail {

// Whether the change watch is wanted: it is set up once a scope (an entry's
// call) has ended, since a process that makes one call and exits, such as
// a job, would spend more on the watches than they save. Until then a check
// is a status call, kept for the rest of its scope.
inline std::atomic<bool> watchWanted{false};

// Called when the outermost scope of a thread ends: the watch is wanted
// from then on.
void WantTheWatch();

// WatchedStampOfNative of a native path, with in names the watch's word on
// the names of the folder it names (wd -1 when it names no folder, or the
// folder's names are not watched). The word is taken no later than the
// stamp: a change of names after the stamp changes the word. round (when
// given): the round of the watch's kept stamps in which it gives this stamp
// again without a look (0 when it does not keep it); a round ends at any
// report, and a second after it began.
bool WatchedFolderStamp(const std::string& native, FileStamp& stamp, NamesWatch& names,
                        std::uint64_t* round = nullptr);

// Whether the watch gives the same word now (reading its reports once per
// scope, as a watched stamp check does): no name made, removed or renamed in
// the folder, nothing above it moved or removed and no reports lost since.
// False for a word of no watch (wd -1). round (when given): the round of
// the kept stamps now.
bool NamesUnchanged(const NamesWatch& names, std::uint64_t* round = nullptr);

// The watch's word on the names of a native folder it watches already, as
// of the reports it read last (no system call): names read after it are
// the folder's while the watch gives it. wd -1 when the folder's names are
// not watched (no watch set on that path yet, or not known to be).
NamesWatch CurrentNamesWatch(const std::string& folder);

// Whether a file system type (statfs f_type) reports every change of a
// folder's names to the change watch: false for the file systems of another
// machine or of a user-space server, and those whose names change without
// a report (proc, sysfs).
bool FileSystemReportsNames(std::int64_t type);

// Tests: folders under the native prefix are taken as on a file system of
// another machine (their names are never watched) once they are first
// watched; an empty prefix ends it.
void TreatAsRemoteForTests(const std::string& prefix);

// Tests: the reads of the watch's reports at one look, at most (0 gives the
// usual 64 back). A look reads at most 64 x 4 KiB, no more than a queue of
// the kernel's usual size holds: one that overflowed is never read to its
// end at one look, as it is where the queue is set smaller.
void SetWatchReadsForTests(int reads);

// Tests: a change of the process's mount table, as the watch's next read
// of its reports takes it (in a process whose watch polls the table).
void ChangeMountsForTests();

// The watches (descriptors) the process has made so far: one at its
// first checks and one for each change of the mount table seen.
std::uint64_t WatchesMade();

// Tests: hook (null: none) is called before each close of an old watch,
// which is made apart from the callers (a thread of its own, while the
// callers go on with the new watch).
void SetWatchCloseHookForTests(void (*hook)());

}  // namespace plat::detail
