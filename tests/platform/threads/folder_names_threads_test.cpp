// The kept names of folders used from several threads at once (also run
// under ThreadSanitizer): searches of names under another letter case,
// listings and their lookups, while other threads make files in the same
// folders and so replace the names kept for them; and listings kept under
// the change watch while threads make and remove files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plat/file.h"
#include "plat/file_stamp.h"
#include "plat/path.h"
#include "support/test_util.h"

namespace {

TEST(FolderNamesThreads, KeptNamesAreSafeWhileOtherThreadsMakeFiles) {
  testutil::TempDir dir;
  for (const char* name : {"Shared.txt", "Other.dat"})
    ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), "x"));
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // A scope on every other round: kept names answer within it.
        std::optional<plat::StampScope> scope;
        if (i % 2 == 0) scope.emplace();
        std::string native;
        // Another case: a search of the folder's names.
        if (!plat::path::Resolve(dir.Sys("SHARED.TXT").c_str(), false, native) ||
            native != dir.Native("Shared.txt"))
          ++wrong;
        const auto listing = plat::GetFolderListing(dir.path().c_str());
        if (!listing || !listing->Contains("OTHER.DAT") || listing->Contains("NONE.DAT")) ++wrong;
        // A new file changes the folder: every thread's next look takes
        // new names while others may still use the old ones.
        const std::string made = "T" + std::to_string(t) + "_" + std::to_string(i) + ".TMP";
        plat::File file;
        if (!file.Open(dir.Sys(made).c_str(), plat::ModeWrite | plat::ModeCreate)) ++wrong;
        file.Close();
        if (!plat::path::Resolve(dir.Sys(made).c_str(), false, native)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(testutil::FolderNames(dir.path()).size(), 2u + kThreads * kRounds);
}

// Under the change watch, a thread's call sees the names as they stood when
// the call began, whichever thread read the watch's reports of them: each
// thread makes a file and removes the one it made before, then in a call
// of its own finds the new name in the folder's listing and not the old
// one, while the other threads do the same in the same folder.
TEST(FolderNamesThreads, AWatchedListingShowsWhatAThreadMadeBeforeItsCall) {
  { plat::StampScope call; }  // the watch starts once a call has ended
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("Shared.txt"), "x"));
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string before;
      for (int i = 0; i < kRounds; ++i) {
        const std::string made = "W" + std::to_string(t) + "_" + std::to_string(i) + ".TMP";
        if (!testutil::WriteBytes(dir.Native(made), "y")) ++wrong;
        if (!before.empty() && unlink(dir.Native(before).c_str()) != 0) ++wrong;
        plat::StampScope call;
        const auto listing = plat::GetFolderListing(dir.path().c_str());
        if (!listing || !listing->Contains(made.c_str()) || !listing->Contains("SHARED.TXT") ||
            (!before.empty() && listing->Contains(before.c_str())))
          ++wrong;
        before = made;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

long long MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A data folder removed and made again under its name, over and over, while
// another thread keeps calling: each call first looks a missing name up
// among the folder's names (a search under another letter case, as a
// lookup of an optional file does), then asks the folder's listing for its
// files and keeps one of them open until its next call. A call made while
// the folder stood whole finds them all: names read while it was being made
// again are never kept under a word of the watch taken after them, and the
// folder removed while a file of it is open (which reports nothing itself)
// is seen through the folder that holds it. The folder is made again every
// 20 and 50 ms (under the sanitizers 40 and 100 ms), for 0.6 s each.
TEST(FolderNamesThreads, AFolderRemadeWhileAnotherThreadCallsIsAnsweredAsItStands) {
  { plat::StampScope call; }  // the watch starts once a call has ended
  testutil::TempDir top;
  const std::string data = top.Native("data");
  const std::string folder = top.Sys("data");
  const std::string missing = top.Sys("data\\USER.TXT");
  auto make = [&] {
    return mkdir(data.c_str(), 0755) == 0 && testutil::WriteBytes(data + "/a.dat", "a") &&
           testutil::WriteBytes(data + "/b.dat", "b");
  };
  ASSERT_TRUE(make());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kSlower = 2;
#else
  constexpr int kSlower = 1;
#endif
  for (const int everyMs : {20, 50}) {
    std::atomic<unsigned> version{0};  // odd while the folder is made again
    std::atomic<bool> stop{false};
    std::atomic<int> failedMakes{0};
    std::thread remaker([&] {
      while (!stop.load()) {
        usleep(static_cast<useconds_t>(everyMs * kSlower * 1000));
        version.fetch_add(1);
        // Emptied, then removed a moment later (while the calling thread
        // still holds a file of it open), then made again.
        for (const char* name : {"/a.dat", "/b.dat"}) unlink((data + name).c_str());
        usleep(2000);
        if (rmdir(data.c_str()) != 0 || !make()) ++failedMakes;
        version.fetch_add(1);
      }
    });
    int whole = 0;
    int wrong = 0;
    plat::ReadOnlyFile held;
    const long long end = MonotonicMs() + 600;
    while (MonotonicMs() < end) {
      const unsigned before = version.load();
      bool found = false;
      {
        plat::StampScope call;
        std::string native;
        plat::path::Resolve(missing.c_str(), false, native);
        const auto listing = plat::GetFolderListing(folder.c_str());
        found = listing && listing->Find("A.DAT", native) && listing->Contains("B.DAT");
        // Kept open until the next call, as the process keeps its data
        // files open: a folder removed stays in being while they are.
        if (found) held.Open(native);
      }
      if (version.load() != before || before % 2 != 0) continue;  // not whole all along
      ++whole;
      if (!found) ++wrong;
    }
    stop.store(true);
    remaker.join();
    EXPECT_EQ(failedMakes.load(), 0) << everyMs << " ms";
    EXPECT_GT(whole, 0) << everyMs << " ms";
    EXPECT_EQ(wrong, 0) << everyMs << " ms: wrong answers of " << whole << " calls";
  }
}

}  // namespace
