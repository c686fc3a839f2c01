// The process's change watch (inotify): kept stamps answered without a
// status call while nothing changed, the watch's word on folders' names,
// the mount table polled with it, the folders given up with an old watch,
// and the folders reported gone for the caches kept by folder.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bounded_wait.h"
#include "folder_names.h"
#include "fork_order.h"
#include "clocks.h"
#include "names_watch.h"
#include "open_again.h"
#include "plat/file_stamp.h"
#include "plat/open_files.h"
#include "remote_file_systems.h"
#include "stamp_scope.h"
#include "syscall_count.h"
#include "watch_closer.h"

namespace plat {
namespace {

using detail::CloseKept;
using detail::IsPlainAbsolute;
using detail::JoinNative;
using detail::KeptStamp;
using detail::MonotonicNs;
using detail::scopeDepth;
using detail::scopeRead;
using detail::ScopeStampOfNative;
using detail::watchWanted;

// What a watched folder reports: its entries changed (written, touched,
// created, removed, renamed) or it was itself moved or removed.
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// What a folder above a watched one reports: it was moved or removed.
constexpr uint32_t kAncestorEvents = IN_MOVE_SELF | IN_DELETE_SELF;
// What the folder that holds a folder watched for its entries reports: a
// name removed or renamed there, of which those of the watched folders
// count (one removed while a file in it is still open reports nothing
// itself until the file is closed).
constexpr uint32_t kHolderEvents = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The reports of a watched folder that change its names.
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Reports of a folder moved or removed, of its watch gone and of reports
// lost: every watched folder is looked at anew.
constexpr uint32_t kLostEvents =
    IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;
// A watch is added to what it has (IN_MASK_ADD) and set only on a folder
// that is no symbolic link (IN_DONT_FOLLOW with IN_ONLYDIR fails on one):
// every folder of a watched path is watched itself, so a path through a
// link is not watched at all.
constexpr uint32_t kNotThroughLink = IN_MASK_ADD | IN_DONT_FOLLOW | IN_ONLYDIR;
// Kept stamps live at most this long without a report.
constexpr int64_t kKeepNs = 1000000000;
// Folders reported gone that are kept for the caches to let go of.
constexpr std::size_t kGoneKept = 256;
// Folders given up by a watch (see ChangeWatch::orphans), at most; how
// often they are looked at, and how many at a time at most (the rest at the
// next times, in turn).
constexpr std::size_t kOrphansKept = 1024;
constexpr int64_t kOrphansCheckNs = 100000000;
constexpr int kOrphansPerCheck = 64;

// A watch of a folder's entries, by its watch descriptor (one per folder:
// the kernel gives a folder watched under two paths one descriptor).
struct EntriesWatch {
  std::string folder;  // native, as first watched
  // Reports of names made, removed or renamed in it.
  std::uint64_t generation = 0;
  // Whether its file system reports every change of names: -1 not yet
  // asked (asked when its names are first wanted).
  int reportsNames = -1;
  // Whether a symbolic link of a watched path is in it: a change of its
  // names may point a watched path elsewhere.
  bool holdsLinks = false;
  // The folder it watches (inode 0: not known).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct ChangeWatch {
  std::mutex mutex;
  int fd = -1;
  bool tried = false;
  // When the watch last gave its descriptors back for want of descriptors
  // (0: it has not, or is made again since): the process goes on without
  // it, its stamps checked directly, until it may come back
  // (MayComeBackLocked).
  std::int64_t givenBackNs = 0;
  // The process's mount table (/proc/self/mountinfo), polled with the
  // watch: a mount or unmount anywhere may put another folder at a watched
  // path, which the watch of the folder there before never reports. -1
  // when it cannot be opened: then no folder's names are watched.
  int mountFd = -1;
  // Folders with kFolderEvents, with their watch descriptors.
  std::unordered_map<std::string, int> watched;
  std::unordered_map<int, EntriesWatch> entries;
  // Counts every report that may have changed any folder's names or where
  // a watched path leads (a folder moved or removed, a link's folder
  // changed, reports lost): a word on names (NamesWatch) holds only within
  // one epoch.
  std::uint64_t epoch = 1;
  std::unordered_set<std::string> above;  // folders whose folders above are watched
  // The folders watched for being moved or removed, by watch descriptor.
  std::unordered_map<int, std::string> aboveByWd;
  // The folders that hold a folder watched for its entries, by watch
  // descriptor.
  std::unordered_map<int, std::string> holders;
  std::unordered_set<std::string> holderFolders;  // their paths, as watched
  // Folders reported moved or removed, the last kGoneKept of them, for the
  // caches kept by folder (FoldersGoneSince); goneCount counts every one
  // ever reported.
  std::deque<std::string> gone;
  std::uint64_t goneCount = 0;
  // Folders watched for their entries by a watch given up since (a mount
  // change, reports lost) and not watched again, with the device and inode
  // they were found on (0: not known): their removal would go unreported,
  // and the caches kept by folder would keep them until their budgets let
  // them go. They are looked at in turn, up to kOrphansPerCheck ten times
  // a second, and each is reported gone once it is gone or another folder
  // (another device or inode) stands at its path. (A folder made again
  // that takes the old one's inode number is not told apart: what the
  // caches keep of it is checked against its stamps when asked for.)
  struct Orphan {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t round = 0;  // the round it was last looked at in
  };
  std::unordered_map<std::string, Orphan> orphans;
  std::uint64_t orphansRound = 1;  // a round ends once each was looked at
  int64_t orphansCheckedNs = 0;
  std::unordered_map<std::string, KeptStamp> stamps;
  int64_t keptSince = 0;
  // Counts the times the kept stamps were emptied: a stamp kept in one
  // round answers the same for the rest of it.
  std::uint64_t stampsRound = 1;
  // Paths the watch does not keep: folders that cannot be watched and links
  // to files. Forgotten every kKeepNs, so that one that can be watched by
  // then is watched again.
  std::unordered_set<std::string> unwatchable;
  int64_t unwatchableSince = 0;
  // Folders reached through symbolic links, by where they lead (watched
  // there, and the folders that hold the links watched for their entries).
  // Forgotten at every report: a link may have been pointed elsewhere.
  std::unordered_map<std::string, std::string> realFolders;
};

ChangeWatch& Watch() {
  static ChangeWatch* const watch = new ChangeWatch;  // never destroyed: used until exit
  return *watch;
}
// Made at load, before any thread: a child of fork never finds it half made.
[[maybe_unused]] ChangeWatch& watchAtLoad = Watch();

// The reads of the reports at one look, at most, as tests set it (0: 64).
std::atomic<int> readsForTests{0};
// Watches made (descriptors opened), for tests.
std::atomic<std::uint64_t> watchesMade{0};
// Mount-table changes the tests make, taken at the next poll.
std::atomic<std::uint64_t> mountChangesForTests{0};

// Folders taken as on another machine's file system (tests).
std::mutex remoteForTestsMutex;
std::string remoteForTests;

// A child of fork starts without the parent's watch (the descriptor is
// shared, and reading it would take the parent's reports). The locks are
// taken in the layer's order (fork_order.h).
void BeforeFork() {
  detail::LockListingsForFork();
  detail::LockKeptNamesForFork();
  Watch().mutex.lock();
  remoteForTestsMutex.lock();
  detail::LockCloserForFork();
}
void AfterForkInParent() {
  detail::UnlockCloserInParent();
  remoteForTestsMutex.unlock();
  Watch().mutex.unlock();
  detail::UnlockKeptNamesAfterFork();
  detail::UnlockListingsAfterFork(false);
}
// Keeps the folders watched for their entries as orphans (see
// ChangeWatch::orphans), before their watches are given up.
void KeepOrphansLocked(ChangeWatch& w) {
  for (const auto& [wd, e] : w.entries) {
    if (w.orphans.size() >= kOrphansKept) break;
    if (!e.folder.empty()) w.orphans.emplace(e.folder, ChangeWatch::Orphan{e.device, e.inode, 0});
  }
}

// Forgets every watched folder and kept stamp, and every word on names
// given so far (a new epoch): the process checks every path as if it had
// never looked at it.
void ForgetWatchedLocked(ChangeWatch& w) {
  KeepOrphansLocked(w);
  w.watched.clear();
  w.entries.clear();
  ++w.epoch;
  w.above.clear();
  w.aboveByWd.clear();
  w.holders.clear();
  w.holderFolders.clear();
  w.stamps.clear();
  ++w.stampsRound;
  w.unwatchable.clear();
  w.realFolders.clear();
}

void AfterForkInChild() {
  ChangeWatch& w = Watch();
  detail::CloserAfterForkInChild();
  if (w.fd >= 0) CloseKept(w.fd);
  w.fd = -1;
  // (The mount table's description is shared too: polling it would take
  // the parent's reports of mounts.)
  if (w.mountFd >= 0) CloseKept(w.mountFd);
  w.mountFd = -1;
  w.tried = false;
  watchWanted.store(false, std::memory_order_relaxed);  // as a new process
  ForgetWatchedLocked(w);  // the parent's words on names are not the child's
  remoteForTestsMutex.unlock();
  w.mutex.unlock();
  detail::UnlockKeptNamesAfterFork();
  detail::UnlockListingsAfterFork(true);
}

// The fork handlers, registered at load (before any thread: no child finds
// their registration half made), and so before the watch is wanted: a
// child starts without it. (Where the watch is wanted before they are, by
// the loading of another part, it is not made.)
const bool forkHandlersRegistered =
    ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;

// Set while this thread makes the watch under its lock: a shortage of
// descriptors then asks the keepers of open files (the watch's among
// them) to give back, and the watch's has nothing it may give.
thread_local bool makingTheWatch = false;

// Lets go of the watch's descriptors (the watch and the mount table):
// every folder watched and every word on names given so far is forgotten,
// as at a change of the mount table. The descriptors closed.
std::size_t GiveBackLocked(ChangeWatch& w) {
  std::size_t closed = 0;
  for (int* fd : {&w.fd, &w.mountFd}) {
    if (*fd < 0) continue;
    detail::CountSystemCalls();
    CloseKept(*fd);
    *fd = -1;
    ++closed;
  }
  ForgetWatchedLocked(w);
  w.givenBackNs = MonotonicNs();
  return closed;
}

// How long a watch given back waits, at least, before it is made again.
constexpr std::int64_t kComeBackNs = 1000000000;

// Whether a watch given back is made again now: a second has passed since
// (since it last failed to come back), the layers' share of descriptors is
// no longer lowered after a shortage, and it has room for the watch's two.
bool MayComeBackLocked(const ChangeWatch& w) {
  return w.fd < 0 && w.givenBackNs != 0 && MonotonicNs() - w.givenBackNs >= kComeBackNs &&
         !DescriptorShareLowered() && KeptDescriptorCount() + 2 <= KeptDescriptorShare();
}

bool HaveWatchLocked(ChangeWatch& w) {
  if (w.tried && !MayComeBackLocked(w)) return w.fd >= 0;
  // Made again after it gave its descriptors back: it takes none from the
  // keepers of open files, and without a descriptor it waits again.
  const bool again = w.tried;
  w.tried = true;
  if (!forkHandlersRegistered) return false;
  makingTheWatch = true;
  do {
    detail::CountSystemCalls();
    w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  } while (w.fd < 0 && (again ? errno == EINTR : detail::OpenAgain()));
  makingTheWatch = false;
  if (w.fd >= 0) watchesMade.fetch_add(1, std::memory_order_relaxed);
  w.keptSince = MonotonicNs();
  if (w.fd < 0) {
    // For want of a descriptor it comes back as one given back does.
    if (again || errno == EMFILE || errno == ENFILE) w.givenBackNs = w.keptSince;
    return false;
  }
  w.givenBackNs = 0;
  CountKeptDescriptors(1);  // kept in the layers' share (plat/open_files.h)
  // Polled from now on: a change of the mount table after this open is
  // reported (POLLPRI) at the next poll, once.
  do {
    detail::CountSystemCalls();
    w.mountFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  } while (w.mountFd < 0 && errno == EINTR);
  if (w.mountFd >= 0) CountKeptDescriptors(1);
  return true;
}

// A change of the mount table: the watches stand on the folders the paths
// named before it, which may no longer be the folders there (a bind mount
// swapped, a copy mounted over a folder or one above it). The watch starts
// again as it did in the process's first checks, with a new descriptor (the
// kernel drops the old watches with the old one, which is closed apart),
// and every word on names given so far stops holding. Changes made together
// are seen together, at one poll: they cost one new watch.
void MountsChangedLocked(ChangeWatch& w) {
  detail::RetireWatch(w.fd);
  detail::CountSystemCalls();
  w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w.fd >= 0) {
    watchesMade.fetch_add(1, std::memory_order_relaxed);
    CountKeptDescriptors(1);
  }
  ForgetWatchedLocked(w);
  w.keptSince = MonotonicNs();
  w.unwatchableSince = w.keptSince;
  // None could be made (no descriptor left): the mount table goes too, and
  // the watch comes back as one given back does.
  if (w.fd < 0) GiveBackLocked(w);
}

// How long the keeper waits for the watch's lock, at most: a look holds
// it for microseconds.
constexpr std::int64_t kGiveBackWaitNs = 100000000;

// The keeper of the watch's descriptors (plat/open_files.h), an optional
// part: asked after the images' files when an open fails for want of a
// descriptor. It waits for the watch's lock within a bound (a thread that
// holds it may itself wait for a keeper), never where this thread is
// making the watch, and opens nothing. The old watches waiting to be
// closed are closed too.
std::size_t GiveBackTheWatch() {
  std::size_t closed = 0;
  if (!makingTheWatch) {
    ChangeWatch& w = Watch();
    std::unique_lock<std::mutex> lock(w.mutex, std::defer_lock);
    if (detail::TryWithin(kGiveBackWaitNs, [&] {
          return lock.try_lock() ? detail::Try::kDone : detail::Try::kAgain;
        }) &&
        (w.fd >= 0 || w.mountFd >= 0))
      closed += GiveBackLocked(w);
  }
  return closed + detail::CloseWaitingWatches();
}

// Added at load, as the fork handlers are registered.
[[maybe_unused]] const bool keeperAdded =
    (AddOpenFileKeeper(GiveBackTheWatch, KeeperRank::kOptional), true);

// Whether the mount table changed and whether the watch has reports to
// read, in one poll (a check costs one system call while nothing changed).
void PollWatchLocked(const ChangeWatch& w, bool& mounts, bool& reports) {
  struct pollfd polled[2] = {{w.fd, POLLIN, 0}, {w.mountFd, POLLPRI, 0}};
  const nfds_t count = w.mountFd >= 0 ? 2 : 1;
  int n;
  do {
    detail::CountSystemCalls();
    n = ::poll(polled, count, 0);
  } while (n < 0 && errno == EINTR);
  // A failed poll: the reports are read, the mounts taken as they were.
  mounts = n > 0 && count == 2 && (polled[1].revents & (POLLPRI | POLLERR)) != 0;
  if (count == 2 && mountChangesForTests.load(std::memory_order_relaxed) != 0)
    mounts = mountChangesForTests.exchange(0, std::memory_order_relaxed) != 0 || mounts;
  reports = n != 0 && (n < 0 || polled[0].revents != 0);
}

// Keeps a folder reported moved or removed for the caches by folder.
void FolderGoneLocked(ChangeWatch& w, const std::string& folder) {
  if (!w.gone.empty() && w.gone.back() == folder) return;
  w.gone.push_back(folder);
  ++w.goneCount;
  if (w.gone.size() > kGoneKept) w.gone.pop_front();
}

// Watches the names of the folder that holds a watched folder (when it is
// watched for its entries, and once a name was removed from it): a folder
// emptied may be removed next, which it does not report itself while a
// file in it is still open.
void WatchHolderLocked(ChangeWatch& w, const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || folder == "/") return;
  std::string holder = folder.substr(0, std::max<std::size_t>(slash, 1));
  if (w.holderFolders.count(holder)) return;
  detail::CountSystemCalls();
  const int wd = ::inotify_add_watch(w.fd, holder.c_str(), kHolderEvents | kNotThroughLink);
  if (wd < 0) return;
  w.holderFolders.insert(holder);
  w.holders.insert_or_assign(wd, std::move(holder));
}

// Takes one report; false for one that changes nothing the watch keeps (a
// name of the folder that holds a watched folder, other than the watched
// one's). lost: a watched folder moved or removed, or its watch gone.
bool TakeReportLocked(ChangeWatch& w, const struct inotify_event& event, const char* name,
                      bool& lost) {
  // A watched folder moved or removed: its path may now name another
  // folder, which is watched when next looked at.
  if (event.mask & kLostEvents) {
    lost = true;
    if (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
      if (const auto it = w.entries.find(event.wd); it != w.entries.end())
        FolderGoneLocked(w, it->second.folder);
      if (const auto it = w.aboveByWd.find(event.wd); it != w.aboveByWd.end())
        FolderGoneLocked(w, it->second);
    }
    if (event.mask & IN_IGNORED) {  // its descriptor is free again
      w.entries.erase(event.wd);
      w.aboveByWd.erase(event.wd);
      w.holders.erase(event.wd);
    }
    return true;
  }
  bool taken = false;
  // A watched folder removed, renamed away or renamed over, as its holder
  // tells.
  if (const auto it = w.holders.find(event.wd);
      it != w.holders.end() && (event.mask & kHolderEvents) && (event.mask & IN_ISDIR) && *name) {
    const std::string folder = JoinNative(it->second, name);
    if (w.watched.count(folder)) {
      if (!(event.mask & IN_MOVED_TO)) FolderGoneLocked(w, folder);
      lost = true;
      taken = true;
    }
  }
  if (const auto it = w.entries.find(event.wd); it != w.entries.end()) {
    taken = true;
    if (event.mask & kNameEvents) {
      ++it->second.generation;
      if (it->second.holdsLinks) ++w.epoch;
    }
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) WatchHolderLocked(w, it->second.folder);
  }
  return taken;
}

// Looks at the orphans (see ChangeWatch::orphans) not yet looked at in this
// round, kOrphansPerCheck at most, ten times a second: each one gone, or
// with another folder at its path, is reported gone.
void CheckOrphansLocked(ChangeWatch& w, int64_t now) {
  if (w.orphans.empty() || now - w.orphansCheckedNs <= kOrphansCheckNs) return;
  w.orphansCheckedNs = now;
  int left = kOrphansPerCheck;
  bool roundOver = true;
  for (auto it = w.orphans.begin(); it != w.orphans.end();) {
    ChangeWatch::Orphan& orphan = it->second;
    if (orphan.round == w.orphansRound) {
      ++it;
      continue;
    }
    if (left-- == 0) {
      roundOver = false;
      break;
    }
    orphan.round = w.orphansRound;
    struct stat st;
    detail::CountSystemCalls();
    const bool stands =
        ::stat(it->first.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (orphan.inode == 0 || (static_cast<std::uint64_t>(st.st_dev) == orphan.device &&
                               static_cast<std::uint64_t>(st.st_ino) == orphan.inode));
    if (stands) {
      ++it;
      continue;
    }
    FolderGoneLocked(w, it->first);
    it = w.orphans.erase(it);
  }
  if (roundOver) ++w.orphansRound;
}

// Reads every report: any report, or the age of the kept stamps, empties
// them; a folder moved or removed, a lost watch or lost reports also
// forget the watched folders. A name made, removed or renamed in a watched
// folder changes the word on its names; lost reports, a folder moved or
// removed and a change of names where a link of a watched path lies change
// every word (a new epoch).
void ReadReportsLocked(ChangeWatch& w) {
  bool mounts = false;
  bool pending = false;
  PollWatchLocked(w, mounts, pending);
  if (mounts) {
    MountsChangedLocked(w);
    CheckOrphansLocked(w, w.keptSince);
    return;
  }
  alignas(struct inotify_event) char buffer[4096];
  bool reported = false;
  bool lost = false;
  bool drained = !pending;
  // Reports that keep coming are not all read: the stamps go anyway, and
  // the names count as changed everywhere (those left may be of any
  // folder).
  const int most = readsForTests.load(std::memory_order_relaxed);
  for (int reads = 0; pending && reads < (most > 0 ? most : 64); ++reads) {
    detail::CountSystemCalls();
    const ssize_t n = ::read(w.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      drained = true;
      break;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = event.len > 0 ? buffer + at + sizeof event : "";
      if (TakeReportLocked(w, event, name, lost)) reported = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  if (lost || !drained) ++w.epoch;
  const int64_t now = MonotonicNs();
  if (reported || now - w.keptSince > kKeepNs) {
    w.stamps.clear();
    ++w.stampsRound;
    w.keptSince = now;
  }
  if (reported || lost) w.realFolders.clear();
  if (lost || now - w.unwatchableSince > kKeepNs) {
    w.unwatchable.clear();
    w.unwatchableSince = now;
  }
  if (lost) {
    KeepOrphansLocked(w);
    w.watched.clear();
    w.above.clear();
    w.holderFolders.clear();
  }
  CheckOrphansLocked(w, now);
}

// The reports, read once in a scope (outside one, at every look).
void ReadReportsForScopeLocked(ChangeWatch& w) {
  if (scopeDepth == 0 || !scopeRead) {
    ReadReportsLocked(w);
    if (scopeDepth > 0) scopeRead = true;
  }
}

// Watches every folder above the path for being moved or removed; false
// when one cannot be watched.
bool WatchAboveLocked(ChangeWatch& w, const std::string& native) {
  const std::size_t last = native.find_last_of('/');
  const std::string folder = native.substr(0, std::max<std::size_t>(last, 1));
  if (w.above.count(folder)) return true;
  // Up to the first folder whose own ancestors are watched already.
  std::vector<std::string> watchedNow;
  bool reachedWatched = false;
  for (std::size_t cut = last; cut != std::string::npos && cut > 0;
       cut = native.find_last_of('/', cut - 1)) {
    std::string ancestor = native.substr(0, cut);
    if (w.above.count(ancestor)) {
      reachedWatched = true;
      break;
    }
    detail::CountSystemCalls();
    const int wd = ::inotify_add_watch(w.fd, ancestor.c_str(), kAncestorEvents | kNotThroughLink);
    if (wd < 0) return false;
    w.aboveByWd.insert_or_assign(wd, ancestor);
    watchedNow.push_back(std::move(ancestor));
  }
  if (!reachedWatched) {
    detail::CountSystemCalls();
    if (::inotify_add_watch(w.fd, "/", kAncestorEvents | kNotThroughLink) < 0) return false;
  }
  // Each folder watched here now has every folder above it watched too.
  for (std::string& each : watchedNow) w.above.insert(std::move(each));
  w.above.insert(folder);
  return true;
}

// Watches a folder for changes of its entries; -1 when it cannot be
// watched, else the watch's descriptor.
int WatchEntriesLocked(ChangeWatch& w, const std::string& folder) {
  if (const auto it = w.watched.find(folder); it != w.watched.end()) return it->second;
  detail::CountSystemCalls();
  const int wd = ::inotify_add_watch(w.fd, folder.c_str(), kFolderEvents | kNotThroughLink);
  if (wd < 0) return -1;
  if (!w.orphans.empty()) w.orphans.erase(folder);  // its removal is reported again
  w.watched.emplace(folder, wd);
  EntriesWatch& e = w.entries[wd];
  if (e.folder.empty()) e.folder = folder;
  return wd;
}

// Whether the watch wd stands on the folder of the stamp, taken after the
// watch was set: the folder it was first found on (before, a stamp taken
// before the watch was set, and the stamp found the same folder).
bool WatchIsOn(ChangeWatch& w, int wd, const FileStamp& before, const FileStamp& stamp) {
  const auto it = w.entries.find(wd);
  if (it == w.entries.end()) return false;
  EntriesWatch& e = it->second;
  if (e.inode == 0 && before.inode == stamp.inode && before.device == stamp.device) {
    e.device = stamp.device;
    e.inode = stamp.inode;
  }
  return e.inode != 0 && e.device == stamp.device && e.inode == stamp.inode;
}

// The watch's word on the names of the folder watched by wd, as of now
// (the reports read so far); wd -1 when its names are not watched. The
// first time, the folder's file system is asked whether it reports them.
detail::NamesWatch NamesWatchLocked(ChangeWatch& w, int wd) {
  detail::NamesWatch names;
  const auto it = w.entries.find(wd);
  if (wd < 0 || it == w.entries.end() || w.mountFd < 0) return names;
  EntriesWatch& e = it->second;
  if (e.reportsNames < 0) {
    struct statfs fs {};
    detail::CountSystemCalls();
    e.reportsNames = ::statfs(e.folder.c_str(), &fs) == 0 &&
                     detail::FileSystemReportsNames(static_cast<std::int64_t>(fs.f_type));
    std::lock_guard<std::mutex> lock(remoteForTestsMutex);
    if (!remoteForTests.empty() && e.folder.compare(0, remoteForTests.size(), remoteForTests) == 0)
      e.reportsNames = 0;
  }
  if (e.reportsNames == 0) return names;
  names.wd = wd;
  names.generation = e.generation;
  names.epoch = w.epoch;
  return names;
}

// Watches a folder reached through symbolic links: each folder that holds a
// link met on the way (its entries: a link pointed elsewhere, removed or
// made is reported) and every folder above it, and the folder where the
// path leads (real) and every folder above it, as for a plain path. The
// path is walked as the kernel walks it, one component at a time. False
// when it cannot be walked (a component missing, a loop of links) or a
// watch cannot be set.
bool WatchThroughLinksLocked(ChangeWatch& w, const std::string& folder, std::string& real) {
  // The components still to walk, the next one last.
  std::vector<std::string> rest;
  auto push = [&rest](std::string_view path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
      std::size_t end = path.find('/', at);
      if (end == std::string_view::npos) end = path.size();
      if (end > at) parts.emplace_back(path.substr(at, end - at));
      at = end + 1;
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
  };
  push(folder);
  std::string at;  // the folder reached, without links ("" for the root)
  std::vector<std::string> linkFolders;
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.back());
    rest.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      at.resize(at.empty() ? 0 : at.find_last_of('/'));
      continue;
    }
    const std::string next = at + "/" + part;
    struct stat st;
    detail::CountSystemCalls();
    if (::lstat(next.c_str(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    char target[4096];
    detail::CountSystemCalls();
    const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
    if (++links > 40 || n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return false;
    linkFolders.push_back(at.empty() ? "/" : at);
    if (target[0] == '/') at.clear();
    push(std::string_view(target, static_cast<std::size_t>(n)));
  }
  real = at.empty() ? "/" : at;
  for (const std::string& holder : linkFolders) {
    if (!WatchAboveLocked(w, JoinNative(holder, "x"))) return false;
    const int wd = WatchEntriesLocked(w, holder);
    if (wd < 0) return false;
    w.entries[wd].holdsLinks = true;
  }
  if (real == "/" || !WatchAboveLocked(w, real)) return false;
  w.realFolders.insert_or_assign(folder, real);
  return true;
}

// WatchedStampOfNative, and where names is given the watch's word on the
// names of the folder the path names (NamesWatchLocked), taken with the
// stamp; in round (when given) the round of the kept stamps in which the
// watch keeps this answer, 0 when it does not keep it.
bool WatchedStamp(const std::string& native, FileStamp& stamp, detail::NamesWatch* names,
                  std::uint64_t* round = nullptr) {
  if (round) *round = 0;
  if (!watchWanted.load(std::memory_order_relaxed)) return ScopeStampOfNative(native, stamp);
  ChangeWatch& w = Watch();
  std::unique_lock<std::mutex> lock(w.mutex);
  if (!HaveWatchLocked(w)) {
    lock.unlock();
    return StampOfNative(native, stamp);
  }
  ReadReportsForScopeLocked(w);
  // Only plain paths are kept: one found is plain. No report was read since
  // a kept stamp was taken (each empties them), so the word on its folder's
  // names now is the word as of its status call.
  if (const auto it = w.stamps.find(native); it != w.stamps.end()) {
    if (names) *names = NamesWatchLocked(w, it->second.entriesWd);
    if (round) *round = w.stampsRound;
    return it->second.Answer(stamp);
  }
  if (!IsPlainAbsolute(native)) {
    lock.unlock();
    return StampOfNative(native, stamp);
  }
  // A path that cannot be watched (or a link to a file) is stamped without
  // the watch (kept for the rest of the scope).
  const std::size_t slash = native.find_last_of('/');
  const std::string holder = native.substr(0, std::max<std::size_t>(slash, 1));
  if (w.unwatchable.count(holder) || w.unwatchable.count(native)) {
    lock.unlock();
    return ScopeStampOfNative(native, stamp);
  }
  // The watches first, then the status: a change after it is reported. A
  // folder is watched itself (its entries), anything else through the
  // folder that holds it; the status is taken again once that watch is set.
  // Where the path goes through links, the watches are set where the links
  // lead (real), and on the folders that hold the links.
  std::string real = native;
  if (const auto it = w.realFolders.find(holder); it != w.realFolders.end()) {
    real = JoinNative(it->second, std::string_view(native).substr(slash + 1));
  } else if (!WatchAboveLocked(w, native)) {
    std::string realHolder;
    if (!WatchThroughLinksLocked(w, holder, realHolder)) {
      w.unwatchable.insert(holder);
      lock.unlock();
      return ScopeStampOfNative(native, stamp);
    }
    real = JoinNative(realHolder, std::string_view(native).substr(slash + 1));
  }
  bool exists = StampOfNative(native, stamp);
  const bool folder = exists && stamp.isDirectory;
  if (folder) {
    // A folder that is itself a link: its entries where it leads.
    std::string realFolder = real;
    if (const auto it = w.realFolders.find(real); it != w.realFolders.end()) {
      realFolder = it->second;
    } else if (WatchEntriesLocked(w, real) < 0 && !WatchThroughLinksLocked(w, real, realFolder)) {
      w.unwatchable.insert(native);
      return exists;
    }
    real = std::move(realFolder);
  }
  const std::string realHolder = real.substr(0, std::max<std::size_t>(real.find_last_of('/'), 1));
  int wd = -1;
  detail::NamesWatch word;
  // A folder whose watch stands on another folder than the one its path
  // names now (the one watched removed while something holds it, or
  // replaced under it) is watched again, once.
  FileStamp before = stamp;  // (taken before any watch of the path was set)
  for (int attempt = 0; attempt < 2; ++attempt) {
    wd = WatchEntriesLocked(w, folder ? real : realHolder);
    if (wd < 0) {
      w.unwatchable.insert(folder ? native : holder);
      return exists;
    }
    // The folder that holds a watched folder is watched too, before the
    // status below: the folder may have been emptied before its own watch
    // was set (reports of it never read), then be removed while a file of
    // it is open, which only its holder reports.
    if (folder) WatchHolderLocked(w, real);
    // The word on the folder's names before its status below: a change of
    // names after the status changes the word.
    if (names && folder) word = NamesWatchLocked(w, wd);
    // Again, of where the path leads and without following a link: a link
    // to a file is not kept (its file's folder is not watched).
    struct stat st;
    detail::CountSystemCalls();
    if (::lstat(real.c_str(), &st) != 0) {
      exists = false;
    } else if (S_ISLNK(st.st_mode)) {
      w.unwatchable.insert(native);
      return StampOfNative(native, stamp);
    } else {
      exists = true;
      detail::StampFromStat(st, stamp);
    }
    if (exists && stamp.isDirectory != folder) return exists;
    if (!folder || !exists || WatchIsOn(w, wd, before, stamp)) break;
    w.watched.erase(real);
    before = stamp;
    if (attempt == 1) return exists;  // not kept: looked at again next time
  }
  if (names && exists) *names = word;
  w.stamps.insert_or_assign(native, KeptStamp(exists, stamp, folder ? wd : -1));
  if (round) *round = w.stampsRound;
  return exists;
}

}  // namespace

bool WatchedStampOfNative(const std::string& native, FileStamp& stamp) {
  return WatchedStamp(native, stamp, nullptr);
}

namespace detail {

bool WatchedFolderStamp(const std::string& native, FileStamp& stamp, NamesWatch& names,
                        std::uint64_t* round) {
  names = NamesWatch{};
  return WatchedStamp(native, stamp, &names, round);
}

bool NamesUnchanged(const NamesWatch& names, std::uint64_t* round) {
  if (round) *round = 0;
  if (names.wd < 0 || !watchWanted.load(std::memory_order_relaxed)) return false;
  ChangeWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.fd < 0) return false;
  ReadReportsForScopeLocked(w);
  if (round) *round = w.stampsRound;
  const auto it = w.entries.find(names.wd);
  return names.epoch == w.epoch && it != w.entries.end() &&
         it->second.generation == names.generation;
}

NamesWatch CurrentNamesWatch(const std::string& folder) {
  if (!watchWanted.load(std::memory_order_relaxed)) return NamesWatch{};
  ChangeWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.fd < 0) return NamesWatch{};
  // The word as of the reports read last: names read after them are the
  // folder's while no later report tells a change (an older word is only
  // stricter). No system call: a folder whose file system was not yet
  // asked whether it reports names gives none.
  const auto it = w.watched.find(folder);
  if (it == w.watched.end()) return NamesWatch{};
  const auto e = w.entries.find(it->second);
  if (e == w.entries.end() || e->second.reportsNames <= 0) return NamesWatch{};
  return NamesWatchLocked(w, it->second);
}

bool FileSystemReportsNames(std::int64_t type) {
  if (RemoteFileSystem(type)) return false;
  const auto t = static_cast<std::uint32_t>(type);
  return t != 0x9FA0 /* proc */ && t != 0x62656572 /* sysfs */;
}

void TreatAsRemoteForTests(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(remoteForTestsMutex);
  remoteForTests = prefix;
}

void SetWatchReadsForTests(int reads) { readsForTests.store(reads, std::memory_order_relaxed); }

void ChangeMountsForTests() { mountChangesForTests.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t WatchesMade() { return watchesMade.load(std::memory_order_relaxed); }

void WantTheWatch() {
  if (!watchWanted.load(std::memory_order_relaxed) && forkHandlersRegistered)
    watchWanted.store(true, std::memory_order_relaxed);
}

}  // namespace detail

std::uint64_t FoldersGoneSince(std::uint64_t seen, std::vector<std::string>& natives) {
  natives.clear();
  ChangeWatch& w = Watch();
  std::lock_guard<std::mutex> lock(w.mutex);
  const std::uint64_t first = w.goneCount - w.gone.size();
  for (std::uint64_t n = std::max(seen, first); n < w.goneCount; ++n)
    natives.push_back(w.gone[static_cast<std::size_t>(n - first)]);
  return w.goneCount;
}

}  // namespace plat
