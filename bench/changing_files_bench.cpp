// Address matching in a long-lived process whose data files change status
// under its calls: 16 data folders hard-linked from one copy (as link-based
// deployments and backups make them), 8 calling threads, a low soft limit
// of open files (so that the images give their descriptors back and open
// their files again), while another thread makes and removes an extra hard
// link to every file elsewhere, or changes every file's mode, every 20 ms:
// only the files' status-change time moves, never their bytes, size,
// modification time or inode. Every answer is compared with the one the
// same address got before the changes began.
//
//  - BM_MatchWhileFilesChangeStatus/<set>/<change>/<limit>: set 0 the
//    sample (testdata/linked-sample), 1 the national set
//    (national/linked, target national_data); change 0 none, 1 links made
//    and removed, 2 modes changed; the soft limit of open files. One
//    iteration of KORT_BENCH_SECONDS (default 10) seconds; counters: calls,
//    wrong (answers other than before), and of those no_data (the "no
//    data" message), read_errors (the read error), open_errors (the open
//    error), other_success (another line with success), other; and
//    changes_met, the fetches that found their file changed under a call
//    (which was then answered afresh).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "common/message.h"
#include "matching/match_entries.h"
#include "plat/open_files.h"
#include "tabledb/file_cache.h"
#include "tools/sampledata/national.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 16;
constexpr int kThreads = 8;
constexpr long kChangePeriodNs = 20000000;

double NowSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Answer {
  int result = 0;
  std::string line;
  std::string message;
  bool operator==(const Answer&) const = default;
};

Answer MatchAnswer(const std::string& address, const std::string& folder) {
  char buffer[4096] = "";
  char message[kMessageSize] = "";
  char text[512];
  std::snprintf(text, sizeof text, "%s", address.c_str());
  Answer a;
  a.result = MatchAddressesToBuffer(buffer, sizeof buffer, text, 0, 1, folder.c_str(), message, 0,
                                    1, 1, 1, 1, 1, 1, "VRG_EXTEND");
  a.line = buffer;
  a.message = message;
  return a;
}

// The data folder of a set as the entries take it (CP932), and as UTF-8.
std::string SetFolder(int set) {
  const std::string root = set == 0 ? bench::BuildDir() : bench::BuildDir() + "/national";
  return root + "/Database/" + reinterpret_cast<const char*>(u8"住所");
}

// One copy of the set's folder (src) and kFolders folders of hard links to
// its files (d0 ..), made once under root; the copy's file paths in
// files. False when they cannot be made.
bool LinkedFolders(int set, const std::string& root, std::vector<std::string>* folders,
                   std::vector<std::string>* files) {
  std::error_code ec;
  const std::string src = root + "/src";
  if (!fs::is_directory(src, ec)) {
    const std::string aside = src + ".making";
    fs::remove_all(aside, ec);
    fs::create_directories(aside, ec);
    fs::copy(SetFolder(set), aside, fs::copy_options::recursive, ec);
    if (ec) return false;
    fs::rename(aside, src, ec);
    if (ec) return false;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(src, ec))
    if (e.is_regular_file()) files->push_back(e.path().string());
  for (int k = 0; k < kFolders; ++k) {
    const std::string folder = root + "/d" + std::to_string(k);
    if (!fs::is_directory(folder, ec)) {
      const std::string aside = folder + ".making";
      fs::remove_all(aside, ec);
      fs::create_directories(aside, ec);
      for (const std::string& file : *files)
        fs::create_hard_link(file, aside + "/" + fs::path(file).filename().string(), ec);
      if (ec) return false;
      fs::rename(aside, folder, ec);
      if (ec) return false;
    }
    folders->push_back(folder);
  }
  fs::create_directories(root + "/elsewhere", ec);
  return !files->empty();
}

// The addresses of a set (CP932).
std::vector<std::string> Addresses(int set) {
  if (set == 0) return bench::SampleCorpus();
  std::vector<std::string> out;
  std::ifstream in(bench::BuildDir() + "/national/" + sampledata::kAddressesWithPrefectureFile,
                   std::ios::binary);
  std::string line;
  while (std::getline(in, line) && out.size() < 2000) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Changes every file's status every period until stop: a hard link made
// elsewhere and removed at the next turn (change 1), or the mode turned
// between read-only and writable by the owner (change 2).
void ChangeStatus(int change, const std::vector<std::string>& files, const std::string& elsewhere,
                  const std::atomic<bool>& stop) {
  for (int turn = 0; !stop.load(); ++turn) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string extra = elsewhere + "/" + std::to_string(i);
      if (change == 1 && turn % 2 == 0) link(files[i].c_str(), extra.c_str());
      if (change == 1 && turn % 2 == 1) unlink(extra.c_str());
      if (change == 2) chmod(files[i].c_str(), turn % 2 == 0 ? 0444 : 0644);
    }
    const timespec period{0, kChangePeriodNs};
    nanosleep(&period, nullptr);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    unlink((elsewhere + "/" + std::to_string(i)).c_str());
    chmod(files[i].c_str(), 0644);
  }
}

struct Tally {
  std::atomic<long> calls{0}, wrong{0}, noData{0}, readErrors{0}, openErrors{0}, otherSuccess{0},
      other{0}, changesMet{0};
  void Count(const Answer& got, const Answer& expected) {
    // The first few, for a look (KORT_BENCH_SHOW).
    if (wrong.fetch_add(1) < 5 && std::getenv("KORT_BENCH_SHOW"))
      std::fprintf(stderr, "got %d [%s] [%s]\nnot %d [%s] [%s]\n", got.result, got.line.c_str(),
                   got.message.c_str(), expected.result, expected.line.c_str(),
                   expected.message.c_str());
    if (got.result == 1) otherSuccess.fetch_add(1);
    else if (got.message.find("対象データがありません") != std::string::npos) noData.fetch_add(1);
    else if (got.message.find("ファイルの読み込みに失敗") != std::string::npos) readErrors.fetch_add(1);
    else if (got.message.find("ファイルオープンエラー") != std::string::npos) openErrors.fetch_add(1);
    else other.fetch_add(1);
  }
};

void BM_MatchWhileFilesChangeStatus(benchmark::State& state) {
  const int set = static_cast<int>(state.range(0));
  const int change = static_cast<int>(state.range(1));
  const rlim_t softLimit = static_cast<rlim_t>(state.range(2));
  const std::string root =
      bench::BuildDir() + (set == 0 ? "/testdata/linked-sample" : "/national/linked");
  std::vector<std::string> folders, files;
  const std::vector<std::string> addresses = Addresses(set);
  if (addresses.empty() || !LinkedFolders(set, root, &folders, &files)) {
    state.SkipWithError("no data: build the target national_data for the national set");
    return;
  }
  // A store of its own, beside the folders.
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  const char* seconds = std::getenv("KORT_BENCH_SECONDS");
  const double duration = seconds ? std::atof(seconds) : 10.0;
  struct rlimit was {};
  getrlimit(RLIMIT_NOFILE, &was);
  for (auto _ : state) {
    struct rlimit limit = was;
    limit.rlim_cur = std::min(softLimit, was.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    plat::ReadOpenFileShare();
    // The answers before any change.
    std::vector<Answer> expected;
    for (const std::string& address : addresses) expected.push_back(MatchAnswer(address, folders[0]));
    Tally tally;
    std::atomic<bool> stop{false};
    std::thread changer;
    if (change != 0)
      changer = std::thread(ChangeStatus, change, std::cref(files), root + "/elsewhere",
                            std::cref(stop));
    const double end = NowSeconds() + duration;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&, t] {
        const uint64_t met = ImageChangesMet();
        for (std::size_t i = static_cast<std::size_t>(t) * 7;
             NowSeconds() < end; ++i) {
          const std::size_t a = i % addresses.size();
          const Answer got = MatchAnswer(addresses[a], folders[(i + t) % folders.size()]);
          tally.calls.fetch_add(1);
          if (!(got == expected[a])) tally.Count(got, expected[a]);
        }
        tally.changesMet.fetch_add(static_cast<long>(ImageChangesMet() - met));
      });
    }
    for (std::thread& caller : callers) caller.join();
    stop.store(true);
    if (changer.joinable()) changer.join();
    setrlimit(RLIMIT_NOFILE, &was);
    plat::ReadOpenFileShare();
    state.counters["calls"] = static_cast<double>(tally.calls.load());
    state.counters["wrong"] = static_cast<double>(tally.wrong.load());
    state.counters["no_data"] = static_cast<double>(tally.noData.load());
    state.counters["read_errors"] = static_cast<double>(tally.readErrors.load());
    state.counters["open_errors"] = static_cast<double>(tally.openErrors.load());
    state.counters["other_success"] = static_cast<double>(tally.otherSuccess.load());
    state.counters["other"] = static_cast<double>(tally.other.load());
    // Fetches that found their file changed under the call (each call
    // that met one was answered afresh).
    state.counters["changes_met"] = static_cast<double>(tally.changesMet.load());
  }
}
BENCHMARK(BM_MatchWhileFilesChangeStatus)
    ->Args({0, 0, 64})
    ->Args({0, 1, 64})
    ->Args({0, 2, 64})
    ->Args({1, 0, 256})
    ->Args({1, 1, 256})
    ->Args({1, 2, 256})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
