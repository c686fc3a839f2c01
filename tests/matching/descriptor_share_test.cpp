// The matching entry over the shared file images: a relative data folder
// answers from the working folder of each call, and a host that holds
// three quarters of its descriptors never fails an open of its own while
// the libraries work in many data folders.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "match_line.h"
#include "plat/file_stamp.h"
#include "plat/open_files.h"
#include "plat/path.h"
#include "platform/src/derived_store_detail.h"
#include "sample_folder.h"
#include "support/test_util.h"

using testutil::Show;
using testutil::TempDir;

namespace {

namespace fs = std::filesystem;

// Texts of both prefectures of the sample data.
const char* const kTexts[] = {
    "東京都千代田区丸の内一丁目",
    "東京都瑞穂町箱根ヶ崎",
    "京都府京都市北区紫野大徳寺町",
};

// A copy of the sample data folder (its own files) at the native folder;
// with swapped, the files of Tokyo (13) hold those of Kyoto (26) under
// Tokyo's names. False on failure.
bool CopySample(const std::string& to, bool swapped = false) {
  std::string sample;
  if (!plat::path::ToNative(sample::Folder().c_str(), sample)) return false;
  std::error_code error;
  if (!fs::create_directories(to, error)) return false;
  for (const fs::directory_entry& file : fs::directory_iterator(sample, error)) {
    const std::string name = file.path().filename().string();
    fs::path from = file.path();
    if (const std::size_t at = name.find("13"); swapped && at != std::string::npos)
      from = fs::path(sample) / (name.substr(0, at) + "26" + name.substr(at + 2));
    fs::copy_file(from, fs::path(to) / name, error);
    if (error) return false;
  }
  return !error;
}

// A relative data folder "A" answers from the working folder of each call:
// one working folder whose "A" is the sample, another whose "A" holds other
// files under the same names, in turn and back again.
TEST(MatchInWorkingFolders, ARelativeDataFolderAnswersFromTheWorkingFolderOfEachCall) {
  if (sample::Folder().empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  const testutil::SettledClock settled;  // the copies count as settled
  { plat::StampScope call; }             // the change watch starts once a call has ended
  TempDir whole, partial, cache;
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  plat::detail::ForgetDerivedStore();
  ASSERT_TRUE(CopySample(whole.Native("A")));
  ASSERT_TRUE(CopySample(partial.Native("A"), true));
  std::vector<std::string> expected[2];
  for (const char* text : kTexts) {
    expected[0].push_back(matchtest::MatchLine(whole.Sys("A\\"), text));
    expected[1].push_back(matchtest::MatchLine(partial.Sys("A\\"), text));
  }
  ASSERT_NE(expected[0][0], expected[1][0]) << "Tokyo is matched by one folder's files only";
  testutil::InWorkingFolder working;
  int stale = 0;
  for (int round = 0; round < 6; ++round) {
    const int w = round % 2;
    ASSERT_TRUE(working.Enter(w == 0 ? whole.path() : partial.path()));
    for (std::size_t t = 0; t < std::size(kTexts); ++t) {
      for (const char* folder : {"A\\", ".\\A\\"}) {
        const std::string got = matchtest::MatchLine(folder, kTexts[t]);
        if (got == expected[w][t]) continue;
        if (++stale <= 3) ADD_FAILURE() << "round " << round << ": " << Show(got);
      }
    }
  }
  EXPECT_EQ(stale, 0);
  plat::detail::ForgetDerivedStore();
}

// In a child at a soft limit of 256 descriptors: the host holds 188 files
// (its standard three, whatever else it had and 185 or so of its own:
// within its three quarters) and opens one more after every answer, while
// the libraries match in every folder in turn with the store and the
// change watch. The exit status says what failed (0: nothing).
int HostOpensWhileTheLibrariesWork(const std::vector<std::string>& folders,
                                   const std::string& cache) {
  // (Where it may, apart from the machine's mounts: a mount change starts
  // the watch anew, and the old watch counts in the share until it is
  // closed apart, a moment later.)
  testutil::MountNamespaceOfItsOwn();
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 256) return 10;
  limit.rlim_cur = 256;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
  plat::detail::ForgetDerivedStore();
  { plat::StampScope call; }
  // The host's: what the process has open that the libraries do not keep.
  const int host = testutil::OpenDescriptors() - static_cast<int>(plat::KeptDescriptorCount());
  if (host < 3 || host > 20) return 12;
  std::vector<int> own;
  for (int i = host; i < 188; ++i) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 13;
    own.push_back(fd);
  }
  int failed = 0;
  int unmatched = 0;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& folder : folders) {
      for (const char* text : kTexts) {
        unmatched += matchtest::MatchLine(folder, text).rfind("1|", 0) == 0 ? 0 : 1;
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          ++failed;
          continue;
        }
        close(fd);
      }
    }
  }
  if (failed > 0) return 20;
  if (unmatched > 0) return 21;
  // What the libraries keep is no more than their quarter.
  if (testutil::OpenDescriptors() - static_cast<int>(own.size()) - host > 64) return 22;
  if (plat::KeptDescriptorCount() > 64) return 23;

  return 0;
}

TEST(DescriptorShare, AHostHoldingThreeQuartersNeverFailsAnOpenWhileTheLibrariesWork) {
  if (sample::Folder().empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  const testutil::SettledClock settled;
  TempDir dir, cache;
  // Copies, not links: every folder's files are files of their own.
  std::vector<std::string> folders;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "d" + std::to_string(i);
    ASSERT_TRUE(CopySample(dir.Native(name)));
    folders.push_back(dir.Sys(name + "\\"));
  }
  EXPECT_EQ(testutil::RunInChildWithin(
                120000, [&] { return HostOpensWhileTheLibrariesWork(folders, cache.path()); }),
            0);
}

}  // namespace
