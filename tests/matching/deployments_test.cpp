// A long-lived process that matches in a new data folder path at each
// deployment, the old folder removed (blue/green deployments): what the
// process keeps per data folder (listings, folder names, the dictionaries,
// the index kind) is bounded and let go when the change watch reports the
// folder removed, so that the heap and the watches stay flat, and every
// deployment answers as the data says.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/message.h"
#include "matching/match_entries.h"
#include "plat/file_stamp.h"
#include "plat/path.h"
#include "platform/src/names_watch.h"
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

// What a run of deployments found.
struct Deployments {
  int wrong = 0;
  int failedDeploys = 0;
  int watchesWarm = 0;
  int watchesMost = 0;  // the most at any deployment after the warm ones
  double heapPerDeployment = 0;
};

// Deploys the sample under a new folder n times, matching the addresses in
// each and removing the one before; the heap and watches counted after
// warm deployments.
Deployments Deploy(const std::string& sampleNative, const char* const* addresses,
                   const std::vector<std::string>& expected, int n, int warm,
                   bool mountsChange) {
  Deployments out;
  testutil::TempDir top;
  // Linked from a copy of the sample: a link changes its file's times, and
  // the sample's stay as other tests find them.
  const std::string source = top.Native("source");
  std::error_code error;
  fs::copy(sampleNative, source, error);
  if (error) {
    out.failedDeploys = n;
    return out;
  }
  std::string previous;
  std::size_t heapWarm = 0;
  for (int d = 0; d < n; ++d) {
    const std::string name = "release-" + std::to_string(d);
    if (!testutil::LinkFolderFiles(source, top.Native(name))) ++out.failedDeploys;
    for (std::size_t a = 0; a < expected.size(); ++a)
      if (Answer(addresses[a], top.Sys(name)) != expected[a]) ++out.wrong;
    // A mount change seen by the next call: the watch starts anew, and the
    // folder removed next is no longer watched.
    if (mountsChange) plat::detail::ChangeMountsForTests();
    if (!previous.empty()) fs::remove_all(previous);
    previous = top.Native(name);
    if (d == warm) {
      heapWarm = HeapInUse();
      out.watchesWarm = WatchCount();
    }
    if (d >= warm && d % 10 == 0) out.watchesMost = std::max(out.watchesMost, WatchCount());
  }
  out.heapPerDeployment =
      (static_cast<double>(HeapInUse()) - static_cast<double>(heapWarm)) / (n - 1 - warm);
  return out;
}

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

// 1,500 deployments (450 under the sanitizers, without the heap's count,
// which their allocators keep apart), in a child process (the data files
// it keeps open are not the other tests'); mountsChange: a change of the
// mount table after each deployment's calls.
Deployments RunDeployments(bool mountsChange) {
  Deployments found;
  found.failedDeploys = -1;
  const std::string sample = sample::Folder();
  std::string sampleNative;
  if (!plat::path::Resolve(sample.c_str(), false, sampleNative)) return found;
  const char* const addresses[] = {"東京都千代田区丸の内一丁目１番１号", "東京都幻野市丸の内1-1-8"};
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return found;
  const pid_t child = fork();
  if (child < 0) return found;
  if (child == 0) {
    close(pipeEnds[0]);
    // Where it may, in a mount namespace of its own: mounts made elsewhere
    // on the machine start the watch anew, and the old ones, closed apart,
    // hold their watches a moment longer than the count allows for.
    testutil::MountNamespaceOfItsOwn();
    { plat::StampScope call; }  // the watch starts once a call has ended
    std::vector<std::string> expected;
    for (const char* address : addresses) expected.push_back(Answer(address, sample));
    Deployments out;
    if (expected[0].rfind("failed", 0) == 0)
      out.wrong = -1;
    else
      out = Deploy(sampleNative, addresses, expected, kDeployments, kWarm, mountsChange);
    const bool written = write(pipeEnds[1], &out, sizeof out) == sizeof out;
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  const bool read = ::read(pipeEnds[0], &found, sizeof found) == sizeof found;
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !read || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    found.failedDeploys = -1;
  return found;
}

// After the first 300 deployments, while the process's open data files
// are as many as it keeps, the heap grows by less than 1 KiB a deployment
// and the watches stay within a few of their count then; every answer is
// the sample folder's.
TEST(DataFolderCaches, ANewFolderPathForEachDeploymentKeepsTheHeapAndWatchesFlat) {
  if (sample::Folder().empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  const Deployments found = RunDeployments(false);
  EXPECT_EQ(found.failedDeploys, 0) << "-1: the run failed";
  EXPECT_EQ(found.wrong, 0) << "-1: the sample folder gave no answer";
  // The watches come and go with the removed folders whose files the
  // process still holds open (given back at the file cache's next check):
  // a few more or fewer than after the warm deployments, never one more for
  // each deployment.
  EXPECT_LE(found.watchesMost, found.watchesWarm + 32)
      << "watches after " << kWarm << " deployments: " << found.watchesWarm;
  if (kCountHeap) {
    EXPECT_LT(found.heapPerDeployment, 1024.0) << "bytes of heap per deployment";
  }
}

// The same while the mount table changes at every deployment: the folder
// removed was watched only by a watch given up since, and is still let go
// of (the watch looks at the folders it gave up), so the heap stays flat.
TEST(DataFolderCaches, DeploymentsWhileMountsChangeKeepTheHeapFlat) {
  if (sample::Folder().empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  const Deployments found = RunDeployments(true);
  EXPECT_EQ(found.failedDeploys, 0) << "-1: the run failed";
  EXPECT_EQ(found.wrong, 0) << "-1: the sample folder gave no answer";
  if (kCountHeap) {
    EXPECT_LT(found.heapPerDeployment, 1024.0) << "bytes of heap per deployment";
  }
}

}  // namespace
