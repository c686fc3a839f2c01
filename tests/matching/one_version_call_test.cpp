// A file whose status changes under a call (a link made or removed, its
// mode changed) while its image has given its descriptor back: the image
// reads no block from the file as it stands now, the call learns that a
// file changed under it and is answered afresh on the files as they stand,
// once, its images keeping their files open; never from what it read
// before and what it did not get.
#include "tabledb/one_version_call.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/message.h"
#include "matching/match_entries.h"
#include "plat/file_stamp.h"
#include "plat/path.h"
#include "sample_folder.h"
#include "support/test_util.h"
#include "tabledb/file_cache.h"

using testutil::StatusChange;
using testutil::TempDir;

namespace {

constexpr uint32_t kBlock = 8192;

// A file of four blocks in a folder of its own: its CP932 path, and its
// bytes.
struct FourBlocks {
  TempDir dir;
  std::string bytes = testutil::Pattern(4 * kBlock, 9);
  std::string native;
  std::string path;
  explicit FourBlocks(const char* name = "f.bin") {
    std::filesystem::create_directory(dir.Native("data"));
    native = dir.Native(std::string("data/") + name);
    path = dir.Sys(std::string("data\\") + name);
    EXPECT_TRUE(testutil::WriteBytes(native, bytes));
  }
  bool Has(const unsigned char* at, uint32_t block) const {
    return at && std::memcmp(at, bytes.data() + block * kBlock, 16) == 0;
  }
};

// An image that gave its file back reads a block it lacks only from the
// file it opened: after a link made and removed, or a mode changed, the
// fetch fails and tells the thread that a file changed under its call (and
// which); the blocks it read stay, and the next ask hands out a new image
// of the file as it stands, whole.
TEST(ImagesOfChangedFiles, AFetchThatFindsItsFileChangedTellsTheCall) {
  const testutil::SettledClock settled;  // the files written here count as settled
  for (const StatusChange how : {StatusChange::kLink, StatusChange::kMode}) {
    FourBlocks file;
    const auto image = AcquireCachedFile(file.path.c_str());
    ASSERT_TRUE(image);
    ASSERT_TRUE(file.Has(image->Bytes(0, 16), 0));
    GiveBackCachedFileDescriptors();
    ASSERT_TRUE(testutil::ChangeStatusOnly(file.native, how));
    const uint64_t met = ImageChangesMet();
    EXPECT_EQ(image->Bytes(2 * kBlock, 16), nullptr) << "not read from the file as it stands";
    EXPECT_EQ(LastImageFailure(), ImageFailure::kChanged);
    EXPECT_EQ(ImageChangesMet(), met + 1);
    EXPECT_EQ(LastChangedImagePath(), file.path);
    EXPECT_TRUE(file.Has(image->Bytes(0, 16), 0)) << "the blocks it read stay";
    EXPECT_EQ(image->Bytes(3 * kBlock, 16), nullptr) << "nor any other";
    EXPECT_EQ(ImageChangesMet(), met + 2);

    const auto fresh = AcquireCachedFile(file.path.c_str());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, image);
    EXPECT_TRUE(file.Has(fresh->Bytes(2 * kBlock, 16), 2));
    EXPECT_EQ(ImageChangesMet(), met + 2);
  }
  // A failed read past the end is no change.
  FourBlocks file;
  const auto image = AcquireCachedFile(file.path.c_str());
  const uint64_t met = ImageChangesMet();
  EXPECT_EQ(image->Bytes(4 * kBlock, 1), nullptr);
  EXPECT_EQ(LastImageFailure(), ImageFailure::kRead);
  EXPECT_EQ(ImageChangesMet(), met);
}

// While a call answered afresh runs, an image it is handed is made safe
// from any change of its file: a small file's is read whole, a large
// file's keeps its file open (giving descriptors back passes over it), and
// either then answers every block from the file it opened whatever happens
// to its status; an image kept from before whose file changed is not
// handed out (a new one is). Once the call ends, the file is given back as
// before.
TEST(ImagesOfChangedFiles, ACallAnsweredAfreshReadsOnlyTheFilesItOpened) {
  const testutil::SettledClock settled;
  for (const uint32_t blocks : {4u, ImagesPinnedForCall::kWholeReadBytes / kBlock + 2}) {
    FourBlocks file;
    file.bytes = testutil::Pattern(blocks * kBlock, 4);
    ASSERT_TRUE(testutil::WriteBytes(file.native, file.bytes));
    const bool large = blocks * kBlock > ImagesPinnedForCall::kWholeReadBytes;
    const auto before = AcquireCachedFile(file.path.c_str());
    ASSERT_TRUE(file.Has(before->Bytes(0, 16), 0));
    GiveBackCachedFileDescriptors();
    ASSERT_TRUE(testutil::ChangeStatusOnly(file.native, StatusChange::kMode));
    const uint64_t met = ImageChangesMet();
    {
      const plat::StampScope call;
      const ImagesPinnedForCall pins;
      const ImagesPinnedForCall inner;  // (changes nothing)
      const auto image = AcquireCachedFile(file.path.c_str());
      ASSERT_TRUE(image);
      EXPECT_NE(image, before) << "the kept image's file is no longer the one at the name";
      EXPECT_EQ(GiveBackCachedFileDescriptors(), large ? 0u : 1u) << blocks;
      ASSERT_TRUE(testutil::ChangeStatusOnly(file.native, StatusChange::kLink));
      EXPECT_TRUE(file.Has(image->Bytes((blocks - 1) * kBlock, 16), blocks - 1)) << blocks;
      EXPECT_EQ(AcquireCachedFile(file.path.c_str()), image) << "handed out again in the call";
    }
    EXPECT_EQ(ImageChangesMet(), met) << "the kept image was replaced, no fetch failed";
    EXPECT_EQ(GiveBackCachedFileDescriptors(), large ? 1u : 0u) << "no longer kept open";
  }
}

// The first attempt meets a changed file: the caller's outputs are put
// back and the call is made once more, on the file as it stands, which
// answers; a call made inside another, or inside a scope of its caller,
// runs once.
TEST(OneVersionCall, ACallThatMetAFileChangedUnderItIsMadeAgainOnceOnTheFileAsItStands) {
  const testutil::SettledClock settled;
  int attempts = 0, afresh = 0, failed = 0;
  // Each attempt reads a block of the file, gives the descriptors back,
  // changes the file's status and reads another block.
  auto attemptOn = [&](const FourBlocks& file) {
    return [&] {
      ++attempts;
      const auto image = AcquireCachedFile(file.path.c_str());
      if (!image || !image->Bytes(0, 16)) return -1;
      GiveBackCachedFileDescriptors();
      if (!testutil::ChangeStatusOnly(file.native, StatusChange::kLink)) return -1;
      return file.Has(image->Bytes(2 * kBlock, 16), 2) ? attempts : 0;
    };
  };
  auto again = [&] { ++afresh; };
  auto fail = [&](const std::string&) { return ++failed, -2; };
  {
    const FourBlocks file;
    EXPECT_EQ(RunOnOneVersion(attemptOn(file), again, fail), 2);
    EXPECT_EQ(afresh, 1);
    EXPECT_EQ(failed, 0);
  }
  {
    const FourBlocks file;
    attempts = afresh = 0;
    auto inner = attemptOn(file);
    EXPECT_EQ(RunOnOneVersion([&] { return RunOnOneVersion(inner, again, fail); }, again, fail), 2)
        << "the inner call is part of the outer";
    EXPECT_EQ(afresh, 1);
  }
  {
    const FourBlocks file;
    attempts = afresh = 0;
    const plat::StampScope callersScope;
    EXPECT_EQ(RunOnOneVersion(attemptOn(file), again, fail), 0);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(afresh, 0);
  }
  EXPECT_EQ(failed, 0);
}

// A file that changes under the second attempt too (an image the caller
// held from before, which the call does not keep open): the call ends with
// the read error of that file, never with what it read.
TEST(OneVersionCall, AFileThatChangesUnderTheSecondAttemptTooEndsIt) {
  const testutil::SettledClock settled;
  FourBlocks file;
  const auto held = AcquireCachedFile(file.path.c_str());
  ASSERT_TRUE(held);
  uint32_t block = 0;
  std::string failedPath;
  const int result = RunOnOneVersion(
      [&] {
        GiveBackCachedFileDescriptors();
        if (!testutil::ChangeStatusOnly(file.native, StatusChange::kMode)) return -1;
        return held->Bytes(++block * kBlock, 16) ? 1 : 0;
      },
      [] {},
      [&](const std::string& path) {
        failedPath = path;
        return -2;
      });
  EXPECT_EQ(result, -2);
  EXPECT_EQ(block, 2u);
  EXPECT_EQ(failedPath, file.path);
}

// The matching entry while the data files' status changes whenever an
// image opens its file again (here at every image opened, the share of
// descriptors being one): every answer is the one of the unchanged files,
// and the calls did meet files changed under them.
std::atomic<int> statusChanges{0};
void ChangeStatusOnReopen(const char* native) {
  if (testutil::ChangeStatusOnly(native, statusChanges % 2 == 0 ? StatusChange::kLink
                                                                : StatusChange::kMode))
    ++statusChanges;
}

int MatchWhileStatusChanges(const std::string& reference, const std::string& folder) {
  const char* const addresses[] = {"東京都千代田区丸の内一丁目１番１号",
                                   "京都府京都市北区紫野大徳寺町", "東京都幻野市丸の内1-1-8"};
  auto answer = [&](const char* address, const std::string& folder) {
    char buffer[4096] = "", message[kMessageSize] = "", text[256];
    std::snprintf(text, sizeof text, "%s", address);
    const int result = MatchAddressesToBuffer(buffer, sizeof buffer, text, 0, 1, folder.c_str(),
                                              message, 0, 1, 1, 1, 1, 1, 1, "VRG_EXTEND");
    return std::to_string(result) + "|" + buffer + "|" + message + "|" + text;
  };
  std::vector<std::string> expected;
  // (From a copy of its own: the images of the folder have read nothing.)
  for (const char* address : addresses) expected.push_back(answer(address, reference));
  if (expected[0].rfind("1|", 0) != 0) return 10;
  // One descriptor for the images: every image opened closes another's.
  struct rlimit limit {};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 16;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
  const uint64_t met = ImageChangesMet();
  SetImageReopenHookForTests(&ChangeStatusOnReopen);
  int wrong = 0;
  for (int round = 0; round < 3; ++round)
    for (std::size_t a = 0; a < std::size(addresses); ++a)
      if (answer(addresses[a], folder) != expected[a]) ++wrong;
  SetImageReopenHookForTests(nullptr);
  if (wrong > 0) return 20 + wrong;
  if (statusChanges == 0 || ImageChangesMet() == met) return 12;
  return 0;
}

TEST(OneVersionCall, TheMatchingEntryAnswersRightWhileItsFilesStatusChanges) {
  if (sample::Folder().empty()) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  TempDir dir, cache;
  std::string sample;
  ASSERT_TRUE(plat::path::ToNative(sample::Folder().c_str(), sample));
  std::filesystem::copy(sample, dir.Native("reference"));
  std::filesystem::copy(sample, dir.Native("data"));
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  EXPECT_EQ(testutil::RunInChildWithin(
                60000,
                [&] { return MatchWhileStatusChanges(dir.Sys("reference\\"), dir.Sys("data\\")); }),
            0);
}

}  // namespace
