// Every export of the library, called twice in one long-lived gazref_host
// on settled sample data: the second call of each reads nothing the first
// did not (its files' images, listings and dictionaries are kept while the
// change watch reports nothing), so it makes at most two system calls, the
// change watch's poll among them (tests/gazref_host/traced_host.h counts
// them under ptrace; the files a call is asked to write do not count). The
// keyword searches among them keep their work sets in memory: nothing is
// written to the temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gazref_host/host_runner.h"
#include "gazref_host/traced_host.h"

namespace {

using hosttest::BuildDir;
using hosttest::U8;

// One representative call of each of the 77 exports, in an order that
// gives the row loaders and getters rows to read.
const char8_t* const kCalls[] = {
    u8R"(GZR_SetAddr_DefaultAzaMode 0)",
    u8R"(GZR_SetAddr_AnalyzeExClass 4)",
    u8R"(GZR_SetAddr_DeleteGun 0)",
    u8R"(GZR_SetAddr_SkipAzaNasi 0)",
    u8R"(GZR_SetAddr_FooterGaiku "番")",
    u8R"(GZR_SetAddr_FooterZyukyo "番")",
    u8R"(GZR_SetAddr_FooterOyaban "番地")",
    u8R"(GZR_SetAddr_FooterKoban "号")",
    u8R"(GZR_InitDB)",
    u8R"(GZR_Jyusyo_FindListFirst "東京都" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_Jyusyo_FindListFirst "東京都 千代田区" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_Jyusyo_FindListFirstFL "${WARM_RESULTS}/l1.txt" "東京都" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_Jyusyo_FindListFirst "東京都" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_Jyusyo_FindListFirstFL "${WARM_RESULTS}/l2.txt" "東京都" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_Jyusyo_FindListFirst_Code "13" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_Jyusyo_FindListFirst_CodeFL "${WARM_RESULTS}/l3.txt" "13" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_Jyusyo_FindListFirst_Code "13" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_Jyusyo_FindListFirst_CodeFL "${WARM_RESULTS}/l4.txt" "13" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_GetAddrTotal)",
    u8R"(GZR_GetAddrData 0)",
    u8R"(GZR_GetA_AddrStr buf)",
    u8R"(GZR_GetA_YomiStr buf)",
    u8R"(GZR_GetA_Lat)",
    u8R"(GZR_GetA_Lon)",
    u8R"(GZR_GetA_GJis buf)",
    u8R"(GZR_StringArray_Sort_CSV_J 2 buf)",
    u8R"(GZR_TVX_FindAllFirst 4 "丸の内 １ ５" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_TVX_FindAllFirstFL "${WARM_RESULTS}/k1.txt" 4 "丸の内 １ ５" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_FindAllFirst 4 "丸の内 １ ５" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_FindAllFirstFL "${WARM_RESULTS}/k2.txt" 4 "丸の内 １ ５" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_WUL_FindFirst 1 "東京都" "千代田区" "丸の内" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_WUL_FindFirstFL "${WARM_RESULTS}/k3.txt" 1 "東京都" "千代田区" "丸の内" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_FindFirst 1 "東京都" "千代田区" "丸の内" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_ZEB_FindFirstFL "${WARM_RESULTS}/k4.txt" 1 "東京都" "千代田区" "丸の内" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_Jyusyo_AnalyzeFL "${WARM_RESULTS}/a1.txt" "東京都千代田区丸の内一丁目" "${WARM_ADDRESS}" buf)",
    u8R"(GZR_Jyusyo_AnalyzeFL_v2 "${WARM_RESULTS}/a2.txt" "東京都千代田区丸の内一丁目" "${WARM_ADDRESS}" 0 buf)",
    u8R"(GZR_Jyusyo_Analyze_v2 "東京都千代田区丸の内一丁目" "${WARM_ADDRESS}" 0 buf)",
    u8R"(GZR_Jyusyo_Analyze "東京都千代田区丸の内一丁目" "${WARM_ADDRESS}" buf)",
    u8R"(GZR_GetAddrFwTotal)",
    u8R"(GZR_GetAddrFwData 0)",
    u8R"(GZR_GetA_Fw_AddrStr buf)",
    u8R"(GZR_GetA_Fw_Addr2ndStr buf)",
    u8R"(GZR_GetA_Fw_Addr3rdStr buf)",
    u8R"(GZR_GetA_Fw_Addr4thStr buf)",
    u8R"(GZR_GetA_Fw_Addr5thStr buf)",
    u8R"(GZR_GetA_Fw_Addr6thStr buf)",
    u8R"(GZR_GetA_Fw_Yomi2ndStr buf)",
    u8R"(GZR_GetA_Fw_Yomi3rdStr buf)",
    u8R"(GZR_GetA_Fw_Yomi4thStr buf)",
    u8R"(GZR_GetA_Fw_Lat)",
    u8R"(GZR_GetA_Fw_Lon)",
    u8R"(GZR_GetA_Fw_GJis buf)",
    u8R"(GZR_GetA_Fw_Status)",
    u8R"(GZR_GetA_Fw_Fuyo)",
    u8R"(GZR_Border_GetCode buf 128446464 503165554 "${WARM_ADDRESS}" buf)",
    u8R"(GZR_TVX_Jyusyo_FindListFirst2_EX "" "千代田区丸の内" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_TVX_Jyusyo_FindListFirst2_EX_FL "${WARM_RESULTS}/m1.txt" "" "千代田区丸の内" "${WARM_ADDRESS}" -1 0 buf)",
    u8R"(GZR_Shisetsu_FindListFirstFL "${WARM_RESULTS}/s1.txt" "" "" "" "" "" 128446800 503167200 600 "${WARM_FACILITY}" 100 0 buf)",
    u8R"(GZR_Bunrui_FindListFirstFL "${WARM_RESULTS}/b1.txt" "" "" "" "${WARM_FACILITY}" 100 0 buf)",
    u8R"(GZR_Gyosei_FindListFirstFL "${WARM_RESULTS}/g1.txt" "" "${WARM_FACILITY}" 100 0 buf)",
    u8R"(GZR_Gyosei_FindListFirst "" "${WARM_FACILITY}" 100 0 buf)",
    u8R"(GZR_Bunrui_FindListFirst "" "" "" "${WARM_FACILITY}" 100 0 buf)",
    u8R"(GZR_Shisetsu_FindListFirst "" "" "" "" "" 128446800 503167200 600 "${WARM_FACILITY}" 100 0 buf)",
    u8R"(GZR_GetShisetsuTotal)",
    u8R"(GZR_GetShisetsuData 0)",
    u8R"(GZR_GetS_NameStr buf)",
    u8R"(GZR_GetS_YomiStr buf)",
    u8R"(GZR_GetS_Lat)",
    u8R"(GZR_GetS_Lon)",
    u8R"(GZR_GetS_AddrStr buf)",
    u8R"(GZR_GetS_Addr2ndStr buf)",
    u8R"(GZR_GetS_GJis buf)",
    u8R"(GZR_GetS_strBunruiLStr buf)",
    u8R"(GZR_GetS_strBunruiMStr buf)",
    u8R"(GZR_GetS_strBunruiSStr buf)",
    u8R"(GZR_GetS_Distance)",
    u8R"(GZR_StringArray_Sort_CSV_S 1 buf)",
    u8R"(GZR_TXT_Sort_CSV "${WARM_RESULTS}/l1.txt" 1 buf)",
};

// Waits until every file of the folders was last changed at least 2 s ago
// (a file changed more recently is read again at every call, as it should
// be; data just generated by the build may be that young).
void WaitUntilSettled(const std::vector<std::string>& folders) {
  const auto seconds = [](const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  double newest = 0;
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) != 0) continue;
      newest = std::max({newest, seconds(st.st_mtim), seconds(st.st_ctim)});
    }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double wait = newest + 2.1 - seconds(now);
  if (wait <= 0) return;
  timespec pause{static_cast<time_t>(wait), static_cast<long>((wait - static_cast<double>(
                                                                   static_cast<time_t>(wait))) *
                                                              1e9)};
  nanosleep(&pause, nullptr);
}

class WarmCallsTest : public hosttest::HostTest {};

TEST_F(WarmCallsTest, EveryExportsSecondCallMakesAtMostTwoSystemCalls) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' run-time makes system calls of its own in the calls";
#endif
  const std::string address = BuildDir() + U8(u8"/Database/住所");
  const std::string facility = BuildDir() + U8(u8"/Database/施設");
  const std::string results = dir_.Native("results");
  ASSERT_TRUE(std::filesystem::create_directory(results));
  ASSERT_TRUE(std::filesystem::create_directory(dir_.Native("tmp")));
  setenv("WARM_ADDRESS", address.c_str(), 1);
  setenv("WARM_FACILITY", facility.c_str(), 1);
  setenv("WARM_RESULTS", results.c_str(), 1);
  setenv("TMPDIR", dir_.Native("tmp").c_str(), 1);
  std::string script;
  std::vector<std::string> lines;
  for (const char8_t* call : kCalls) lines.push_back(U8(call));
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& line : lines) script += line + "\n";
  ASSERT_TRUE(testutil::WriteBytes(dir_.Native("script.txt"), script));
  WaitUntilSettled({address, facility});
  const hosttest::TracedRun run = hosttest::TraceHost(
      BuildDir() + "/gazref_host", dir_.Native("script.txt"), dir_.Native("out.txt"), results);
  unsetenv("WARM_ADDRESS");
  unsetenv("WARM_FACILITY");
  unsetenv("WARM_RESULTS");
  unsetenv("TMPDIR");
  if (!run.ran && run.lines.empty()) GTEST_SKIP() << run.error;
  ASSERT_EQ(run.exitStatus, 0) << testutil::ReadBytes(dir_.Native("out.txt"));
  ASSERT_EQ(run.lines.size(), 2 * lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const hosttest::TracedLine& warm = run.lines[lines.size() + i];
    std::ostringstream calls;
    for (long nr : warm.calls) calls << nr << " ";
    EXPECT_LE(warm.count, 2) << lines[i] << "\n  system calls: " << calls.str();
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Native("tmp")));
}

}  // namespace
