// Jobs of every kind, and the matching entry, with each of their opens and
// reads failed in turn (plat/fault_injection.h), each in a fresh process
// with an empty cache: the answer is the unfaulted one or the error naming
// the file whose open or read failed (or the job's own file: the job, the
// result or a work file), never "no data", "no such value", "no address
// code" or a shorter answer with success; nothing wrong is kept, neither in
// the process (a second call there answers as an unfaulted one) nor in the
// store (a later process with the same cache does).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/message.h"
#include "common/message_texts.h"
#include "common/read_failure.h"
#include "matching/match_entries.h"
#include "matching/normalize.h"
#include "plat/derived_store.h"
#include "plat/fault_injection.h"
#include "support/test_util.h"
#include "tabledb/file_cache.h"
#include "tabledb/table_database.h"
#include "tabledb/table_names.h"
#include "tabledb/tc_access.h"
#include "tool/job_run.h"
#include "tool/job_test_util.h"
#include "tool/kort_program.h"

namespace {

using korttest::Job;
using testutil::Sjis;

// What one call left: the status (kort) or the answer and message (the
// entry), and the result; each "" when there was none.
struct Answer {
  bool hasStatus = false;
  std::string status;
  bool hasResult = false;
  std::string result;
  bool operator==(const Answer&) const = default;
};

// The seven jobs: the README's examples of every kind and a lot number that
// the data holds at the block level only.
struct FaultedJob {
  const char* name;
  std::string job;
};
const std::vector<FaultedJob>& Jobs() {
  static const std::vector<FaultedJob> jobs = {
      {"Match", Job({"3000", Sjis(u8"東京都千代田区丸の内一丁目１－３"), "0", "1", "0", "1", "1",
                     "2", "1", "1", "1", "8", "x"})},
      {"MatchFormats", Job({"3000", Sjis(u8"千代田区丸の内１丁目１番５号"), "0", "1", "0", "1",
                            "1", "6", "2", "2", "2", "8", "x"})},
      {"MatchBlock", Job({"3000", Sjis(u8"東京都千代田区丸の内一丁目2-3"), "0", "1", "0", "1",
                          "1", "2", "1", "1", "1", "8", "x"})},
      {"Listing", Job({"1000", Sjis(u8"東京都 千代田区 丸の内"), "-1", "1", "1", "1", "8", "x"})},
      {"Keyword", Job({"1", "2", Sjis(u8"丸の内"), "-1", "1", "1", "1", "1", "1", "1", "8", "x"})},
      {"Postal", Job({"2000", Sjis(u8"〒100-0005"), "1", "6", "1", "1", "1", "8", "x"})},
      {"Reverse",
       Job({"4000", "35.679573333", "139.768209444", "1", "6", "1", "1", "1", "8", "x"})}};
  return jobs;
}

// The faults of one op tried per job at most (a sweep that goes on past
// it is a job that never stops opening or reading).
constexpr std::uint64_t kMostFaults = 400;

class FailedReads : public korttest::KortProgram {
 protected:
  // The jobs read a copy of the sample data beside a program folder of
  // their own: files this process has never read (the children it forks
  // start with none of them read, whatever ran here before), counted as
  // settled, so that what the jobs derive from them is kept.
  void SetUp() override {
    KortProgram::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(MakeFolders(dir_.Native("program/Database")));
    const std::string data = reinterpret_cast<const char*>(u8"Database/住所");
    std::filesystem::copy(std::string(std::getenv("KORT_BUILD_DIR")) + "/" + data,
                          dir_.Native("program/" + data));
    programFolder_ = dir_.Sys("program");
  }

  std::string Cache(std::uint64_t n) const { return dir_.Native("cache" + std::to_string(n)); }
  std::string Result(int call = 1) const {
    return dir_.Native(call == 1 ? "result.txt" : "result2.txt");
  }

  static Answer Left(const std::string& status, const std::string& result) {
    return {testutil::Exists(status), testutil::ReadBytes(status), testutil::Exists(result),
            testutil::ReadBytes(result)};
  }

  // Runs the job as kort runs it, in this process: the values it derives
  // written to the store once it is done.
  void RunJob(const std::string& job, const std::string& result, const std::string& status) {
    RunKortJob(programFolder_.c_str(), job.c_str(), result.c_str(), status.c_str());
  }

  // The matching entry, its answer and message as the status, its line as
  // the result.
  static void RunEntry(const std::string& data, const std::string& result,
                       const std::string& status) {
    char text[kMaxSearchTextLength + 1];
    std::snprintf(text, sizeof text, "%s",
                  Sjis(u8"東京都西多摩郡瑞穂町大字箱根ケ崎１２－２").c_str());
    char line[1024] = "";
    char message[kMessageSize] = "";
    const int answer =
        MatchAddressesToBuffer(line, sizeof line, text, 0, 1, data.c_str(), message, 0, 1, 2, 6,
                               1, 1, 1, "x");
    testutil::WriteBytes(status, std::to_string(answer) + "\r\n0\r\n" + message + "\r\n");
    if (answer) testutil::WriteBytes(result, line);
  }

  // One call run by run(result, status) in a fresh process with the cache
  // given; with a fault (n > 0), the nth op of the kind fails, and a second
  // call runs after it in the same process (its answer in second).
  // Whether the fault fired.
  template <typename Run>
  bool RunInChild(Run run, const std::string& cache, plat::FaultOp op, std::uint64_t n,
                  Answer* first, Answer* second = nullptr) {
    const std::string result = Result(), status = dir_.Native("status.txt");
    const std::string result2 = Result(2), status2 = dir_.Native("status2.txt");
    for (const std::string& name : {result, status, result2, status2}) std::remove(name.c_str());
    const int code = testutil::RunInChildWithin(60000, [&] {
      setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      plat::UseDerivedValuesInPlace();
      if (n > 0) plat::FailNthForTests(op, n, EIO);
      run(result, status);
      const bool fired = plat::FaultFiredForTests();
      plat::ClearFaultsForTests();
      if (n > 0) run(result2, status2);
      plat::WriteDerivedValues();
      return fired ? 0 : 1;
    });
    EXPECT_TRUE(code == 0 || code == 1) << "the child ended with " << code;
    *first = Left(status, result);
    if (second) *second = Left(status2, result2);
    return code == 0;
  }

  // Whether the native path names a data file (one that is there) or one
  // of the job's own files (its results; the keyword search writes no work
  // files).
  bool NamesAFile(const std::string& native) const {
    return testutil::Exists(native) || native == Result() || native == Result(2);
  }

  // Whether a failed answer is the error of the file whose open or read
  // failed: the read or open error naming a data file or one of the job's
  // own files, or the job's own messages for its job, result and work
  // files.
  bool IsFileError(const Answer& a) const {
    if (a.hasResult) return false;
    if (!a.hasStatus) return true;  // the status itself could not be written
    const std::string failed = "0\r\n0\r\n";
    if (!a.status.starts_with(failed) || !a.status.ends_with("\r\n")) return false;
    const std::string message = a.status.substr(failed.size(), a.status.size() - failed.size() - 2);
    for (const char* own : {kMsgSearchConditionRead, "検索結果の書き込みに失敗しました！",
                            "作業用ファイルの取得に失敗しました！"})
      if (message == own) return true;
    if (message.starts_with("ファイルの作成に失敗しました！(")) return true;
    if (message == "ファイルの読み込みに失敗しました!(作業用ファイル)") return true;
    for (const char* format :
         {kMsgFileRead, kMsgFileOpen, "ファイルの読み込みに失敗しました！(%s)"}) {
      const std::string head(format, std::strstr(format, "%s") - format);
      if (!message.starts_with(head) || !message.ends_with(")")) continue;
      std::string path = message.substr(head.size(), message.size() - head.size() - 1);
      for (char& c : path)
        if (c == '\\') c = '/';
      return NamesAFile(testutil::Show(path));
    }
    return false;
  }

  // Fails each op of the kind of the call in turn; the number of faults
  // that fired.
  template <typename Run>
  std::uint64_t Sweep(Run run, plat::FaultOp op) {
    Answer unfaulted;
    RunInChild(run, Cache(0), op, 0, &unfaulted);
    EXPECT_TRUE(unfaulted.hasResult && unfaulted.status.starts_with("1\r\n"))
        << testutil::Show(unfaulted.status);
    std::uint64_t n = 1;
    int errors = 0;
    for (; n <= kMostFaults; ++n) {
      Answer faulted, again, later;
      if (!RunInChild(run, Cache(n), op, n, &faulted, &again)) break;
      if (faulted == unfaulted) {
        // (the op's failure changed nothing)
      } else if (IsFileError(faulted)) {
        ++errors;
      } else {
        ADD_FAILURE() << "fault " << n << ": " << testutil::Show(faulted.status) << " / "
                      << testutil::Show(faulted.result);
      }
      EXPECT_EQ(again, unfaulted) << "fault " << n << ": the call after it in the process "
                                  << testutil::Show(again.status);
      RunInChild(run, Cache(n), op, 0, &later);
      EXPECT_EQ(later, unfaulted) << "fault " << n << ": a later process with its cache "
                                  << testutil::Show(later.status);
    }
    EXPECT_LE(n, kMostFaults) << "the faults still fire";
    EXPECT_GT(errors, 0) << "no fault failed the call";
    return n - 1;
  }

  std::string programFolder_;
  testutil::SettledClock settled_;
};

class FailedJobReads : public FailedReads,
                       public ::testing::WithParamInterface<std::tuple<int, plat::FaultOp>> {};

TEST_P(FailedJobReads, AnswerTheUnfaultedAnswerOrTheFilesErrorAndKeepNothingWrong) {
  const FaultedJob& job = Jobs()[static_cast<std::size_t>(std::get<0>(GetParam()))];
  const std::string file = dir_.Native("job.txt");
  ASSERT_TRUE(testutil::WriteBytes(file, job.job));
  const std::uint64_t faults = Sweep(
      [&](const std::string& result, const std::string& status) { RunJob(file, result, status); },
      std::get<1>(GetParam()));
  EXPECT_GT(faults, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, FailedJobReads,
    ::testing::Combine(::testing::Range(0, 7),
                       ::testing::Values(plat::FaultOp::kOpen, plat::FaultOp::kRead)),
    [](const ::testing::TestParamInfo<std::tuple<int, plat::FaultOp>>& info) {
      return std::string(Jobs()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
             (std::get<1>(info.param) == plat::FaultOp::kOpen ? "Opens" : "Reads");
    });

class FailedEntryReads : public FailedReads,
                         public ::testing::WithParamInterface<plat::FaultOp> {};

TEST_P(FailedEntryReads, AnswerTheUnfaultedLineOrTheFilesErrorAndKeepNothingWrong) {
  const std::string data = programFolder_ + Sjis(u8"\\Database\\住所\\");
  const std::uint64_t faults = Sweep(
      [&](const std::string& result, const std::string& status) {
        RunEntry(data, result, status);
      },
      GetParam());
  EXPECT_GT(faults, 3u);
}

INSTANTIATE_TEST_SUITE_P(MatchingEntry, FailedEntryReads,
                         ::testing::Values(plat::FaultOp::kOpen, plat::FaultOp::kRead),
                         [](const ::testing::TestParamInfo<plat::FaultOp>& info) {
                           return info.param == plat::FaultOp::kOpen ? "Opens" : "Reads";
                         });

// The search of a code index reads its database's rows: where the
// database's image had given its descriptor back and cannot open its file
// again for a block it lacks (no descriptor left), the call ends with the
// file-open error of the database, never "no such value".
TEST_F(FailedReads, AValueWhoseFileDoesNotOpenAgainIsTheOpenErrorNeverNoSuchValue) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own checks need descriptors that the test leaves none of";
#endif
  const std::string folder = programFolder_ + Sjis(u8"\\Database\\住所\\");
  const std::string ndb = folder + "QVAD13.NDB", inx = folder + "QVAD13_CD2.INX";
  const std::string answer = dir_.Native("answer.txt");
  const int code = testutil::RunInChildWithin(60000, [&] {
    const ReadFailureScope call;
    CTableDatabase database;
    if (!database.Open(ndb.c_str()) || GiveBackCachedFileDescriptors() == 0) return 2;
    // Every descriptor taken but one, which the index takes.
    const struct rlimit limit = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    int last = -1;
    for (int fd; (fd = dup(0)) >= 0;) last = fd;
    close(last);
    char message[kMessageSize] = "";
    uint32_t record = 0;
    const int found = FindRecordInIndexFile(&database, inx.c_str(), kTableCity, kFieldCityCode,
                                            "13101", false, &record, message);
    const std::string text = std::to_string(ReadFailureScope::Answer(found, message)) + " " +
                             message;
    for (int fd = 3; fd < last; ++fd) close(fd);
    testutil::WriteBytes(answer, text);
    return 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(testutil::ReadBytes(answer), "0 " + Sjis(u8"ファイルオープンエラー!(") + ndb + ")")
      << testutil::Show(testutil::ReadBytes(answer));
}

}  // namespace
