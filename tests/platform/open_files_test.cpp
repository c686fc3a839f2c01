// Opens of the layer that find no free descriptor ask the keeper of the
// files a layer above keeps open to give some back, and are tried again.

#include "plat/open_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "plat/fault_injection.h"
#include "plat/file.h"
#include "plat/file_stamp.h"
#include "support/test_util.h"

namespace {

// The keeper's one file and the times it was asked.
int keptFile = -1;
int asked = 0;

std::size_t CloseTheKeptFile() {
  ++asked;
  if (keptFile < 0) return 0;
  close(keptFile);
  keptFile = -1;
  return 1;
}

// In a forked child whose every descriptor is taken, the last by the
// keeper: opens of several kinds, with the keeper and without. The child's
// exit status says what failed (0: nothing).
int OpensWithoutAFreeDescriptor(const std::string& file) {
  struct rlimit was {};
  if (getrlimit(RLIMIT_NOFILE, &was) != 0) return 10;
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free descriptor
  if (lowest < 0) return 11;
  close(lowest);
  struct rlimit full = was;
  full.rlim_cur = static_cast<rlim_t>(lowest) + 1;
  if (setrlimit(RLIMIT_NOFILE, &full) != 0) return 12;
  keptFile = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (keptFile != lowest) return 13;
  // Without a keeper the open fails for want of a descriptor.
  plat::File plain;
  if (plain.Open(file.c_str(), plat::ModeRead) || plain.LastErrno() != EMFILE) return 20;
  if (asked != 0) return 21;
  plat::AddOpenFileKeeper(&CloseTheKeptFile);
  plat::File f;
  if (!f.Open(file.c_str(), plat::ModeRead)) return 30;
  if (asked != 1 || keptFile != -1) return 31;
  // Nothing left to give back: the open fails as before, its errno kept.
  plat::ReadOnlyFile image;
  if (image.Open(file)) return 40;
  if (errno != EMFILE || asked != 2) return 41;
  f.Close();
  if (!image.Open(file)) return 42;
  plat::RemoveOpenFileKeeper(&CloseTheKeptFile);
  return 0;
}

TEST(OpenFileKeeper, AnOpenThatFindsNoDescriptorIsTriedAgainOnceTheKeeperGivesOneBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own checks open descriptors (UBSan's look at a vtable
  // takes a pipe): without a free one they report objects that are sound.
  GTEST_SKIP() << "no free file descriptor for the sanitizers";
#endif
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.txt"), "abc"));
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(OpensWithoutAFreeDescriptor(dir.Native("a.txt")));
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

// In a forked child whose share of descriptors is four times what the
// layers keep: an open that finds no free descriptor lowers the share to
// half of what is kept, and it stays lowered, a new reading of the limit
// included, for half a minute (a second later it still is, and after 28.5
// seconds; after 31 it is not). The child's exit status says what failed
// (0: nothing).
int AShortageLowersTheShare(const std::string& file) {
  plat::detail::RestoreShareForTests();  // (a shortage of an earlier test ended)
  const plat::KeptDescriptors kept(10);
  const std::size_t held = plat::KeptDescriptorCount();
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 16 * held) return 10;
  limit.rlim_cur = 16 * held;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
  if (plat::ReadOpenFileShare() != 4 * held) return 12;
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  plat::File f;
  const bool opened = f.Open(file.c_str(), plat::ModeRead);
  for (int fd : taken) close(fd);
  if (opened || f.LastErrno() != EMFILE) return 20;
  if (plat::KeptDescriptorShare() != held / 2) return 21;
  if (plat::ReadOpenFileShare() != held / 2) return 22;
  // A while, not a moment: a second later the share is still lowered (the
  // images would otherwise take the descriptors back at once).
  usleep(1100000);
  if (plat::KeptDescriptorShare() != held / 2) return 24;
  plat::detail::PassShareTimeForTests(27400000000);
  if (!plat::DescriptorShareLowered() || plat::KeptDescriptorShare() != held / 2) return 25;
  // ... and not for good: the images may take their room back.
  plat::detail::PassShareTimeForTests(2500000000);
  if (plat::DescriptorShareLowered() || plat::KeptDescriptorShare() != 4 * held) return 26;
  return 0;
}

TEST(DescriptorShareOfTheLayers, AShortageLowersTheShareForAWhile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "no free file descriptor for the sanitizers";
#endif
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.txt"), "abc"));
  EXPECT_EQ(testutil::RunInChildWithin(
                60000, [&] { return AShortageLowersTheShare(dir.Native("a.txt")); }),
            0);
}

// The change watch's descriptor and the mount table it polls count among
// the descriptors the layers keep, from the moment they are opened; a child
// of fork starts without them, and without counting them.
int TheWatchCounts(const std::string& file) {
  const std::size_t before = plat::KeptDescriptorCount();
  { plat::StampScope call; }  // the watch starts once a call has ended
  plat::FileStamp stamp;
  if (!plat::WatchedStampOfNative(file, stamp)) return 10;
  const std::size_t after = plat::KeptDescriptorCount();
  if (after != before + 2) return 20 + static_cast<int>(after - before);
  std::fflush(nullptr);
  return testutil::RunInChildWithin(
             30000, [&] { return plat::KeptDescriptorCount() == before ? 0 : 1; }) == 0
             ? 0
             : 30;
}

TEST(DescriptorShareOfTheLayers, TheChangeWatchCountsItsDescriptors) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.txt"), "abc"));
  EXPECT_EQ(testutil::RunInChildWithin(60000, [&] { return TheWatchCounts(dir.Native("a.txt")); }),
            0);
}

// The optional parts are asked to give back only when the keepers of reused
// files have nothing left; each keeper is asked once per shortage.
std::size_t reuseLeft = 0;
int reuseAsked = 0;
int optionalAsked = 0;
std::size_t GiveBackReused() {
  ++reuseAsked;
  if (reuseLeft == 0) return 0;
  --reuseLeft;
  return 1;
}
std::size_t GiveBackOptional() {
  ++optionalAsked;
  return 1;
}

// (In a child, which starts without the layer's optional parts: the change
// watch of the test process, a keeper of that rank, is not its.)
int TheOptionalPartsGiveBackLast() {
  plat::AddOpenFileKeeper(&GiveBackOptional, plat::KeeperRank::kOptional);
  plat::AddOpenFileKeeper(&GiveBackReused);
  plat::AddOpenFileKeeper(&GiveBackReused);  // once only
  reuseLeft = 2;
  int failed = 0;
  if (plat::GiveBackKeptFiles() != 1 || plat::GiveBackKeptFiles() != 1) failed |= 1;
  if (reuseAsked != 2 || optionalAsked != 0) failed |= 2;
  if (plat::GiveBackKeptFiles() != 1) failed |= 4;  // the reused files are all closed
  if (reuseAsked != 3 || optionalAsked != 1) failed |= 8;
  plat::RemoveOpenFileKeeper(&GiveBackOptional);
  plat::RemoveOpenFileKeeper(&GiveBackReused);
  if (plat::GiveBackKeptFiles() != 0 || optionalAsked != 1) failed |= 16;
  return failed;
}

TEST(OpenFileKeeper, TheOptionalPartsGiveBackOnlyWhenTheReusedFilesAreAllClosed) {
  EXPECT_EQ(testutil::RunInChildWithin(30000, TheOptionalPartsGiveBackLast), 0)
      << "failed checks (bits)";
}

// The fault seam fails the nth open or read from the moment it is armed,
// once, and every read of one file; counts tell a test when a call made no
// more of them.
TEST(FaultSeam, TheNthOpenOrReadFailsOnceWithTheChosenError) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.txt"), "abcdef"));
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("b.txt"), "ghijkl"));
  const std::string a = dir.Native("a.txt");
  char buf[8] = {};

  plat::FailNthForTests(plat::FaultOp::kOpen, 2, EACCES);
  plat::File first;
  ASSERT_TRUE(first.Open(a.c_str(), plat::ModeRead));
  EXPECT_FALSE(plat::FaultFiredForTests());
  plat::ReadOnlyFile second;
  EXPECT_FALSE(second.Open(a));
  EXPECT_EQ(second.OpenError(), EACCES);
  EXPECT_TRUE(plat::FaultFiredForTests());
  plat::File third;
  EXPECT_TRUE(third.Open(a.c_str(), plat::ModeRead));
  EXPECT_EQ(plat::FaultOpCountForTests(plat::FaultOp::kOpen), 3u);

  plat::FailNthForTests(plat::FaultOp::kRead, 1, EIO);
  EXPECT_EQ(first.Read(buf, 3), 0u);
  EXPECT_EQ(first.LastErrno(), EIO);
  EXPECT_EQ(third.Read(buf, 3), 3u);
  plat::ReadOnlyFile image;
  ASSERT_TRUE(image.Open(a));
  EXPECT_TRUE(image.ReadAt(1, buf, 2));
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(plat::FaultOpCountForTests(plat::FaultOp::kRead), 3u);

  plat::ClearFaultsForTests();
  ASSERT_TRUE(plat::FailReadsOfFileForTests(a.c_str(), ENXIO));
  EXPECT_FALSE(image.ReadAt(0, buf, 2));
  plat::File other;
  ASSERT_TRUE(other.Open(dir.Native("b.txt").c_str(), plat::ModeRead));
  EXPECT_EQ(other.Read(buf, 6), 6u);
  EXPECT_EQ(std::string(buf, 6), "ghijkl");
  plat::ClearFaultsForTests();
  EXPECT_FALSE(plat::FaultFiredForTests());
  EXPECT_TRUE(image.ReadAt(0, buf, 2));
  EXPECT_EQ(std::string(buf, 2), "ab");
}

}  // namespace
