// A process that works in many data folders under a small limit of open
// files: the shared file images (each keeps its file open) take no more
// than their share of the descriptors, so every answer stays right and
// the host can still open files of its own.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "match_line.h"
#include "plat/path.h"
#include "platform/src/derived_store_detail.h"
#include "sample_folder.h"
#include "support/test_util.h"
#include "tabledb/file_cache.h"

using testutil::Show;
using testutil::Sjis;
using testutil::TempDir;

namespace {

// Texts of both prefectures of the sample data, through the oaza, chome
// and municipality levels, and one the data does not hold.
const char* const kTexts[] = {
    "東京都千代田区丸の内一丁目", "東京都北区",
    "東京都瑞穂町箱根ヶ崎",       "京都府京都市北区紫野大徳寺町",
    "京都府北区紫野大徳寺町",     "大阪府大阪市北区",
};

// `count` data folders under dir, each holding the sample data folder's
// files as hard links of one copy (the links stay on the copy's file
// system): their CP932 paths with the trailing "\". Empty on failure.
std::vector<std::string> LinkedFolders(const TempDir& dir, int count) {
  std::string sample;
  if (!plat::path::ToNative(sample::Folder().c_str(), sample)) return {};
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path copy = fs::path(dir.path()) / "sample";
  fs::copy(sample, copy, error);
  if (error) return {};
  std::vector<std::string> folders;
  for (int i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(i);
    const fs::path folder = fs::path(dir.path()) / name / reinterpret_cast<const char*>(u8"住所");
    if (!fs::create_directories(folder, error)) return {};
    for (const fs::directory_entry& file : fs::directory_iterator(copy)) {
      fs::create_hard_link(file.path(), folder / file.path().filename(), error);
      if (error) return {};
    }
    folders.push_back(dir.path() + "\\" + name + "\\" + Sjis(u8"住所") + "\\");
  }
  return folders;
}

// What fn writes, run in a forked child whose soft limit of open files is
// `soft` (0: as it is), with a cache folder of its own; "" when the child
// fails.
std::string InChild(rlim_t soft, const std::function<std::string()>& fn) {
  int out[2];
  if (pipe(out) != 0) return "";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "";
  if (child == 0) {
    close(out[0]);
    struct rlimit limit {};
    if (soft != 0 && (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < soft)) _exit(2);
    limit.rlim_cur = soft;
    if (soft != 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    const std::string text = fn();
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(out[1], text.data() + at, text.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(3);
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

// Every text in every folder, one answer a line, the folders in turn.
std::string AnswersOfAllFolders(const std::vector<std::string>& folders, const TempDir& cache) {
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  plat::detail::ForgetDerivedStore();
  std::string answers;
  for (const std::string& folder : folders)
    for (const char* text : kTexts) answers += matchtest::MatchLine(folder, text) + "\n";
  return answers;
}

// The answers that differ from the expected ones (the first few shown);
// both must hold 720.
int WrongAnswers(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  EXPECT_EQ(expected.size(), 720u);
  if (got.size() < expected.size()) return static_cast<int>(expected.size());
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (got[i] == expected[i]) continue;
    if (++wrong <= 3) ADD_FAILURE() << "answer " << i << ": " << Show(got[i]);
  }
  return wrong;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  return lines;
}

// 120 data folders and their answers under an ample limit of descriptors.
class DescriptorLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = LinkedFolders(dir_, 120);
    ASSERT_EQ(folders_.size(), 120u);
    expected_ = Lines(InChild(0, [&] { return AnswersOfAllFolders(folders_, ampleCache_); }));
    ASSERT_EQ(expected_.size(), 720u);
  }

  const testutil::SettledClock settled_;  // the linked files count as settled
  TempDir dir_, ampleCache_, smallCache_;
  std::vector<std::string> folders_;
  std::vector<std::string> expected_;
};

// Under a soft limit of 256 descriptors, 120 data folders give the answers
// an ample limit gives, every one; afterwards the process can still open
// files, and the images hold no more than a quarter of its descriptors.
TEST_F(DescriptorLimit, ManyDataFoldersAnswerUnderASmallLimitAsUnderAnAmpleOne) {
  const std::string small = InChild(256, [&] {
    std::string answers = AnswersOfAllFolders(folders_, smallCache_);
    // The host opens files of its own: a few at once, still.
    std::vector<int> own;
    for (int i = 0; i < 16; ++i) own.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    int opened = 0;
    for (int fd : own) opened += fd >= 0 ? 1 : 0;
    answers += "opened " + std::to_string(opened) + "\n";
    answers += "images " + std::to_string(CachedFileCount()) + "\n";
    answers += "descriptors " + std::to_string(testutil::OpenDescriptors()) + "\n";
    return answers;
  });
  const std::vector<std::string> got = Lines(small);
  ASSERT_EQ(got.size(), 723u);
  EXPECT_EQ(WrongAnswers(expected_, got), 0);
  // The sample data's answers: the first five texts are matched.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(expected_[i].substr(0, 2), "1|") << Show(expected_[i]);
  EXPECT_EQ(got[720], "opened 16");
  EXPECT_LE(std::stoi(got[721].substr(7)), 64) << "a quarter of the limit";
  EXPECT_LT(std::stoi(got[722].substr(12)), 128) << "the host keeps room";
}

// A host that holds most of its descriptors itself leaves the images less
// than their quarter: an open that fails for want of a descriptor makes
// the cache give files back, and is tried again. Every answer stays right.
TEST_F(DescriptorLimit, FilesAreGivenBackWhenAnOpenFindsNoDescriptor) {
  const std::string small = InChild(256, [&] {
    // The host's own: all but 40 of the descriptors.
    std::vector<int> own;
    for (int fd; testutil::OpenDescriptors() < 256 - 40 && (fd = open("/dev/null", O_RDONLY)) >= 0;)
      own.push_back(fd);
    std::string answers = AnswersOfAllFolders(folders_, smallCache_);
    for (int fd : own) close(fd);
    return answers;
  });
  EXPECT_EQ(WrongAnswers(expected_, Lines(small)), 0);
}

}  // namespace
