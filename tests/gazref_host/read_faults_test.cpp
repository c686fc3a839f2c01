// The exports a host calls, each with every open and every read it makes
// failed in turn, in fresh processes with an empty cache: each answers
// what it answers unfaulted, or fails with the read error naming the file
// (the open error where the file did not open); never "no data", "no
// address code", fewer rows or rows in another order with success; and
// nothing it kept (in the process or in the cache's store) changes the
// answer of the same call made afterwards.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gazref/gazref.h"
#include "gazref/gazref_state.h"
#include "plat/cp932.h"
#include "support/fault_sweep.h"
#include "support/test_util.h"

namespace {

using testutil::Sjis;

// A call: its answer, its message and the rows it left, as one text.
using Call = std::function<std::string()>;

std::string Rows(const CStringArray& rows) {
  std::string text;
  for (const std::string& row : rows) text += "\n" + row;
  return text;
}

std::string Answer(int result, const char* message) {
  return std::to_string(result) + " " + message + Rows(TheGazrefState().AddrResultArray) +
         Rows(TheGazrefState().ShisetsuResultArray);
}

// What a file form left at its result file, after its answer.
constexpr char kFileLeft[] = "\nresult file:\n";
std::string AnswerAndFile(int result, const char* message, const testutil::TempDir& dir) {
  const std::string bytes = testutil::ReadBytes(dir.Native("result.csv"));
  return Answer(result, message) +
         (testutil::Exists(dir.Native("result.csv")) ? kFileLeft + bytes : "\nno result file");
}

// Whether the message is the read or open error of a file (a data file,
// the result file or a working file the call made), or the create error of
// a file the call makes, or the message of the area list's intermediate
// file: each names its file.
bool IsFileError(const std::string& message) {
  for (const char* head :
       {"ファイルの読み込みに失敗しました!(", "ファイルの読み込みに失敗しました！(",
        "ファイルオープンエラー!(", "ファイルの作成に失敗しました！(", "中間ファイルの作成に失敗しました！["}) {
    const std::size_t length = std::strlen(head);
    if (message.compare(0, length, head) == 0 && message.size() > length + 1) return true;
  }
  return false;
}

class GazrefReadFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KORT_BUILD_DIR");
    if (!build) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
    ASSERT_TRUE(plat::cp932::FromUtf8(
        std::string(build) + reinterpret_cast<const char*>(u8"/Database/住所"), address_));
    ASSERT_TRUE(plat::cp932::FromUtf8(
        std::string(build) + reinterpret_cast<const char*>(u8"/Database/施設"), facility_));
  }

  // Every open and every read of the call failed in turn, each run in a
  // cache folder of its own; the call made again after the fault, in the
  // same process and in a later one with that cache, answers as unfaulted:
  // nothing of the failed call was kept.
  void Sweep(const char* what, const Call& call) {
    testutil::SweepOptions options;
    options.ms = 60000;
    options.thenAgain = true;
    for (const plat::FaultOp op : {plat::FaultOp::kOpen, plat::FaultOp::kRead}) {
      const auto runs = testutil::EachOpFailedInTurn(
          op, EIO,
          [&] {
            // Each call starts from the same message buffer and flag.
            msg_[0] = '\0';
            flag_ = 0;
            return call();
          },
          options);
      ASSERT_GE(runs.size(), 2u) << what;
      const std::string& unfaulted = runs.front().text;
      for (const testutil::FaultedRun& run : runs) {
        const std::string where =
            std::string(what) + ": " + (op == plat::FaultOp::kOpen ? "open " : "read ") +
            std::to_string(run.n) + " failed: ";
        EXPECT_EQ(run.again, unfaulted) << where << "again";
        EXPECT_EQ(run.later, unfaulted) << where << "in a later process";
        if (run.text == unfaulted) continue;
        // "0 message" or "-1 message", rows after a failure aside.
        const std::size_t blank = run.text.find(' ');
        const std::string result = run.text.substr(0, blank);
        const std::string message = run.text.substr(blank + 1, run.text.find('\n') - blank - 1);
        EXPECT_TRUE((result == "0" || result == "-1") && IsFileError(message) &&
                    run.text.find(kFileLeft) == std::string::npos)
            << where << testutil::Show(run.text) << "\nunfaulted: " << testutil::Show(unfaulted);
      }
    }
  }

  std::string address_;
  std::string facility_;
  char msg_[512] = "";
  int flag_ = 0;
};

TEST_F(GazrefReadFaults, AddressListingsAnswerRightOrWithTheFilesError) {
  const char* d = address_.c_str();
  Sweep("listing", [&] {
    return Answer(GZR_Jyusyo_FindListFirst(Sjis(u8"東京都").c_str(), d, -1, &flag_, msg_), msg_);
  });
  Sweep("listing by code", [&] {
    return Answer(GZR_Jyusyo_FindListFirst_Code("13101", d, -1, &flag_, msg_), msg_);
  });
  Sweep("listing into a file", [&] {
    testutil::TempDir out;
    const int result = GZR_ZEB_Jyusyo_FindListFirstFL(out.Sys("result.csv").c_str(),
                                                      Sjis(u8"東京都 千代田区 丸の内").c_str(), d,
                                                      -1, &flag_, msg_);
    return AnswerAndFile(result, msg_, out);
  });
}

TEST_F(GazrefReadFaults, AnalysisAnswersRightOrWithTheFilesError) {
  const char* d = address_.c_str();
  Sweep("analysis", [&] {
    std::string text = Sjis(u8"東京都千代田区丸の内二丁目３");
    return Answer(GZR_Jyusyo_Analyze(text.data(), d, msg_), msg_);
  });
  Sweep("analysis into a file", [&] {
    testutil::TempDir out;
    std::string text = Sjis(u8"東京都千代田区丸の内一丁目１番");
    const int result =
        GZR_Jyusyo_AnalyzeFL_v2(out.Sys("result.csv").c_str(), text.data(), d, 0, msg_);
    return AnswerAndFile(result, msg_, out);
  });
}

TEST_F(GazrefReadFaults, KeywordSearchesAnswerRightOrWithTheFilesError) {
  const char* d = address_.c_str();
  Sweep("restricted keyword", [&] {
    std::string text = Sjis(u8"丸の内");
    return Answer(GZR_WUL_FindFirst(1, Sjis(u8"東京都").c_str(), Sjis(u8"千代田区").c_str(),
                                    text.data(), d, -1, &flag_, msg_),
                  msg_);
  });
  Sweep("keyword", [&] {
    std::string text = Sjis(u8"丸の内");
    return Answer(GZR_TVX_FindAllFirst(2, text.data(), d, -1, &flag_, msg_), msg_);
  });
}

TEST_F(GazrefReadFaults, BorderCodeAndMultiLevelSearchAnswerRightOrWithTheFilesError) {
  const char* d = address_.c_str();
  Sweep("border code", [&] {
    char code[256] = "";
    const int result = GZR_Border_GetCode(code, 128446464, 503165554, d, msg_);
    return Answer(result, msg_) + " " + code;
  });
  Sweep("multi-level into a file", [&] {
    testutil::TempDir out;
    const int result = GZR_TVX_Jyusyo_FindListFirst2_EX_FL(
        out.Sys("result.csv").c_str(), Sjis(u8"東京都").c_str(), Sjis(u8"千代田区丸の内").c_str(), d,
        -1, &flag_, msg_);
    return AnswerAndFile(result, msg_, out);
  });
  Sweep("multi-level", [&] {
    return Answer(GZR_TVX_Jyusyo_FindListFirst2_EX("", Sjis(u8"京都府中京区亀屋").c_str(), d, -1,
                                                   &flag_, msg_),
                  msg_);
  });
}

TEST_F(GazrefReadFaults, FacilitySearchesAnswerRightOrWithTheFilesError) {
  const char* f = facility_.c_str();
  Sweep("facilities around a point", [&] {
    return Answer(GZR_Shisetsu_FindListFirst("", "", "", "", "", 128446800, 503167200, 600, f, 100,
                                             &flag_, msg_),
                  msg_);
  });
  Sweep("facilities by name", [&] {
    return Answer(
        GZR_Shisetsu_FindListFirst("", "", "", Sjis(u8"東京").c_str(), "", 0, 0, 0, f, 100,
                                   &flag_, msg_),
        msg_);
  });
  Sweep("facilities into a file", [&] {
    testutil::TempDir out;
    const int result =
        GZR_Shisetsu_FindListFirstFL(out.Sys("result.csv").c_str(), "", "", "", "", "", 128446800,
                                     503167200, 600, f, 100, &flag_, msg_);
    return AnswerAndFile(result, msg_, out);
  });
}

TEST_F(GazrefReadFaults, FacilityListsAnswerRightOrWithTheFilesError) {
  // A copy of the facility folder no call of this process has read: the
  // lists read their files through the process's images, which calls of
  // earlier tests may have filled.
  const testutil::TempDir copy;
  const std::string native = copy.Native("facility");
  std::filesystem::copy(std::string(std::getenv("KORT_BUILD_DIR")) +
                            reinterpret_cast<const char*>(u8"/Database/施設"),
                        native);
  std::string folder;
  ASSERT_TRUE(plat::cp932::FromUtf8(native, folder));
  const char* f = folder.c_str();
  Sweep("categories", [&] {
    return Answer(GZR_Bunrui_FindListFirst("", "", "", f, 100, &flag_, msg_), msg_);
  });
  Sweep("areas", [&] { return Answer(GZR_Gyosei_FindListFirst("", f, 100, &flag_, msg_), msg_); });
}

}  // namespace
