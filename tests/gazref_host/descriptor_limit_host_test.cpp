// The address searches through gazref_host when Tokyo's files are there
// but do not open (a FIFO in the index's place, or a host held to a few
// descriptors): each call fails with the file-open error and the path,
// never with "no data". An index that is not there still means no data.

#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host_runner.h"
#include "support/test_util.h"

namespace {

using hosttest::BuildDir;
using hosttest::HostTest;
using hosttest::U8;

// One call a line, each with one "= " answer line; the last reads the grid.
const char8_t kTokyoCalls[] =
    u8"GZR_Jyusyo_Analyze \"東京都千代田区丸の内一丁目\" \"${GAZREF_TEST_DATA}\" buf\n"
    u8"GZR_TVX_Jyusyo_FindListFirst2_EX \"\" \"千代田区丸の内\" \"${GAZREF_TEST_DATA}\" -1 5 buf\n"
    u8"GZR_Jyusyo_FindListFirst_Code \"13\" \"${GAZREF_TEST_DATA}\" -1 5 buf\n"
    u8"GZR_Jyusyo_FindListFirst \"東京都 千代田区\" \"${GAZREF_TEST_DATA}\" -1 0 buf\n"
    u8"GZR_Border_GetCode buf 128446464 503165554 \"${GAZREF_TEST_DATA}\" buf\n";

class DescriptorShortHost : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped()) return;
    data_ = dir_.Native("data");
    std::filesystem::copy(BuildDir() + U8(u8"/Database/住所"), data_);
    setenv("GAZREF_TEST_DATA", data_.c_str(), 1);
  }
  void TearDown() override { unsetenv("GAZREF_TEST_DATA"); }

  // The output of the calls from a host with at most `descriptors` open
  // files (0: as it is), ended after 60 s (a wait on the data is the fault).
  std::string Calls(int descriptors = 0) {
    const std::string path = dir_.Native("script.txt");
    EXPECT_TRUE(testutil::WriteBytes(path, U8(kTokyoCalls)));
    const std::string limit =
        descriptors ? "ulimit -n " + std::to_string(descriptors) + " && " : "";
    // The host gets no descriptor of this process's beyond its standard
    // streams (a test runner may leave some open), so that the limit is
    // what it has.
    if (descriptors) syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    std::string out;
    hosttest::RunCommand(
        "(" + limit + "exec timeout 60 '" + BuildDir() + "/gazref_host' '" + path + "') 2>&1",
        &out);
    return out;
  }
  std::size_t Count(const std::string& out, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  }

  std::string data_;
  const std::string noData_ = U8(u8"対象データがありません");
  const std::string openError_ = U8(u8"ファイルオープンエラー!(");
};

TEST_F(DescriptorShortHost, AnIndexThatIsThereButDoesNotOpenIsTheFileOpenErrorNeverNoData) {
  const std::string tix = data_ + "/QVAD13.TIX";
  ASSERT_TRUE(std::filesystem::remove(tix));
  ASSERT_EQ(mkfifo(tix.c_str(), 0644), 0);
  const std::string out = Calls();
  EXPECT_EQ(Count(out, "\n= 0\n"), 4u) << out;
  EXPECT_EQ(Count(out, openError_ + data_ + "\\QVAD13.TIX)\n"), 4u) << out;
  EXPECT_NE(out.find("= 1\n  #1: 13101001001\n"), std::string::npos) << out;

  ASSERT_TRUE(std::filesystem::remove(tix));
  EXPECT_EQ(Count(Calls(), noData_), 4u);
}

// Every call answers as with plenty of descriptors, or fails with the
// file-open error; the smallest limits do fail.
TEST_F(DescriptorShortHost, AHostShortOfDescriptorsAnswersOrGivesTheFileOpenErrorNeverNoData) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own checks need descriptors that the limit leaves none of";
#endif
  ASSERT_EQ(Count(Calls(), "\n= 1\n"), 5u);
  std::size_t failed = 0;
  for (int descriptors = 4; descriptors <= 10; ++descriptors) {
    const std::string out = Calls(descriptors);
    EXPECT_EQ(Count(out, "\n= "), 5u) << out;
    EXPECT_EQ(out.find(noData_), std::string::npos) << descriptors << ": " << out;
    EXPECT_EQ(Count(out, "\n= 0\n"), Count(out, openError_ + data_)) << descriptors << ": " << out;
    failed += Count(out, "\n= 0\n");
  }
  EXPECT_GT(failed, 0u) << "no limit was small enough to fail an open";
}

}  // namespace
