// Kept folder listings under the change watch: in a process whose watch
// watches a folder's names (inotify on a local file system), the watch, not
// the folder's times, decides whether a kept listing holds; a folder whose
// names cannot be watched keeps the direct look and the 2 s rule.

#include "platform/src/names_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plat/config.h"
#include "plat/cp932.h"
#include "plat/file_stamp.h"
#include "plat/open_files.h"
#include "platform/src/derived_store_detail.h"
#include "platform/src/folder_names.h"
#include "support/test_util.h"

using testutil::TempDir;

namespace {

// The watch is set up once a call (a scope) has ended in the process.
void StartTheWatch() { plat::StampScope call; }

// Whether the listing of a CP932 folder, taken in a call of its own, finds
// a name.
bool ListedInACall(const std::string& folder, const char* name) {
  plat::StampScope call;
  const auto listing = plat::GetFolderListing(folder.c_str());
  return listing && listing->Contains(name);
}

std::shared_ptr<const plat::FolderListing> ListingInACall(const std::string& folder) {
  plat::StampScope call;
  return plat::GetFolderListing(folder.c_str());
}

// Sets a folder's modification time back to a moment (the status-change
// time follows the clock): as `touch -d` with an old time, or a file
// system that keeps or misreports its times.
bool SetTimesBack(const std::string& native, std::int64_t modifiedNs) {
  const struct timespec times[2] = {
      {static_cast<time_t>(modifiedNs / 1000000000), static_cast<long>(modifiedNs % 1000000000)},
      {static_cast<time_t>(modifiedNs / 1000000000), static_cast<long>(modifiedNs % 1000000000)}};
  return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

// A name made, removed, renamed within, renamed into and renamed out of a
// folder whose kept listing the watch watches is seen at the next call,
// with the folder's times counting as settled and set back to those its
// listing was taken at: the watch decides, not the times. While nothing
// changes, a name the kept listing lacks costs no status call of the
// folder, and an absence a caller kept stops holding once a name comes.
TEST(WatchedNames, ANameMadeRemovedOrRenamedIsSeenWhateverTheFolderTimesSay) {
  StartTheWatch();
  const testutil::SettledClock settled;
  TempDir top;
  const std::string data = top.Native("data"), other = top.Native("other");
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_TRUE(testutil::WriteBytes(data + "/a.dat", "a"));
  ASSERT_TRUE(testutil::WriteBytes(other + "/moved.dat", "m"));
  const std::string folder = top.Sys("data");

  EXPECT_TRUE(ListedInACall(folder, "A.DAT"));
  const auto kept = ListingInACall(folder);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->Contains("NEW.DAT"));
  {
    plat::StampScope call;
    const uint64_t before = plat::SystemCallCount();
    EXPECT_EQ(plat::GetFolderListing(folder.c_str()), kept);
    EXPECT_FALSE(kept->Contains("NEW.DAT"));
    EXPECT_TRUE(kept->AbsenceHolds());
    EXPECT_LE(plat::SystemCallCount() - before, 1u) << "the read of the watch alone";
  }
  plat::FileStamp first;
  ASSERT_TRUE(plat::StampOfNative(data, first));

  struct Change {
    const char* what;
    std::function<bool()> make;
    const char* present;  // null for none
    const char* absent;
    bool adds;  // a name comes: an absence found before no longer holds
  };
  const Change changes[] = {
      {"made", [&] { return testutil::WriteBytes(data + "/New.dat", "n"); }, "NEW.DAT", "NONE.DAT",
       true},
      {"removed", [&] { return unlink((data + "/New.dat").c_str()) == 0; }, nullptr, "NEW.DAT",
       false},
      {"renamed within",
       [&] { return rename((data + "/a.dat").c_str(), (data + "/b.dat").c_str()) == 0; }, "B.DAT",
       "A.DAT", true},
      {"renamed into",
       [&] { return rename((other + "/moved.dat").c_str(), (data + "/moved.dat").c_str()) == 0; },
       "MOVED.DAT", "NONE.DAT", true},
      {"renamed out",
       [&] { return rename((data + "/b.dat").c_str(), (other + "/b.dat").c_str()) == 0; }, nullptr,
       "B.DAT", false},
  };
  for (const Change& change : changes) {
    // Kept, its names read, and an absence found in it.
    const auto before = ListingInACall(folder);
    ASSERT_TRUE(before) << change.what;
    EXPECT_FALSE(before->Contains("NONE.DAT")) << change.what;
    ASSERT_EQ(ListingInACall(folder), before) << change.what << ": kept";

    ASSERT_TRUE(change.make()) << change.what;
    ASSERT_TRUE(SetTimesBack(data, first.modifiedNs)) << change.what;
    plat::StampScope call;
    if (change.adds) {
      EXPECT_FALSE(before->AbsenceHolds()) << change.what;
    }
    const auto after = plat::GetFolderListing(folder.c_str());
    ASSERT_TRUE(after) << change.what;
    EXPECT_NE(after, before) << change.what;
    if (change.present) {
      EXPECT_TRUE(after->Contains(change.present)) << change.what;
    }
    EXPECT_FALSE(after->Contains(change.absent)) << change.what;
  }
}

// The folder moved away or removed and made again under its name, and a
// folder above it moved away and made again: the next call lists the
// folder that the name names now.
TEST(WatchedNames, AFolderMovedOrRemovedAndMadeAgainIsListedAnew) {
  StartTheWatch();
  const testutil::SettledClock settled;
  TempDir top;
  const std::string up = top.Native("up"), data = up + "/data";
  ASSERT_EQ(mkdir(up.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  ASSERT_TRUE(testutil::WriteBytes(data + "/a.dat", "a"));
  const std::string folder = top.Sys("up\\data");
  auto remake = [&](const char* name) {
    return mkdir(data.c_str(), 0755) == 0 && testutil::WriteBytes(data + "/" + name, "x");
  };
  ASSERT_TRUE(ListedInACall(folder, "A.DAT"));
  ASSERT_FALSE(ListedInACall(folder, "B.DAT"));

  ASSERT_EQ(rename(data.c_str(), (up + "/old").c_str()), 0);
  ASSERT_TRUE(remake("b.dat"));
  EXPECT_TRUE(ListedInACall(folder, "B.DAT")) << "moved away";
  EXPECT_FALSE(ListedInACall(folder, "A.DAT")) << "moved away";

  std::filesystem::remove_all(data);
  ASSERT_TRUE(remake("c.dat"));
  EXPECT_TRUE(ListedInACall(folder, "C.DAT")) << "removed";
  EXPECT_FALSE(ListedInACall(folder, "B.DAT")) << "removed";

  ASSERT_EQ(rename(up.c_str(), top.Native("up-old").c_str()), 0);
  ASSERT_EQ(mkdir(up.c_str(), 0755), 0);
  ASSERT_TRUE(remake("d.dat"));
  EXPECT_TRUE(ListedInACall(folder, "D.DAT")) << "the folder above moved away";
  EXPECT_FALSE(ListedInACall(folder, "C.DAT")) << "the folder above moved away";
}

// Today's rule, for a folder whose names are not watched: a listing of the
// folder just changed answers only the call that took it; with its times
// settled, it is kept and a name it lacks is confirmed by a status call of
// the folder in each call; a name made is found. The failed checks as bits
// (0: none), so that a child of fork can report them.
int CheckTheDirectLookAndThe2sRule(const TempDir& dir) {
  int failed = 0;
  if (!testutil::WriteBytes(dir.Native("a.dat"), "a")) return 1;
  const auto first = ListingInACall(dir.path());
  const auto second = ListingInACall(dir.path());
  if (!first || !second || first == second) failed |= 2;  // changed within the settle time
  const testutil::SettledClock settled;
  const auto kept = ListingInACall(dir.path());
  if (!kept || ListingInACall(dir.path()) != kept || kept->Contains("NEW.DAT")) failed |= 4;
  for (int call = 0; call < 2 && kept; ++call) {
    plat::StampScope scope;
    const uint64_t before = plat::SystemCallCount();
    if (!kept->AbsenceHolds()) failed |= 8;
    if (plat::SystemCallCount() == before) failed |= 16;  // a direct look at the folder
  }
  if (!testutil::WriteBytes(dir.Native("New.dat"), "n")) return failed | 1;
  if (!ListedInACall(dir.path(), "NEW.DAT")) failed |= 32;
  return failed;
}

// Folders taken as on a file system of another machine while it lives.
class RemoteFolders {
 public:
  explicit RemoteFolders(const std::string& prefix) { plat::detail::TreatAsRemoteForTests(prefix); }
  ~RemoteFolders() { plat::detail::TreatAsRemoteForTests(""); }
  RemoteFolders(const RemoteFolders&) = delete;
  RemoteFolders& operator=(const RemoteFolders&) = delete;
};

// A folder on a file system of another machine (NFS, SMB, FUSE, ...) may
// change without a report: the watch does not decide there.
TEST(WatchedNames, AFolderOnAnotherMachinesFileSystemKeepsTheDirectLookAndThe2sRule) {
  StartTheWatch();
  TempDir dir;
  const RemoteFolders remote(dir.path());
  EXPECT_EQ(CheckTheDirectLookAndThe2sRule(dir), 0) << "failed checks (bits)";
}

// A process that cannot make a watch (no descriptor left when it first
// wanted one) keeps the same rule.
// One list of the file systems of other machines serves the watch and the
// store: neither is trusted on any of them; the watch is not trusted on
// proc or sysfs either (their names change without a report), where a
// store could still be kept; local disk file systems take both.
TEST(WatchedNames, TheWatchAndTheStoreTakeTheSameFileSystemsForRemote) {
  for (const std::int64_t type :
       {0x6969ll,     0x517Bll,     0xFF534D42ll, 0xFE534D42ll, 0x65735546ll, 0x73757245ll,
        0x5346414Fll, 0x6B414653ll, 0x564Cll,     0x01021997ll, 0x00C36400ll, 0x01161970ll,
        0x7461636Fll, 0x0BD00BD0ll, 0x47504653ll, 0xAAD7AAEAll, 0x20030528ll, 0x13661366ll,
        0x786F4256ll, 0xBACBACBCll, 0x7C7C6673ll}) {
    EXPECT_FALSE(plat::detail::FileSystemReportsNames(type)) << std::hex << type;
    EXPECT_FALSE(plat::detail::StoreAllowedOnFileSystem(type)) << std::hex << type;
  }
  for (const std::int64_t type : {0x9FA0ll, 0x62656572ll}) {
    EXPECT_FALSE(plat::detail::FileSystemReportsNames(type)) << std::hex << type;
    EXPECT_TRUE(plat::detail::StoreAllowedOnFileSystem(type)) << std::hex << type;
  }
  for (const std::int64_t type : {0xEF53ll, 0x01021994ll, 0x58465342ll, 0x9123683Ell}) {
    EXPECT_TRUE(plat::detail::FileSystemReportsNames(type)) << std::hex << type;
    EXPECT_TRUE(plat::detail::StoreAllowedOnFileSystem(type)) << std::hex << type;
  }
}

TEST(WatchedNames, WithoutAWatchTheDirectLookAndThe2sRuleStay) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks open descriptors (UBSan's look at a vtable
  // takes a pipe): without a free one they report objects that are sound.
  GTEST_SKIP() << "no free file descriptor for the sanitizers";
#endif
  TempDir dir;
  // In a child, which starts as a new process does: no watch yet.
  EXPECT_EQ(testutil::RunInChildWithin(30000,
                                       [&] {
                                         struct rlimit was {};
                                         if (getrlimit(RLIMIT_NOFILE, &was) != 0) return 64;
                                         const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
                                         if (lowest < 0) return 64;
                                         close(lowest);
                                         struct rlimit none = was;
                                         none.rlim_cur = static_cast<rlim_t>(lowest);
                                         plat::FileStamp stamp;
                                         StartTheWatch();
                                         if (setrlimit(RLIMIT_NOFILE, &none) != 0) return 64;
                                         plat::WatchedStampOfNative(
                                             dir.path(), stamp);  // the watch cannot be made
                                         if (setrlimit(RLIMIT_NOFILE, &was) != 0) return 64;
                                         return CheckTheDirectLookAndThe2sRule(dir);
                                       }),
            0)
      << "failed checks (bits)";
}

// A process short of descriptors (a soft limit of 64, every descriptor
// taken): an open of the layer that fails for want of one takes the
// watch's (the watch and the mount table) and succeeds. Without the watch
// every answer stays right (stamps are checked directly: a name made is
// found, one removed is gone), and it is not made again while the share of
// descriptors is lowered; once descriptors are free and the share is no
// longer lowered, it comes back and watches. The failed checks as bits.
int CheckTheWatchGivesWayAndComesBack(const TempDir& dir) {
  if (!testutil::WriteBytes(dir.Native("a.dat"), "a") ||
      !testutil::WriteBytes(dir.Native("b.dat"), "b"))
    return 1;
  StartTheWatch();
  if (!ListedInACall(dir.path(), "A.DAT") || !ListedInACall(dir.path(), "B.DAT")) return 1;
  const std::uint64_t made = plat::detail::WatchesMade();
  const std::size_t kept = plat::KeptDescriptorCount();
  struct rlimit was {};
  if (made == 0 || kept < 2 || getrlimit(RLIMIT_NOFILE, &was) != 0 || was.rlim_max < 64) return 1;
  struct rlimit low = was;
  low.rlim_cur = 64;
  if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 1;
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  int failed = 0;
  plat::ReadOnlyFile file;
  if (!file.Open(dir.Native("a.dat"))) failed |= 2;
  if (plat::KeptDescriptorCount() > kept - 2) failed |= 4;  // the watch's given back
  file.Close();
  for (int n = 0; n < 4; ++n) {
    close(taken.back());
    taken.pop_back();
  }
  if (!testutil::WriteBytes(dir.Native("c.dat"), "c") || unlink(dir.Native("b.dat").c_str()) != 0)
    return failed | 1;
  if (!ListedInACall(dir.path(), "C.DAT") || ListedInACall(dir.path(), "B.DAT")) failed |= 8;
  if (plat::detail::WatchesMade() != made) failed |= 16;  // made again while short
  // Descriptors free again: a second later it is still away while the
  // share is lowered, and back once it is not.
  for (const int fd : taken) close(fd);
  if (setrlimit(RLIMIT_NOFILE, &was) != 0) return failed | 1;
  usleep(1100000);
  if (!ListedInACall(dir.path(), "A.DAT") || plat::detail::WatchesMade() != made) failed |= 16;
  plat::detail::RestoreShareForTests();
  for (int wait = 0; wait < 50 && plat::detail::WatchesMade() == made; ++wait) {
    ListedInACall(dir.path(), "A.DAT");
    if (plat::detail::WatchesMade() == made) usleep(100000);
  }
  if (plat::detail::WatchesMade() != made + 1) failed |= 32;  // not back
  // Back, it watches: a name made is found, and a listing kept answers for
  // the read of the watch alone.
  if (!testutil::WriteBytes(dir.Native("d.dat"), "d") || !ListedInACall(dir.path(), "D.DAT"))
    failed |= 64;
  const auto listing = ListingInACall(dir.path());
  plat::StampScope call;
  const std::uint64_t calls = plat::SystemCallCount();
  if (!listing || plat::GetFolderListing(dir.path().c_str()) != listing ||
      plat::SystemCallCount() - calls > 1)
    failed |= 64;
  return failed;
}

TEST(WatchedNames, TheWatchGivesItsDescriptorsBackWhenAFileCannotBeOpenedAndComesBackLater) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "no free file descriptor for the sanitizers";
#endif
  TempDir dir;
  // In a child, which starts as a new process does: no watch yet.
  EXPECT_EQ(
      testutil::RunInChildWithin(30000, [&] { return CheckTheWatchGivesWayAndComesBack(dir); }), 0)
      << "failed checks (bits; 2: the open failed; 4: the watch kept its descriptors; 8: a "
         "wrong answer without the watch; 16: made again while short or while the share was "
         "lowered; 32: not back; 64: back "
         "but not watching)";
}

// A folder of 1,000 files that gains a file between runs of calls (a host
// writing its logs beside its configuration file), its times never
// settled: the missing adrslib.ini there costs at most one listing of the
// folder per change, not one per call, and the file is read once it comes.
TEST(WatchedNames, AChangingFolderOfManyFilesIsListedAtMostOncePerChange) {
  StartTheWatch();
  TempDir dir;
  auto writeLog = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "host-%05d.log", n);
    return testutil::WriteBytes(dir.Native(name), "entry\n");
  };
  for (int n = 0; n < 1000; ++n) ASSERT_TRUE(writeLog(n));
  const std::string ini = dir.Sys("adrslib.ini");
  auto valueInACall = [&] {
    plat::StampScope call;
    return plat::ReadProfileInt("AdrsLib", "FLFC", 7, ini.c_str());
  };
  EXPECT_EQ(valueInACall(), 7);
  constexpr int kChanges = 10;
  constexpr int kCallsPerChange = 50;
  const uint64_t readsBefore = plat::detail::FolderNamesReads();
  for (int change = 0; change < kChanges; ++change) {
    ASSERT_TRUE(writeLog(1000 + change));
    for (int call = 0; call < kCallsPerChange; ++call) ASSERT_EQ(valueInACall(), 7);
  }
  EXPECT_LE(plat::detail::FolderNamesReads() - readsBefore, static_cast<uint64_t>(kChanges))
      << "listings of the folder";
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("adrslib.ini"), "[AdrsLib]\r\nFLFC=3\r\n"));
  EXPECT_EQ(valueInACall(), 3);
}

// How many reports the kernel queues for the watch before it loses them; 0
// when it cannot be told.
long QueuedReportsLimit() {
  std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  return in >> limit ? limit : 0;
}

// Reports lost (the queue of the watch overflowed) count as every name
// changed: every kept listing is taken again, those of folders where
// nothing changed too, and answers as its folder stands.
TEST(WatchedNames, LostReportsDropEveryKeptListing) {
  const long limit = QueuedReportsLimit();
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "the queue's limit is " << limit;
  StartTheWatch();
  TempDir a, b, busy;
  ASSERT_TRUE(testutil::WriteBytes(a.Native("a.dat"), "a"));
  ASSERT_TRUE(testutil::WriteBytes(b.Native("b.dat"), "b"));
  const auto keptA = ListingInACall(a.path());
  const auto keptB = ListingInACall(b.path());
  ASSERT_TRUE(ListingInACall(busy.path()));  // watched too
  ASSERT_TRUE(keptA && keptB);
  ASSERT_EQ(ListingInACall(a.path()), keptA);
  ASSERT_EQ(ListingInACall(b.path()), keptB);
  // Three reports a file (made, closed, removed), more than the queue holds,
  // with no call between them to read any.
  const long files = limit / 3 + 1000;
  for (long n = 0; n < files; ++n) {
    const std::string name = busy.Native("f" + std::to_string(n));
    ASSERT_TRUE(testutil::WriteBytes(name, ""));
    ASSERT_EQ(unlink(name.c_str()), 0);
  }
  const auto afterA = ListingInACall(a.path());
  const auto afterB = ListingInACall(b.path());
  ASSERT_TRUE(afterA && afterB);
  EXPECT_NE(afterA, keptA);
  EXPECT_NE(afterB, keptB);
  EXPECT_TRUE(afterA->Contains("A.DAT"));
  EXPECT_FALSE(afterA->Contains("B.DAT"));
  // The reports left are read by the calls that follow: then a kept
  // listing holds again for the read of the watch alone.
  bool quiet = false;
  for (int call = 0; call < 100 && !quiet; ++call) {
    const uint64_t before = plat::SystemCallCount();
    const auto again = ListingInACall(a.path());
    quiet = plat::SystemCallCount() - before <= 1 && again && again->Contains("A.DAT");
  }
  EXPECT_TRUE(quiet);
}

// Reports lost count as every name changed also where a look reads the
// overflowed queue to its end (a queue set smaller than a look reads, as
// the test sets the look's reads past the queue): a name made in a folder
// whose kept listing holds, its report lost with the others, is found at
// the next call though the folder's times are set back.
TEST(WatchedNames, LostReportsReadToTheQueuesEndCountAsEveryNameChanged) {
  const long limit = QueuedReportsLimit();
  if (limit <= 0 || limit > 100000) GTEST_SKIP() << "the queue's limit is " << limit;
  StartTheWatch();
  const testutil::SettledClock settled;
  TempDir b, busy;
  ASSERT_TRUE(testutil::WriteBytes(b.Native("b.dat"), "b"));
  const auto keptB = ListingInACall(b.path());
  ASSERT_TRUE(keptB);
  ASSERT_EQ(ListingInACall(b.path()), keptB);
  ASSERT_TRUE(ListingInACall(busy.path()));  // watched too
  plat::FileStamp first;
  ASSERT_TRUE(plat::StampOfNative(b.path(), first));
  struct ReadsBack {
    ~ReadsBack() { plat::detail::SetWatchReadsForTests(0); }
  } readsBack;
  plat::detail::SetWatchReadsForTests(1 << 20);
  const long files = limit / 3 + 1000;
  for (long n = 0; n < files; ++n) {
    const std::string name = busy.Native("f" + std::to_string(n));
    ASSERT_TRUE(testutil::WriteBytes(name, ""));
    ASSERT_EQ(unlink(name.c_str()), 0);
  }
  ASSERT_TRUE(testutil::WriteBytes(b.Native("late.dat"), "l"));
  ASSERT_TRUE(SetTimesBack(b.path(), first.modifiedNs));
  const auto afterB = ListingInACall(b.path());
  ASSERT_TRUE(afterB);
  EXPECT_NE(afterB, keptB);
  EXPECT_TRUE(afterB->Contains("LATE.DAT"));
  EXPECT_TRUE(afterB->Contains("B.DAT"));
}

// Runs a check in a child of fork, in a mount namespace of its own whose
// mounts stay out of the machine's (none propagates back), and gives its
// exit status: the failed checks as bits, kNoMounts where this process may
// not mount.
constexpr int kNoMounts = 77;

// (In a child of fork, which starts as a new process does: no watch yet;
// waited for 60 s at most.)
int InMountNamespaceOfItsOwn(const std::function<int()>& check) {
  return testutil::RunInChildWithin(60000, [&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return kNoMounts;
    return check();
  });
}

// A mount at a watched folder's path or above it sends no report of the
// folder's names: a bind mount swapped there, a copy mounted over the
// folder, a copy mounted over the folder above it. Each time the next call
// lists the folder the path names now, as a new process would, and a file
// added there afterwards is found (the watch stands on the folder mounted).
TEST(WatchedNames, AMountAtAWatchedFolderOrAboveItIsSeenAtTheNextCall) {
  TempDir top;
  const int failed = InMountNamespaceOfItsOwn([&] {
    StartTheWatch();
    const std::string blue = top.Native("blue"), green = top.Native("green");
    const std::string up = top.Native("up"), data = up + "/data";
    for (const std::string& folder : {blue, green, up, data})
      if (mkdir(folder.c_str(), 0755) != 0) return 1;
    if (!testutil::WriteBytes(blue + "/a.dat", "a") ||
        !testutil::WriteBytes(green + "/a.dat", "a") ||
        !testutil::WriteBytes(green + "/b.dat", "b"))
      return 1;
    const std::string folder = top.Sys("up\\data");
    // Listed and kept, B.DAT found missing in it; then mounted over
    // (mount() true), B.DAT found at the next call, then C.DAT made there
    // and found too.
    int bit = 2;
    int failures = 0;
    auto check = [&](const std::function<bool()>& mountOver, const std::string& at) {
      const bool before = ListedInACall(folder, "A.DAT") && !ListedInACall(folder, "B.DAT") &&
                          ListingInACall(folder) == ListingInACall(folder);
      if (!before || !mountOver()) failures |= bit;
      if (!ListedInACall(folder, "B.DAT")) failures |= bit << 1;
      if (!testutil::WriteBytes(at + "/c.dat", "c") || !ListedInACall(folder, "C.DAT"))
        failures |= bit << 2;
      bit <<= 3;
    };
    auto copyOfGreen = [&](const std::string& to) {
      return testutil::WriteBytes(to + "/a.dat", "a") && testutil::WriteBytes(to + "/b.dat", "b");
    };
    // A bind mount of one folder, swapped for a bind mount of another.
    if (mount(blue.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0) return 1;
    check(
        [&] {
          return umount(data.c_str()) == 0 &&
                 mount(green.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) == 0;
        },
        data);
    if (umount(data.c_str()) != 0 || unlink((green + "/c.dat").c_str()) != 0) return 1;
    if (!testutil::WriteBytes(data + "/a.dat", "a")) return 1;
    // A copy mounted over the folder.
    check(
        [&] {
          return mount("copy", data.c_str(), "tmpfs", 0, "size=1m") == 0 && copyOfGreen(data);
        },
        data);
    if (umount(data.c_str()) != 0) return 1;
    // A copy mounted over the folder above it.
    check(
        [&] {
          return mount("copy", up.c_str(), "tmpfs", 0, "size=1m") == 0 &&
                 mkdir(data.c_str(), 0755) == 0 && copyOfGreen(data);
        },
        data);
    return failures;
  });
  if (failed == kNoMounts) GTEST_SKIP() << "this process may not mount";
  EXPECT_EQ(failed, 0) << "failed checks (bits; 1: setting up)";
}

// A folder named relative to the working folder is listed where it leads
// and kept under the watch as an absolute one is: 200 calls list it once,
// each costing the read of the watch and one look at the working folder; a
// name made there is found at the next call; and the same text names the
// other folder once the working folder changes.
TEST(WatchedNames, AFolderNamedRelativelyIsWatchedAsAnAbsoluteOne) {
  StartTheWatch();
  TempDir first, second;
  for (const TempDir* top : {&first, &second}) {
    ASSERT_EQ(mkdir(top->Native("data").c_str(), 0755), 0);
    ASSERT_TRUE(testutil::WriteBytes(top->Native("data/a.dat"), "a"));
  }
  ASSERT_TRUE(testutil::WriteBytes(second.Native("data/second.dat"), "2"));
  {
    const testutil::InWorkingFolder in(first.path());
    ASSERT_TRUE(in.Entered());
    ASSERT_TRUE(ListedInACall("data", "A.DAT"));
    const std::uint64_t reads = plat::detail::FolderNamesReads();
    const std::uint64_t calls = plat::SystemCallCount();
    constexpr int kCalls = 200;
    for (int call = 0; call < kCalls; ++call) {
      plat::StampScope scope;
      const auto listing = plat::GetFolderListing("data\\");
      ASSERT_TRUE(listing && listing->Contains("A.DAT") && !listing->Contains("NONE.DAT"));
      EXPECT_EQ(listing->NativeFolder(), first.Native("data"));
    }
    EXPECT_LE(plat::detail::FolderNamesReads() - reads, 1u) << "listings of the folder";
    EXPECT_LE(plat::SystemCallCount() - calls, 2u * kCalls + 8) << "system calls";
    ASSERT_TRUE(testutil::WriteBytes(first.Native("data/new.dat"), "n"));
    EXPECT_TRUE(ListedInACall("data", "NEW.DAT"));
    EXPECT_FALSE(ListedInACall("data", "SECOND.DAT"));
  }
  const testutil::InWorkingFolder in(second.path());
  ASSERT_TRUE(in.Entered());
  EXPECT_TRUE(ListedInACall("data", "SECOND.DAT"));
  EXPECT_FALSE(ListedInACall("data", "NEW.DAT"));
}

// A folder removed while a file in it is still open reports nothing itself
// (the file holds it): the folder that holds it tells, once a name was
// removed from the watched folder, and the folder is reported gone to the
// caches kept by folder at the next call; so is one renamed away. (The
// folders given up with an old watch are looked at just before, at a change
// of the mount table, and not again for a tenth of a second: their look
// would also find the folder gone.)
TEST(WatchedNames, TheHoldingFolderReportsAWatchedFolderRemovedOrRenamedGone) {
  StartTheWatch();
  TempDir top;
  const std::string data = top.Native("data"), moved = top.Native("moved");
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(moved.c_str(), 0755), 0);
  for (const std::string& folder : {data, moved}) {
    ASSERT_TRUE(testutil::WriteBytes(folder + "/a.dat", "a"));
    ASSERT_TRUE(testutil::WriteBytes(folder + "/b.dat", "b"));
  }
  auto goneSince = [](std::uint64_t seen, const std::string& folder) {
    std::vector<std::string> gone;
    plat::FoldersGoneSince(seen, gone);
    return std::find(gone.begin(), gone.end(), folder) != gone.end();
  };
  ASSERT_TRUE(ListedInACall(top.Sys("data"), "A.DAT"));
  plat::detail::ChangeMountsForTests();
  ASSERT_TRUE(ListedInACall(top.Sys("data"), "A.DAT"));
  ASSERT_TRUE(ListedInACall(top.Sys("moved"), "A.DAT"));
  const int open = ::open((data + "/a.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(open, 0);
  // A name removed from each: the next call reads the reports.
  ASSERT_EQ(unlink((data + "/b.dat").c_str()), 0);
  ASSERT_EQ(unlink((moved + "/b.dat").c_str()), 0);
  ASSERT_FALSE(ListedInACall(top.Sys("data"), "B.DAT"));
  ASSERT_FALSE(ListedInACall(top.Sys("moved"), "B.DAT"));
  std::vector<std::string> none;
  const std::uint64_t seen = plat::FoldersGoneSince(0, none);

  // Each at a call of its own: the folder renamed away reports itself,
  // after which every folder watched would be looked at anew.
  ASSERT_EQ(unlink((data + "/a.dat").c_str()), 0);
  ASSERT_EQ(rmdir(data.c_str()), 0);
  plat::FileStamp stamp;
  {
    plat::StampScope call;  // a call reads the reports
    EXPECT_FALSE(plat::WatchedStampOfNative(data, stamp));
  }
  EXPECT_TRUE(goneSince(seen, data)) << "removed while a file in it is open";
  ASSERT_EQ(rename(moved.c_str(), top.Native("away").c_str()), 0);
  {
    plat::StampScope call;
    EXPECT_FALSE(plat::WatchedStampOfNative(moved, stamp));
  }
  EXPECT_TRUE(goneSince(seen, moved)) << "renamed away";
  close(open);
}

// A folder emptied before the watch on it was set (its reports of the names
// removed never read: gone with a watch started anew after a mount change,
// or made before the folder was first watched), then removed while a file
// of it is still open (which its own watch never reports) and made again:
// the folder that holds it tells, and the next call lists the new folder.
TEST(WatchedNames, AFolderEmptiedBeforeItsWatchAndRemovedWhileAFileOfItIsOpenIsListedAnew) {
  StartTheWatch();
  TempDir top;
  for (const bool mountsChange : {true, false}) {
    SCOPED_TRACE(mountsChange ? "the watch started anew" : "first watched when emptied");
    const std::string name = mountsChange ? "data" : "other";
    const std::string data = top.Native(name), sys = top.Sys(name);
    auto make = [&] {
      return mkdir(data.c_str(), 0755) == 0 && testutil::WriteBytes(data + "/a.dat", "a") &&
             testutil::WriteBytes(data + "/b.dat", "b");
    };
    ASSERT_TRUE(make());
    if (mountsChange) {
      ASSERT_TRUE(ListedInACall(sys, "A.DAT"));
    }
    const int open = ::open((data + "/a.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    ASSERT_EQ(unlink((data + "/a.dat").c_str()), 0);
    ASSERT_EQ(unlink((data + "/b.dat").c_str()), 0);
    if (mountsChange) plat::detail::ChangeMountsForTests();
    EXPECT_FALSE(ListedInACall(sys, "A.DAT"));
    ASSERT_EQ(rmdir(data.c_str()), 0);
    ASSERT_TRUE(make());
    EXPECT_TRUE(ListedInACall(sys, "A.DAT"));
    EXPECT_TRUE(ListedInACall(sys, "B.DAT"));
    close(open);
  }
}

// A folder watched before a mount change and not asked for since (its
// watch given up with the old one) is still reported gone once removed,
// without being asked for again, as is one with another folder made at its
// path: by the calls of the next few tenths of a second, however many
// folders given up still stand (they are looked at in turn, a few at a
// time).
TEST(WatchedNames, AFolderGivenUpWithAnOldWatchIsReportedGoneOnceRemoved) {
  StartTheWatch();
  TempDir top;
  constexpr int kStanding = 200;
  std::vector<std::string> names = {"removed", "remade", "other"};
  for (int n = 0; n < kStanding; ++n) names.push_back("kept" + std::to_string(n));
  for (const std::string& name : names) {
    ASSERT_EQ(mkdir(top.Native(name).c_str(), 0755), 0);
    ASSERT_TRUE(testutil::WriteBytes(top.Native(name) + "/a.dat", "a"));
    if (name != "other") {
      ASSERT_TRUE(ListedInACall(top.Sys(name), "A.DAT"));
    }
  }
  plat::detail::ChangeMountsForTests();
  ASSERT_TRUE(ListedInACall(top.Sys("other"), "A.DAT"));  // the watch starts anew
  std::vector<std::string> none;
  const std::uint64_t seen = plat::FoldersGoneSince(0, none);
  const std::string removed = top.Native("removed"), remade = top.Native("remade");
  ASSERT_GT(std::filesystem::remove_all(removed), 0u);
  // Another folder put at the path (made before the old one goes, so that
  // it cannot take the old one's inode number again).
  ASSERT_EQ(mkdir((remade + ".new").c_str(), 0755), 0);
  ASSERT_GT(std::filesystem::remove_all(remade), 0u);
  ASSERT_EQ(rename((remade + ".new").c_str(), remade.c_str()), 0);
  for (int call = 0; call < kStanding / 64 + 2; ++call) {
    usleep(120000);
    ASSERT_TRUE(ListedInACall(top.Sys("other"), "A.DAT"));
  }
  std::vector<std::string> gone;
  plat::FoldersGoneSince(seen, gone);
  auto reported = [&](const std::string& folder) {
    return std::find(gone.begin(), gone.end(), folder) != gone.end();
  };
  EXPECT_TRUE(reported(removed));
  EXPECT_TRUE(reported(remade)) << "another folder at its path";
  EXPECT_FALSE(reported(top.Native("kept0")));
  EXPECT_FALSE(reported(top.Native("other")));
  // (Folders of earlier tests of the process may be reported too.)
  const auto mine = std::count_if(gone.begin(), gone.end(), [&](const std::string& folder) {
    return plat::NativeIsWithin(folder, top.path());
  });
  EXPECT_EQ(mine, 2) << testing::PrintToString(gone);
}

// Names read while a name is made in the folder (the watch reading that
// report before they are kept) are kept under the word taken before they
// were read: the next lookup reads them again and finds the name.
bool madeWhileRead = false;
std::string folderMadeIn;

void MakeANameWhileRead(const std::string& folder) {
  if (madeWhileRead || folder != folderMadeIn) return;
  madeWhileRead = true;
  testutil::WriteBytes(folder + "/late.dat", "l");
  // Another thread (outside any call) reads the watch's reports now.
  std::thread([folder] {
    plat::FileStamp stamp;
    plat::WatchedStampOfNative(folder, stamp);
  }).join();
}

TEST(WatchedNames, NamesReadBeforeAChangeAreNotKeptUnderTheLaterWord) {
  StartTheWatch();
  TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.dat"), "a"));
  const std::string folder = dir.Native("");
  const std::string native = folder.substr(0, folder.size() - 1);
  plat::FileStamp stamp;
  plat::detail::NamesWatch word;
  ASSERT_TRUE(plat::detail::WatchedFolderStamp(native, stamp, word));
  if (word.wd < 0) GTEST_SKIP() << "the temporary folder's names are not watched";
  folderMadeIn = native;
  madeWhileRead = false;
  plat::detail::SetNamesReadHookForTests(MakeANameWhileRead);
  bool kept = true;
  const auto first = plat::detail::NamesOfFolder(native, stamp, &kept, nullptr);
  plat::detail::SetNamesReadHookForTests(nullptr);
  ASSERT_TRUE(madeWhileRead);
  ASSERT_TRUE(first);
  EXPECT_FALSE(kept);
  const auto again = plat::detail::NamesOfFolder(native, stamp, &kept, nullptr);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ExactElseFolded("late.dat", true)) << "the kept names answered";
  EXPECT_FALSE(kept);
}

// A change of the mount table closes the old watch apart: a caller's calls
// go on (with a new watch) while the old one's close is slow, and a listing
// taken before the change does not answer after it. (In a new run of the
// test program, which starts as a new process does: the closing thread is
// its own; a child of fork of a process that had one would close old
// watches itself.)
std::atomic<bool> callsDone{false};
std::atomic<int> closesSeen{0};
std::atomic<int> closesAfterCalls{0};

std::int64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits (3 s at most) for the caller's calls to be done.
void SlowClose() {
  closesSeen.fetch_add(1);
  const std::int64_t until = MonotonicMs() + 3000;
  while (!callsDone.load() && MonotonicMs() < until) usleep(1000);
  if (callsDone.load()) closesAfterCalls.fetch_add(1);
}

// folder: a native folder of the caller's (with its '/').
int CheckTheOldWatchIsClosedApart(const std::string& folder) {
  StartTheWatch();
  if (!testutil::WriteBytes(folder + "a.dat", "a")) return 1;
  std::string sys;
  if (!plat::cp932::FromUtf8(folder, sys)) return 1;
  const auto before = ListingInACall(sys);
  if (!before || ListingInACall(sys) != before) return 1;
  int failed = 0;
  plat::detail::SetWatchCloseHookForTests(SlowClose);
  const std::uint64_t made = plat::detail::WatchesMade();
  plat::detail::ChangeMountsForTests();
  std::shared_ptr<const plat::FolderListing> after;
  for (int call = 0; call < 20; ++call) after = ListingInACall(sys);
  callsDone = true;
  // The close is made apart: waited for (5 s at most) before the hook goes.
  for (int wait = 0; wait < 5000 && closesAfterCalls.load() == 0; ++wait) usleep(1000);
  plat::detail::SetWatchCloseHookForTests(nullptr);
  if (plat::detail::WatchesMade() - made != 1) failed |= 2;
  if (closesSeen.load() != 1) failed |= 4;
  if (closesAfterCalls.load() != 1) failed |= 8;  // a caller waited for the close
  // A listing taken before the change answered after it.
  if (!after || after == before || !after->Contains("A.DAT")) failed |= 16;
  // The new watch watches: a name made is found.
  if (!testutil::WriteBytes(folder + "b.dat", "b") || !ListedInACall(sys, "B.DAT")) failed |= 32;
  return failed;
}

constexpr const char* kCloseCheckFolder = "KORT_TEST_CLOSE_CHECK_FOLDER";

TEST(WatchedNames, AMountChangeClosesTheOldWatchApartFromTheCallers) {
  // The run of the check: exits with its failed checks.
  if (const char* folder = std::getenv(kCloseCheckFolder)) {
    const int failed = CheckTheOldWatchIsClosedApart(folder);
    std::fflush(stdout);
    _exit(failed == 0 ? testutil::kCheckedAlone : failed);
  }
  TempDir dir;
  EXPECT_EQ(testutil::RunTestAlone("WatchedNames.AMountChangeClosesTheOldWatchApartFromTheCallers",
                                   std::string(kCloseCheckFolder) + "=" + dir.Native(""), 60000),
            testutil::kCheckedAlone)
      << "failed checks (bits; 8: a caller waited for the close; 0: the run ran no test; "
         "negative: it died, or hung)";
}

// While the closing thread is slow, at most eight old watches wait for it:
// past them a caller that lets one go closes it itself, so that the
// descriptors stay bounded however fast the mount table changes.
std::thread::id callerThread;
std::atomic<int> closesByTheCaller{0};
std::atomic<bool> closerReleased{false};

// Holds the closing thread (5 s at most) until released.
void HoldTheClosingThread() {
  if (std::this_thread::get_id() == callerThread) {
    closesByTheCaller.fetch_add(1);
    return;
  }
  const std::int64_t until = MonotonicMs() + 5000;
  while (!closerReleased.load() && MonotonicMs() < until) usleep(1000);
}

TEST(WatchedNames, AtMostEightOldWatchesWaitForTheClosingThread) {
  StartTheWatch();
  TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.dat"), "a"));
  ASSERT_TRUE(ListedInACall(dir.path(), "A.DAT"));
  callerThread = std::this_thread::get_id();
  closesByTheCaller = 0;
  closerReleased = false;
  plat::detail::SetWatchCloseHookForTests(HoldTheClosingThread);
  const int before = testutil::OpenDescriptors();
  constexpr int kChanges = 16;
  int most = 0;
  for (int change = 0; change < kChanges; ++change) {
    plat::detail::ChangeMountsForTests();
    EXPECT_TRUE(ListedInACall(dir.path(), "A.DAT"));
    most = std::max(most, testutil::OpenDescriptors() - before);
  }
  closerReleased = true;
  for (int wait = 0; wait < 5000 && testutil::OpenDescriptors() > before; ++wait) usleep(1000);
  plat::detail::SetWatchCloseHookForTests(nullptr);
  // One in the closing thread's hands and eight waiting, at most.
  EXPECT_LE(most, 9) << "old watches held at once";
  EXPECT_GE(closesByTheCaller.load(), kChanges - 9);
  EXPECT_EQ(testutil::OpenDescriptors(), before);
}

// Mounts made and removed together, with no call between them, cost one new
// watch at the next call: the changes count as one.
TEST(WatchedNames, ABurstOfMountChangesMakesOneNewWatch) {
  TempDir top;
  const int failed = InMountNamespaceOfItsOwn([&] {
    StartTheWatch();
    const std::string data = top.Native("data"), spot = top.Native("spot");
    if (mkdir(data.c_str(), 0755) != 0 || mkdir(spot.c_str(), 0755) != 0 ||
        !testutil::WriteBytes(data + "/a.dat", "a") || !ListedInACall(top.Sys("data"), "A.DAT"))
      return 1;
    int failures = 0;
    const std::uint64_t made = plat::detail::WatchesMade();
    for (int n = 0; n < 20; ++n)
      if (mount("burst", spot.c_str(), "tmpfs", 0, "size=1m") != 0 || umount(spot.c_str()) != 0)
        return 1;
    if (!ListedInACall(top.Sys("data"), "A.DAT")) failures |= 2;
    if (plat::detail::WatchesMade() - made != 1) failures |= 4;
    // Made through the tests' own change: the same.
    for (int n = 0; n < 20; ++n) plat::detail::ChangeMountsForTests();
    if (!ListedInACall(top.Sys("data"), "A.DAT")) failures |= 8;
    if (plat::detail::WatchesMade() - made != 2) failures |= 16;
    return failures;
  });
  if (failed == kNoMounts) GTEST_SKIP() << "this process may not mount";
  EXPECT_EQ(failed, 0) << "failed checks (bits; 1: setting up)";
}

}  // namespace
