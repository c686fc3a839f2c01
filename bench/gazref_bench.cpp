// Gazref calls in a long-lived host: each export called again and again in
// one process on the sample data (the address folder and the facility
// folder), after a first call, as a host that answers requests calls it:
//  - BM_GazrefCall/N: the call of row N of the table below (its label
//    names it): the address listings, the keyword searches, the analysis,
//    the multi-level search, the border code, the facility search and the
//    category and administrative-area lists;
// reporting calls per second (items_per_second) and the system calls per
// call counted by the platform layer (syscalls/call: the change watch's
// poll, plus whatever a call opens, reads or writes through the layer).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "gazref/gazref.h"
#include "plat/file_stamp.h"

namespace {

// The data folders as the exports take them (CP932: narrow literals are
// CP932, the build folder's path is ASCII).
const std::string& AddressFolder() {
  static const std::string folder = bench::BuildDir() + "/Database/住所";
  return folder;
}
const std::string& FacilityFolder() {
  static const std::string folder = bench::BuildDir() + "/Database/施設";
  return folder;
}

struct Call {
  const char* name;
  int (*run)();
};

char message[512];
int flag = 0;

// A text the searches may shorten in place, fresh for every call.
char* Text(const char* text) {
  static char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  return buffer;
}

const Call kCalls[] = {
    {"Jyusyo_FindListFirst (Tokyo)",
     [] { return GZR_Jyusyo_FindListFirst("東京都", AddressFolder().c_str(), -1, &flag, message); }},
    {"Jyusyo_FindListFirst_Code 13",
     [] {
       return GZR_Jyusyo_FindListFirst_Code("13", AddressFolder().c_str(), -1, &flag, message);
     }},
    {"TVX_FindAllFirst",
     [] {
       return GZR_TVX_FindAllFirst(4, Text("丸の内 １ ５"), AddressFolder().c_str(), -1, &flag,
                                   message);
     }},
    {"ZEB_FindAllFirst",
     [] {
       return GZR_ZEB_FindAllFirst(1, Text("丸の内"), AddressFolder().c_str(), -1, &flag, message);
     }},
    {"WUL_FindFirst",
     [] {
       return GZR_WUL_FindFirst(1, "東京都", "千代田区", Text("丸の内"), AddressFolder().c_str(),
                                -1, &flag, message);
     }},
    {"Jyusyo_Analyze",
     [] {
       return GZR_Jyusyo_Analyze(Text("東京都千代田区丸の内一丁目"), AddressFolder().c_str(),
                                 message);
     }},
    {"TVX_Jyusyo_FindListFirst2_EX",
     [] {
       return GZR_TVX_Jyusyo_FindListFirst2_EX("", "千代田区丸の内", AddressFolder().c_str(), -1,
                                               &flag, message);
     }},
    {"Border_GetCode",
     [] {
       char code[64];
       return GZR_Border_GetCode(code, 128446464, 503165554, AddressFolder().c_str(), message);
     }},
    {"Shisetsu_FindListFirst",
     [] {
       return GZR_Shisetsu_FindListFirst("", "", "", "", "", 128446800, 503167200, 600,
                                         FacilityFolder().c_str(), 100, &flag, message);
     }},
    {"Bunrui_FindListFirst",
     [] {
       return GZR_Bunrui_FindListFirst("", "", "", FacilityFolder().c_str(), 100, &flag, message);
     }},
    {"Gyosei_FindListFirst",
     [] { return GZR_Gyosei_FindListFirst("", FacilityFolder().c_str(), 100, &flag, message); }},
};

void BM_GazrefCall(benchmark::State& state) {
  const Call& call = kCalls[state.range(0)];
  state.SetLabel(call.name);
  if (call.run() != 1) {
    state.SkipWithError(message);
    return;
  }
  int64_t answered = 0;
  const uint64_t callsBefore = plat::SystemCallCount();
  for (auto _ : state) answered += call.run() == 1 ? 1 : 0;
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["syscalls/call"] = static_cast<double>(plat::SystemCallCount() - callsBefore) / n;
  state.counters["answered"] = static_cast<double>(answered) / n;
}
BENCHMARK(BM_GazrefCall)
    ->DenseRange(0, static_cast<int>(sizeof kCalls / sizeof kCalls[0]) - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
