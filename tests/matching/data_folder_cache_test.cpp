// What the process keeps per data folder (the dictionaries, the address
// index kind) within its byte budgets: a service that rotates over a few
// hundred folders keeps every one's, and a folder removed is let go.

#include "matching/data_folder_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/read_failure.h"
#include "match_line.h"
#include "matching/match_driver.h"
#include "plat/fault_injection.h"
#include "plat/file_stamp.h"
#include "plat/kept_memory.h"
#include "plat/path.h"
#include "sample_folder.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;

// One call of an entry in a data folder: its index kind and dictionaries.
bool CallIn(const std::string& folder) {
  plat::StampScope call;
  char message[kMessageSize] = "";
  CDictionaryLease lease;
  return ProbeIndexFilesCached(folder.c_str()) > 0 &&
         LeaseFolderDictionaries(folder, &lease, message) == 1;
}

class DataFolderCache : public testing::Test {
 protected:
  void SetUp() override {
    const std::string sample = sample::Folder();
    if (sample.empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
    // Where it may, apart from the machine's mounts: a mount change starts
    // the watch anew, which costs the calls counted here their folders'
    // watches and listings again.
    testutil::MountNamespaceOfItsOwn();
    std::string built;
    ASSERT_TRUE(plat::path::Resolve(sample.c_str(), false, built));
    // The folders link the files of a copy of the sample's: a link changes
    // the times of the file it links, and the build tree's files are read
    // by other tests at the same time, which keep nothing derived from a
    // file changed within the last 2 s.
    sampleNative_ = top_.Native("sample");
    std::error_code error;
    std::filesystem::copy(built, sampleNative_, error);
    ASSERT_FALSE(error) << error.message();
    { plat::StampScope call; }  // the watch starts once a call has ended
  }

  // A new folder of the sample's files under top, by its CP932 path.
  std::string NewFolder(const std::string& name) {
    if (!testutil::LinkFolderFiles(sampleNative_, top_.Native(name))) return std::string();
    return top_.Sys(name) + "\\";
  }

  testutil::TempDir top_;
  std::string sampleNative_;
};

// 120 folders used in turn, more than a bound by count would keep: once
// each was used, a call costs about the read of the watch and nothing of
// the folder's (no listing, no probe of the index, no load), on average.
TEST_F(DataFolderCache, OneHundredTwentyFoldersInRotationKeepTheirProbesAndDictionaries) {
  const testutil::SettledClock settled;  // the links count as settled
  constexpr int kFolders = 120;
  std::vector<std::string> folders;
  for (int n = 0; n < kFolders; ++n) {
    folders.push_back(NewFolder("f" + std::to_string(n)));
    ASSERT_FALSE(folders.back().empty());
  }
  for (int round = 0; round < 2; ++round)
    for (const std::string& folder : folders) ASSERT_TRUE(CallIn(folder)) << folder;
  const std::uint64_t before = plat::SystemCallCount();
  for (const std::string& folder : folders) ASSERT_TRUE(CallIn(folder)) << folder;
  const double perCall =
      static_cast<double>(plat::SystemCallCount() - before) / static_cast<double>(kFolders);
  EXPECT_LE(perCall, 2.0) << "system calls a call";
}

// The same for the scan without a prefecture: once every folder was used,
// what each folder's listing has of the prefectures' files is taken as it
// was kept, not searched for again, and every answer is the sample's.
TEST_F(DataFolderCache, OneHundredTwentyFoldersInRotationKeepWhatTheirListingsHave) {
  const testutil::SettledClock settled;  // the links count as settled
  testutil::TempDir cache;
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  constexpr int kFolders = 120;
  std::vector<std::string> folders;
  for (int n = 0; n < kFolders; ++n) {
    folders.push_back(NewFolder("p" + std::to_string(n)));
    ASSERT_FALSE(folders.back().empty());
  }
  const std::string text = "千代田区丸の内一丁目";
  const std::string expected = matchtest::MatchLine(folders[0], text);
  ASSERT_EQ(expected.substr(0, 2), "1|") << expected;
  for (const std::string& folder : folders) ASSERT_EQ(matchtest::MatchLine(folder, text), expected);
  const std::uint64_t before = PrefectureListingSearches();
  for (const std::string& folder : folders) ASSERT_EQ(matchtest::MatchLine(folder, text), expected);
  EXPECT_EQ(PrefectureListingSearches() - before, 0u) << "listings searched again";
}

// A folder removed is let go of at the next folder kept, however far the
// budget is.
TEST_F(DataFolderCache, AFolderRemovedIsDroppedFromTheDictionaryCache) {
  const testutil::SettledClock settled;
  const std::string gone = NewFolder("gone");
  ASSERT_FALSE(gone.empty());
  ASSERT_TRUE(CallIn(gone));
  ASSERT_TRUE(CallIn(gone));
  EXPECT_TRUE(FolderDictionariesKept(gone));
  fs::remove_all(top_.Native("gone"));
  const std::string next = NewFolder("next");
  ASSERT_FALSE(next.empty());
  ASSERT_TRUE(CallIn(next));
  EXPECT_TRUE(FolderDictionariesKept(next));
  EXPECT_FALSE(FolderDictionariesKept(gone));
}

// The index kind told while the index of the folder could not be read is
// not kept: the next call probes again and finds the kind.
TEST_F(DataFolderCache, AKindProbedWhileTheIndexCouldNotBeReadIsNotKept) {
  const testutil::SettledClock settled;
  const std::string folder = NewFolder("one");
  ASSERT_FALSE(folder.empty());
  // Tokyo's index alone.
  ASSERT_EQ(unlink(top_.Native("one/QVAD26.TIX").c_str()), 0);
  ASSERT_TRUE(plat::FailReadsOfFileForTests(top_.Native("one/QVAD13.TIX").c_str(), EIO));
  {
    plat::StampScope call;
    const ReadFailureScope reads;
    EXPECT_EQ(ProbeIndexFilesCached(folder.c_str()), 0);
    EXPECT_TRUE(ReadFailedInCall());
  }
  plat::ClearFaultsForTests();
  plat::StampScope call;
  const ReadFailureScope reads;
  EXPECT_EQ(ProbeIndexFilesCached(folder.c_str()), 2);
}

// When memory runs short, what is kept per folder gives way, the folders
// used least recently first and a part at a time, never the dictionaries a
// call holds.
TEST_F(DataFolderCache, WhenMemoryRunsShortTheFoldersUsedLeastRecentlyGiveWayFirst) {
  const testutil::SettledClock settled;
  testutil::TempDir cache;
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  std::vector<std::string> folders;
  for (int n = 0; n < 8; ++n) {
    folders.push_back(NewFolder("m" + std::to_string(n)));
    ASSERT_TRUE(CallIn(folders.back()));
    ASSERT_TRUE(CallIn(folders.back()));
    ASSERT_EQ(matchtest::MatchLine(folders.back(), "千代田区丸の内一丁目").substr(0, 2), "1|");
  }
  CDictionaryLease lease;  // a call in the oldest folder holds its dictionaries
  char message[kMessageSize] = "";
  ASSERT_EQ(LeaseFolderDictionaries(folders[0], &lease, message), 1);
  ASSERT_TRUE(CallIn(folders[7]));  // the newest
  EXPECT_GT(KeptPrefectureNamesBytes(), 0u);
  EXPECT_GT(plat::GiveBackKeptMemory(), 0u);
  EXPECT_TRUE(FolderDictionariesKept(folders[0])) << "held by a call";
  EXPECT_FALSE(FolderDictionariesKept(folders[1])) << "the least recently used went first";
  EXPECT_TRUE(FolderDictionariesKept(folders[7])) << "only a part at a time";
  while (plat::GiveBackKeptMemory() > 0) {
  }
  EXPECT_TRUE(FolderDictionariesKept(folders[0]));
  for (int n = 1; n < 8; ++n) EXPECT_FALSE(FolderDictionariesKept(folders[n])) << n;
  EXPECT_EQ(KeptPrefectureNamesBytes(), 0u);
}

// Folders whose dictionaries weigh more together than the budget of 64 MiB
// (a user list of many pairs each) are kept only within it: the folders
// used least recently go first.
TEST_F(DataFolderCache, TheKeptDictionariesStayWithinTheirBudget) {
  const testutil::SettledClock settled;
  testutil::TempDir cache;
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  std::string pairs;
  for (int i = 0; i < 12000; ++i) pairs += "x" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  std::vector<std::string> folders;
  std::size_t most = 0;
  for (int n = 0; n < 20 && (folders.empty() || FolderDictionariesKept(folders[0])); ++n) {
    const std::string name = "u" + std::to_string(n);
    folders.push_back(NewFolder(name));
    const std::string user = top_.Native(name + "/" + reinterpret_cast<const char*>(u8"ユーザー置換.TXT"));
    fs::remove(user);
    ASSERT_TRUE(testutil::WriteBytes(user, pairs));
    ASSERT_TRUE(CallIn(folders.back()));
    most = std::max(most, KeptFolderDictionariesBytes());
  }
  EXPECT_FALSE(FolderDictionariesKept(folders[0])) << "the first of " << folders.size() << " went";
  EXPECT_TRUE(FolderDictionariesKept(folders.back()));
  EXPECT_LE(most, std::size_t{64} << 20);
  EXPECT_GE(folders.size(), 8u) << "each folder weighs some 6 MiB";
}

// Folders whose listings weigh more together than the budget of the index
// kinds, 16 MiB (each folder holds two thousand long names), keep their
// index kinds only within it.
TEST_F(DataFolderCache, TheKeptIndexKindsStayWithinTheirBudget) {
  const testutil::SettledClock settled;
  const std::string longName(250, 'n');
  std::size_t most = 0, loaded = 0;
  for (int n = 0; n < 100 && loaded <= (std::size_t{20} << 20); ++n) {
    const std::string name = "k" + std::to_string(n);
    const std::string folder = NewFolder(name);
    ASSERT_FALSE(folder.empty());
    const std::string any = top_.Native(name + "/" + longName);
    ASSERT_TRUE(testutil::WriteBytes(any, ""));
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(link(any.c_str(), top_.Native(name + "/" + longName + std::to_string(i)).c_str()), 0);
    const std::size_t before = KeptIndexKindsBytes();
    ASSERT_GT(ProbeIndexFilesCached(folder.c_str()), 0);
    const std::size_t after = KeptIndexKindsBytes();
    loaded += after > before ? after - before : std::size_t{512} << 10;
    most = std::max(most, after);
  }
  EXPECT_GT(loaded, std::size_t{20} << 20);
  EXPECT_LE(most, std::size_t{16} << 20);
}

}  // namespace

