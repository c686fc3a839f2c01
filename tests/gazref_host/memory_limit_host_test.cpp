// The address searches through gazref_host under an address-space limit:
// the image of a data file takes address space for the blocks it reads,
// not for the whole file, so that a prefecture whose database is far
// larger than the limit (and read in a few places) answers as without it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_runner.h"
#include "support/test_util.h"

namespace {

using hosttest::BuildDir;
using hosttest::HostTest;
using hosttest::RunCommand;
using hosttest::U8;

// The host's address space in KiB: room for the program, its libraries and
// every search, far below the padded database's size.
constexpr int kLimitKiB = 256 * 1024;
// The Tokyo database grows to this size (a sparse tail the reader never
// reaches): an image of the whole file could not be had under the limit.
constexpr std::uintmax_t kPaddedBytes = std::uintmax_t{1} << 30;

class MemoryLimitHost : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped()) return;
    namespace fs = std::filesystem;
    data_ = dir_.Native("data");
    fs::copy(BuildDir() + U8(u8"/Database/住所"), data_);
    fs::resize_file(data_ + "/QVAD13.NDB", kPaddedBytes);
    setenv("GAZREF_TEST_DATA", data_.c_str(), 1);
    setenv("GAZREF_TEST_OUT", dir_.Native("result.csv").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("GAZREF_TEST_DATA");
    unsetenv("GAZREF_TEST_OUT");
  }

  // The script's output from a host whose address space is limited.
  std::string RunLimited(const std::string& script) {
    const std::string path = dir_.Native("limited.txt");
    EXPECT_TRUE(testutil::WriteBytes(path, script));
    std::string out;
    EXPECT_EQ(RunCommand("(ulimit -v " + std::to_string(kLimitKiB) + " && exec '" + BuildDir() +
                             "/gazref_host' '" + path + "') 2>&1",
                         &out),
              0)
        << out;
    return out;
  }

  std::string data_;
};

TEST_F(MemoryLimitHost, AnImageTakesAddressSpaceOnlyForTheBlocksItReads) {
  SKIP_UNDER_A_SANITIZER();
  const std::string tokyo =
      U8(u8"GZR_TVX_Jyusyo_FindListFirst2_EX \"\" \"東京都千代田区\" \"${GAZREF_TEST_DATA}\" -1 5 "
         u8"buf\n.rows fw\n"
         u8"GZR_TVX_Jyusyo_FindListFirst2_EX_FL \"${GAZREF_TEST_OUT}\" \"\" \"千代田区\" "
         u8"\"${GAZREF_TEST_DATA}\" -1 5 buf\n"
         u8"GZR_Jyusyo_FindListFirst_Code \"13\" \"${GAZREF_TEST_DATA}\" -1 5 buf\n.rows addr\n"
         u8"GZR_Jyusyo_FindListFirst_Code \"\" \"${GAZREF_TEST_DATA}\" -1 5 buf\n.rows addr\n"
         u8"GZR_Jyusyo_Analyze \"東京都千代田区丸の内一丁目\" \"${GAZREF_TEST_DATA}\" buf\n");

  // Without the limit the padded folder answers as ever.
  const std::string free = RunOk(tokyo);
  EXPECT_NE(free.find("= 1\n  #5: 0\n  #6: \n> .rows fw\ntotal 6\n"), std::string::npos) << free;
  const std::string rows = testutil::ReadBytes(dir_.Native("result.csv"));
  EXPECT_FALSE(rows.empty());

  // Under it every call answers the same, and the result file holds the
  // same rows.
  std::filesystem::remove(dir_.Native("result.csv"));
  EXPECT_EQ(RunLimited(tokyo), free);
  EXPECT_EQ(testutil::ReadBytes(dir_.Native("result.csv")), rows);
}

}  // namespace
