// Children forked while threads of their parent first use the change watch,
// the kept listings and the kept folder names (also run under
// ThreadSanitizer): a child never waits on something its parent's threads
// were making or held at the fork, and answers as its parent would.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "plat/file_stamp.h"
#include "support/test_util.h"

namespace {

constexpr const char* kForkCheckFolder = "KORT_TEST_WATCH_FORK_FOLDER";
constexpr int kThreads = 8;
constexpr int kForks = 16;

// One call as an entry makes it: the folder's listing, a name found there
// and one not, a file's watched stamp.
bool ACall(const std::string& folder) {
  plat::StampScope call;
  const auto listing = plat::GetFolderListing(folder.c_str());
  plat::FileStamp stamp;
  return listing && listing->Contains("F7.DAT") && !listing->Contains("NONE.DAT") &&
         plat::WatchedStampOfNative(folder + "/f7.dat", stamp) && stamp.size == 2;
}

// In a new process: 8 threads make their first calls while the process
// forks 16 children, one every few microseconds. Each child makes two
// calls (the second with a change watch of its own) and must end within
// 5 s of the last fork. The failed checks as bits.
int ForkWhileThreadsFirstUseTheWatch(const std::string& folder) {
  const testutil::SettledClock settled;  // kept listings answer the children too
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int call = 0; call < 20; ++call)
        if (!ACall(folder)) wrong.fetch_add(1);
    });
  go = true;
  std::vector<pid_t> children;
  for (int n = 0; n < kForks; ++n) {
    const pid_t child = fork();
    if (child == 0) _exit(ACall(folder) && ACall(folder) ? 0 : 1);
    if (child > 0) children.push_back(child);
    for (int spin = 0; spin < 2000 * n; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  for (std::thread& thread : threads) thread.join();
  int failed = wrong.load() == 0 ? 0 : 1;
  if (children.size() != kForks) failed |= 2;
  for (const pid_t child : children) {
    const int status = testutil::ReapWithin(child, 5000);
    if (status == testutil::kStillRunning)
      failed |= 4;  // hung
    else if (status != 0)
      failed |= 8;
  }
  return failed;
}

TEST(WatchFork, ChildrenForkedWhileThreadsFirstUseTheWatchEndAndAnswer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's own allocator may be locked by another thread at the
  // fork, and a child that allocates then waits for good.
  GTEST_SKIP() << "a sanitizer's allocator is not fork-safe while other threads allocate";
#endif
  if (const char* folder = std::getenv(kForkCheckFolder)) {
    const int failed = ForkWhileThreadsFirstUseTheWatch(folder);
    std::fflush(stdout);
    _exit(failed == 0 ? testutil::kCheckedAlone : failed);
  }
  testutil::TempDir dir;
  for (int n = 0; n < 100; ++n)
    ASSERT_TRUE(testutil::WriteBytes(dir.Native("f" + std::to_string(n) + ".dat"), "ab"));
  // Each run a new process, whose first calls are those of its threads.
  constexpr int kRuns = 10;
  for (int run = 0; run < kRuns; ++run)
    ASSERT_EQ(
        testutil::RunTestAlone("WatchFork.ChildrenForkedWhileThreadsFirstUseTheWatchEndAndAnswer",
                               std::string(kForkCheckFolder) + "=" + dir.path(), 120000),
        testutil::kCheckedAlone)
        << "run " << run
        << ": failed checks (bits; 1: a wrong answer in the parent; 4: a child hung; 8: a child "
           "answered wrongly or died)";
}

}  // namespace
