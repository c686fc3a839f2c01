// The exports called in-process while the data files' status changes
// whenever an image opens its file again (a link made elsewhere and
// removed, or the mode changed; bytes, size, modification time and inode
// stay): every export answers as it does on unchanged files, its texts,
// rows and messages included.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gazref/gazref.h"
#include "gazref/gazref_state.h"
#include "support/test_util.h"
#include "tabledb/file_cache.h"

namespace {

using testutil::StatusChange;

std::atomic<int> statusChanges{0};
void ChangeStatusOnReopen(const char* native) {
  if (testutil::ChangeStatusOnly(native, statusChanges % 2 == 0 ? StatusChange::kLink
                                                                : StatusChange::kMode))
    ++statusChanges;
}

// What a run of the exports answered in a folder (CP932): each result,
// message, text and the rows.
std::vector<std::string> Answers(const std::string& folder) {
  std::vector<std::string> out;
  GazrefState& state = TheGazrefState();
  auto note = [&](int result, const char* message, const char* text) {
    std::string answer = std::to_string(result) + "|" + message + "|" + text;
    for (const std::string& row : state.AddrResultArray) answer += "|" + row;
    out.push_back(answer);
  };
  const char* const addresses[] = {"東京都千代田区丸の内一丁目", "京都府京都市北区紫野大徳寺町",
                                   "東京都大字丸の内"};
  for (const char* address : addresses) {
    char text[256], message[512] = "";
    std::snprintf(text, sizeof text, "%s", address);
    note(GZR_Jyusyo_Analyze(text, folder.c_str(), message), message, text);
    std::snprintf(text, sizeof text, "%s", address);
    int interrupted = 0;
    note(GZR_TVX_FindAllFirst(1, text, folder.c_str(), -1, &interrupted, message), message, text);
  }
  char message[512] = "";
  int interrupted = 0;
  note(GZR_Jyusyo_FindListFirst("東京都", folder.c_str(), -1, &interrupted, message), message, "");
  char code[64] = "";
  note(GZR_Border_GetCode(code, 128446464, 503165554, folder.c_str(), message), message, code);
  return out;
}

int AnswerWhileStatusChanges(const std::string& reference, const std::string& folder) {
  // (From a copy of its own: the images of the folder have read nothing.)
  const std::vector<std::string> expected = Answers(reference);
  if (expected.empty() || expected.back().rfind("1|", 0) != 0) return 10;
  // So few descriptors that an image opened closes another's.
  struct rlimit limit {};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 12;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
  const uint64_t met = ImageChangesMet();
  SetImageReopenHookForTests(&ChangeStatusOnReopen);
  int wrong = 0;
  for (int round = 0; round < 2; ++round)
    if (Answers(folder) != expected) ++wrong;
  SetImageReopenHookForTests(nullptr);
  if (wrong > 0) return 20 + wrong;
  if (statusChanges == 0 || ImageChangesMet() == met) return 12;
  return 0;
}

TEST(GazrefWhileFilesChange, EveryExportAnswersAsOnUnchangedFiles) {
  const char* build = std::getenv("KORT_BUILD_DIR");
  if (!build) GTEST_SKIP() << "KORT_BUILD_DIR is not set";
  testutil::TempDir dir, cache;
  const std::string sample = std::string(build) + reinterpret_cast<const char*>(u8"/Database/住所");
  std::filesystem::copy(sample, dir.Native("reference"));
  std::filesystem::copy(sample, dir.Native("data"));
  const testutil::ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  EXPECT_EQ(testutil::RunInChildWithin(60000,
                                       [&] {
                                         return AnswerWhileStatusChanges(dir.Sys("reference"),
                                                                         dir.Sys("data"));
                                       }),
            0);
}

}  // namespace
