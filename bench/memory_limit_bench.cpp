// Address matching in one process under an address-space limit
// (RLIMIT_AS, as `prlimit --as` sets it) that works in several national
// folders: the images of the data files and what is kept per folder must
// give way for the work of each call, or the process stops answering.
//
//  - BM_MatchUnderAddressLimit/<MiB>/<folders>: a child process limited to
//    that many MiB of address space matches 1,800 addresses of the national
//    set (addresses_with_prefecture.txt, target national_data), each in the
//    next of that many copies of the national folder (national/copies/cK,
//    files of their own, made at the first run), twice over; counters:
//    answered_first, answered_second (the addresses matched in each pass,
//    on a thread of the child's as a service calls),
//    memory_errors (calls that ended with the work-memory message), and
//    the child's peak address space (peak_vm_mib) and resident memory
//    (peak_rss_mib), and what the kept images hold at the end (image_mib).
//    One iteration.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "common/message_texts.h"
#include "matching/match_entries.h"
#include "tabledb/file_cache.h"
#include "tools/sampledata/national.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAddresses = 1800;

// The national folder copied n times under national/copies (made once,
// aside, and kept for later runs); empty when a copy cannot be made.
std::vector<std::string> NationalCopies(int n) {
  const std::string root = bench::BuildDir() + "/national";
  return bench::FolderCopies(root + "/Database/" + reinterpret_cast<const char*>(u8"住所"),
                             root + "/copies", n);
}

std::vector<std::string> Addresses() {
  std::vector<std::string> out;
  std::ifstream in(bench::BuildDir() + "/national/" + sampledata::kAddressesWithPrefectureFile,
                   std::ios::binary);
  std::string line;
  while (out.size() < kAddresses && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// A field of /proc/self/status in KiB ("VmPeak:", "VmHWM:").
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

struct Outcome {
  long answered[2] = {0, 0};
  long memoryErrors = 0;
  long peakVmKiB = 0;
  long peakRssKiB = 0;
  std::size_t imageBytes = 0;
};

Outcome RunPasses(const std::vector<std::string>& folders,
                  const std::vector<std::string>& addresses) {
  Outcome out;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      char buffer[4096] = "", message[kMessageSize] = "", text[512];
      std::snprintf(text, sizeof text, "%s", addresses[i].c_str());
      if (MatchAddressesToBuffer(buffer, sizeof buffer, text, 0, 1,
                                 folders[i % folders.size()].c_str(), message, 0, 1, 1, 1, 1, 1, 1,
                                 "VRG_EXTEND") == 1)
        ++out.answered[pass];
      else if (std::strstr(message, kMsgWorkMemory) != nullptr)
        ++out.memoryErrors;
    }
  }
  out.imageBytes = CachedFileBytes();
  out.peakVmKiB = StatusKiB("VmPeak:");
  out.peakRssKiB = StatusKiB("VmHWM:");
  return out;
}

void BM_MatchUnderAddressLimit(benchmark::State& state) {
  const long mib = static_cast<long>(state.range(0));
  const std::vector<std::string> folders = NationalCopies(static_cast<int>(state.range(1)));
  const std::vector<std::string> addresses = Addresses();
  if (folders.empty() || addresses.size() < kAddresses) {
    state.SkipWithError("no national data: build the target national_data");
    return;
  }
  const std::string cache = bench::BuildDir() + "/testdata/memory-limit-cache";
  for (auto _ : state) {
    fs::remove_all(cache);
    fs::create_directories(cache);
    int ends[2];
    if (pipe(ends) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      const struct rlimit limit {
        static_cast<rlim_t>(mib) << 20, static_cast<rlim_t>(mib) << 20
      };
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
      // On a thread of its own, as a service calls (with a heap arena of
      // its own).
      Outcome out;
      std::thread worker([&] { out = RunPasses(folders, addresses); });
      worker.join();
      _exit(write(ends[1], &out, sizeof out) == sizeof out ? 0 : 1);
    }
    close(ends[1]);
    Outcome out;
    const bool read = ::read(ends[0], &out, sizeof out) == sizeof out;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read) {
      state.SkipWithError("the limited child ended without its counts");
      return;
    }
    state.counters["answered_first"] = static_cast<double>(out.answered[0]);
    state.counters["answered_second"] = static_cast<double>(out.answered[1]);
    state.counters["memory_errors"] = static_cast<double>(out.memoryErrors);
    state.counters["peak_vm_mib"] = static_cast<double>(out.peakVmKiB) / 1024.0;
    state.counters["peak_rss_mib"] = static_cast<double>(out.peakRssKiB) / 1024.0;
    state.counters["image_mib"] = static_cast<double>(out.imageBytes) / (1 << 20);
  }
}
BENCHMARK(BM_MatchUnderAddressLimit)
    ->Args({512, 4})
    ->Args({512, 8})
    ->Args({640, 4})
    ->Args({640, 8})
    ->Args({4096, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
