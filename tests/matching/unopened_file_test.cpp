// Address matching when a data file is there but does not open (a FIFO in
// its place, or a process holding all but a few of its descriptors): the
// file-open error with the file's path, never "no data". A file that is
// not there still means no data.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "match_line.h"
#include "plat/path.h"
#include "platform/src/derived_store_detail.h"
#include "platform/src/open_again.h"
#include "sample_folder.h"
#include "support/test_util.h"

namespace {

const char* const kTokyoTexts[] = {"東京都千代田区丸の内一丁目", "千代田区丸の内一丁目"};
const std::string kOpenError = "0||ファイルオープンエラー!(";

class UnopenedDataFile : public ::testing::Test {
 protected:
  // A copy of the sample folder that this process has never opened: its
  // native path; cp932 gets the path the system builds.
  std::string Copy(const std::string& name, std::string* cp932) {
    std::string sample;
    EXPECT_TRUE(plat::path::ToNative(sample::Folder().c_str(), sample));
    std::filesystem::copy(sample, dir_.Native(name));
    *cp932 = dir_.Sys(name.c_str()) + "\\";
    return dir_.Native(name);
  }
  // The answers to the Tokyo texts, one a line, from a forked child whose
  // soft limit is 64 descriptors and which holds all but `spare` of them.
  static std::string AnswersInChild(const std::string& folder, int spare) {
    int out[2];
    if (pipe(out) != 0) return "";
    const pid_t child = fork();
    if (child == 0) {
      alarm(60);  // a wait on the data is the fault
      const struct rlimit limit = {64, 64};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
      plat::detail::ForgetDerivedStore();  // the parent's store is not the child's
      std::vector<int> held;
      for (int fd; (fd = dup(out[1])) >= 0;) held.push_back(fd);
      // The files kept open from earlier tests are given back and held too.
      while ((errno = EMFILE, plat::detail::OpenAgain()))
        for (int fd; (fd = dup(out[1])) >= 0;) held.push_back(fd);
      for (; spare > 0 && !held.empty(); --spare) {
        close(held.back());
        held.pop_back();
      }
      std::string text;
      for (const char* address : kTokyoTexts) text += matchtest::MatchLine(folder, address) + "\n";
      for (int fd : held) close(fd);
      _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    close(out[1]);
    std::string text(4096, '\0');
    const ssize_t n = read(out[0], text.data(), text.size());
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n > 0 ? text.substr(0, n) : "";
  }

  testutil::TempDir dir_;
};

TEST_F(UnopenedDataFile, AnIndexOrDatabaseThatIsThereButDoesNotOpenIsTheFileOpenError) {
  std::string folder;
  const std::string native = Copy("data", &folder);
  for (const char* name : {"QVAD13.TIX", "QVAD13.NDB"}) {
    const std::string file = native + "/" + name;
    ASSERT_EQ(rename(file.c_str(), (file + ".kept").c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    for (const char* text : kTokyoTexts)
      EXPECT_EQ(matchtest::MatchLine(folder, text), kOpenError + folder + name + ")") << name;
    EXPECT_EQ(matchtest::MatchLine(folder, "京都府京都市北区紫野大徳寺町").substr(0, 2), "1|");
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_NE(matchtest::MatchLine(folder, kTokyoTexts[0]).find("対象データがありません"),
              std::string::npos)
        << "a missing " << name << " is no data";
    ASSERT_EQ(rename((file + ".kept").c_str(), file.c_str()), 0);
  }
}

// The change files (the history pair and the change-code index) are
// optional: without them the match answers, but one that is there and
// does not open fails the match that consults it (the lot of a block).
TEST_F(UnopenedDataFile, AChangeFileThatIsThereButDoesNotOpenIsTheFileOpenError) {
  const char* const lot = "東京都千代田区丸の内一丁目１－３";
  for (const char* name : {"QAD_CH13.CDB", "QAD_CH13.CIX", "QAD_CH13.CDI"}) {
    std::string folder;
    const std::string file = Copy(std::string("data-") + name, &folder) + "/" + name;
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    EXPECT_EQ(matchtest::MatchLine(folder, lot), kOpenError + folder + name + ")");
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(matchtest::MatchLine(folder, lot).substr(0, 2), "1|") << name;
  }
}

// With 0 to 6 descriptors to spare every answer is the one the sample
// data gives or the file-open error; the fewest do fail.
TEST_F(UnopenedDataFile, AHostHoldingAllButAFewDescriptorsGetsTheFileOpenErrorNeverNoData) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own checks need descriptors that the host leaves none of";
#endif
  std::string ample;
  Copy("ample", &ample);
  const std::string answers = AnswersInChild(ample, 64);
  ASSERT_EQ(answers.rfind("1|", 0), 0u) << testutil::Show(answers);
  int failed = 0;
  for (int spare = 0; spare <= 6; ++spare) {
    std::string folder;
    Copy("spare" + std::to_string(spare), &folder);
    const std::string got = AnswersInChild(folder, spare);
    ASSERT_FALSE(got.empty()) << spare;
    for (std::size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = got.substr(at, end + 1 - at);
      if (answers.find(line) != std::string::npos) continue;
      ++failed;
      EXPECT_EQ(line.rfind(kOpenError + folder, 0), 0u) << spare << ": " << testutil::Show(line);
    }
  }
  EXPECT_GT(failed, 0) << "no host was short enough of descriptors to fail an open";
}

}  // namespace
