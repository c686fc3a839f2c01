// A long-lived process that matches in a new data folder path at each
// deployment, the old folder removed (blue/green deployments): what the
// process keeps per data folder (listings, folder names, the dictionaries,
// the index kind) is bounded and let go when the change watch reports the
// folder removed, so that the heap and the watches stay flat, and every
// deployment answers as the data says.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "matching/match_entries.h"
#include "plat/file_stamp.h"
#include "plat/path.h"
#include "sample_folder.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;

// The process's inotify watches, as the kernel lists them.
int WatchCount() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("inotify wd:", 0) == 0) ++count;
  }
  return count;
}

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A copy of the sample folder's files under a new folder, each a hard link
// where the two folders share a file system (else a copy).
bool Deploy(const std::string& sampleNative, const std::string& to) {
  if (mkdir(to.c_str(), 0755) != 0) return false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sampleNative)) {
    const fs::path target = fs::path(to) / entry.path().filename();
    if (link(entry.path().c_str(), target.c_str()) != 0 &&
        !fs::copy_file(entry.path(), target, error))
      return false;
  }
  return true;
}

// The answer of the buffer entry ("" for none) in a data folder (CP932).
std::string Answer(const char* address, const std::string& folder) {
  char buffer[4096] = "";
  char message[kMessageSize] = "";
  char text[256];
  std::snprintf(text, sizeof text, "%s", address);
  if (!MatchAddressesToBuffer(buffer, sizeof buffer, text, 0, 1, folder.c_str(), message, 0, 1, 1,
                              1, 1, 1, 1, "VRG_EXTEND"))
    return std::string("failed: ") + message;
  return buffer;
}

// 1,500 deployments (450 under the sanitizers, without the heap's count,
// which their allocators keep apart): after the first 300, while the
// process's open data files are as many as it keeps, the heap grows by
// less than 1 KiB a deployment and the watches not at all; every answer is
// the sample folder's.
TEST(DataFolderCaches, ANewFolderPathForEachDeploymentKeepsTheHeapAndWatchesFlat) {
  const std::string sample = sample::Folder();
  if (sample.empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  std::string sampleNative;
  ASSERT_TRUE(plat::path::Resolve(sample.c_str(), false, sampleNative));
  { plat::StampScope call; }  // the watch starts once a call has ended
  const char* const addresses[] = {"東京都千代田区丸の内一丁目１番１号", "東京都幻野市丸の内1-1-8"};
  std::vector<std::string> expected;
  for (const char* address : addresses) expected.push_back(Answer(address, sample));
  ASSERT_EQ(expected[0].rfind("failed", 0), std::string::npos) << expected[0];
  // By then the process holds as many data files open as it keeps (their
  // folders stay in being, and watched, while they are open).
  constexpr int kWarm = 300;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kDeployments = 450;
  constexpr bool kCountHeap = false;
#else
  constexpr int kDeployments = 1500;
  constexpr bool kCountHeap = true;
#endif
  testutil::TempDir top;
  std::string previous;
  int wrong = 0;
  std::size_t heapWarm = 0;
  int watchesWarm = 0;
  for (int n = 0; n < kDeployments; ++n) {
    const std::string name = "release-" + std::to_string(n);
    ASSERT_TRUE(Deploy(sampleNative, top.Native(name))) << name;
    for (std::size_t a = 0; a < expected.size(); ++a)
      if (Answer(addresses[a], top.Sys(name)) != expected[a]) ++wrong;
    if (!previous.empty()) fs::remove_all(previous);
    previous = top.Native(name);
    if (n == kWarm) {
      heapWarm = HeapInUse();
      watchesWarm = WatchCount();
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(WatchCount(), watchesWarm) << "watches after " << kWarm << " deployments";
  if (kCountHeap) {
    const double perDeployment = (static_cast<double>(HeapInUse()) - static_cast<double>(heapWarm)) /
                                 (kDeployments - 1 - kWarm);
    EXPECT_LT(perDeployment, 1024.0) << "bytes of heap per deployment";
  }
}

}  // namespace
