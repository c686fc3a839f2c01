// kort under a small limit of open files: a job whose data files are there
// but cannot be opened for want of a descriptor leaves the file-open error
// as its status (or its answer, when the limit leaves room enough), never
// "no data"; and a store of derived values that already holds the job's
// values costs it no answer it gives without them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/test_util.h"
#include "tool/job_test_util.h"
#include "tool/kort_program.h"

namespace {

using korttest::Job;
using korttest::KortProgram;
using testutil::Sjis;

class KortDescriptorLimit : public KortProgram {
 protected:
  // Runs kort on the job under a soft limit of `descriptors` open files,
  // nothing open beyond its standard streams, killed after 60 s.
  void RunLimited(rlim_t descriptors) {
    const pid_t pid = fork();
    if (pid == 0) {
      syscall(SYS_close_range, 3u, ~0u, 0u);
      struct rlimit limit {};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = descriptors;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
      alarm(60);  // kept across exec
      execl(program_.c_str(), program_.c_str(), job_.c_str(), result_.c_str(), status_.c_str(),
            nullptr);
      _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << descriptors;
  }
};

// The README's jobs on the sample data, each for data that exists.
const std::vector<std::string>& Jobs() {
  static const std::vector<std::string> jobs = {
      // Address matching of 東京都千代田区丸の内一丁目.
      Job({"3000", Sjis(u8"東京都千代田区丸の内一丁目"), "0", "1", "0", "1", "1", "1", "1", "1",
           "1", "8", "x"}),
      // The listing of 東京都 千代田区 丸の内.
      Job({"1000", Sjis(u8"東京都 千代田区 丸の内"), "-1", "1", "1", "1", "8", "x"}),
      // The keyword search for 丸の内.
      Job({"1", "2", Sjis(u8"丸の内"), "-1", "1", "1", "1", "1", "1", "1", "8", "x"}),
      // The postal code 〒100-0005.
      Job({"2000", Sjis(u8"〒100-0005"), "1", "6", "1", "1", "1", "8", "x"}),
      // Reverse geocoding of a point inside 丸の内一丁目.
      Job({"4000", "35.679573333", "139.768209444", "1", "6", "1", "1", "1", "8", "x"})};
  return jobs;
}

// At soft limits of 5 to 12 descriptors every job leaves the status it
// leaves under an ample limit, or the file-open error of a data file: also
// where the file's image had given its descriptor back and could not open
// it again for a block it lacked (neither the read error nor the error of
// a value of the database); one job fails at one of them at least (the
// limit is what fails it, not the data).
TEST_F(KortDescriptorLimit, AJobShortOfDescriptorsLeavesTheFileOpenErrorNeverNoData) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own checks need descriptors that the limit leaves none of";
#endif
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  const std::string openError = Sjis(u8"ファイルオープンエラー!(");
  const std::string noData = Sjis(u8"対象データがありません");
  int failures = 0;
  for (const std::string& job : Jobs()) {
    ASSERT_TRUE(testutil::WriteBytes(job_, job));
    std::string out;
    ASSERT_EQ(Run({job_, result_, status_}, &out), 0);
    const std::string ample = testutil::ReadBytes(status_);
    ASSERT_EQ(ample, "1\r\n0\r\n\r\n") << testutil::Show(job);
    for (rlim_t descriptors = 5; descriptors <= 12; ++descriptors) {
      ASSERT_TRUE(testutil::WriteBytes(status_, "old"));
      RunLimited(descriptors);
      const std::string status = testutil::ReadBytes(status_);
      EXPECT_EQ(status.find(noData), std::string::npos)
          << descriptors << ": " << testutil::Show(status);
      if (status == ample) continue;
      ++failures;
      EXPECT_TRUE(status.starts_with("0\r\n0\r\n" + openError))
          << descriptors << ": " << testutil::Show(status);
      EXPECT_NE(status.find(Sjis(u8"住所")), std::string::npos)
          << descriptors << ": " << testutil::Show(status);
      EXPECT_FALSE(testutil::Exists(result_)) << descriptors;
    }
  }
  EXPECT_GT(failures, 0) << "no limit was small enough to fail an open";
}

// At soft limits of 5 to 12 descriptors every job leaves the same status and
// result with a store that holds its values (read where they stand, for the
// whole job) as with none: the store's descriptors never take the one a
// data file needs (a keyword search that kept a name index open while it
// opened the database beside it once ended with the file-open error at 8
// and 9 descriptors when the store had its values, and answered without).
TEST_F(KortDescriptorLimit, AJobWithItsValuesStoredAnswersAsWithoutThem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own checks need descriptors that the limit leaves none of";
#endif
  WaitUntilDataSettled();
  const std::string filled = dir_.Native("filled");
  int runs = 0;
  for (const std::string& job : Jobs()) {
    ASSERT_TRUE(testutil::WriteBytes(job_, job));
    {
      const testutil::ScopedEnv xdg("XDG_CACHE_HOME", filled.c_str());
      std::string out;
      ASSERT_EQ(Run({job_, result_, status_}, &out), 0);
      ASSERT_EQ(testutil::ReadBytes(status_), "1\r\n0\r\n\r\n") << testutil::Show(job);
    }
    ASSERT_GT(testutil::ReadBytes(filled + "/kort/store.mdb").size(), 0u);
    for (rlim_t descriptors = 5; descriptors <= 12; ++descriptors) {
      std::string answers[2];
      for (int stored = 0; stored < 2; ++stored) {
        const std::string cache =
            stored ? filled : dir_.Native("empty" + std::to_string(++runs));
        const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
        unlink(result_.c_str());
        ASSERT_TRUE(testutil::WriteBytes(status_, "old"));
        RunLimited(descriptors);
        answers[stored] = testutil::ReadBytes(status_) + "|" +
                          (testutil::Exists(result_) ? testutil::ReadBytes(result_) : "-");
      }
      EXPECT_EQ(answers[1], answers[0])
          << descriptors << ": " << testutil::Show(job) << " " << testutil::Show(answers[1]);
    }
  }
}

}  // namespace
