// An open or a read of the toll data that fails is the code of the file it
// failed on (-21 TOLL.DAT, -22 FACIL.DAT), never another toll, another
// code or a shorter result with success: every open and read of a
// calculation and of the lookups, failed in turn, in fresh processes.

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "plat/cp932.h"
#include "plat/message.h"
#include "support/fault_sweep.h"
#include "toll/toll.h"
#include "toll_test_util.h"

namespace {

struct Recorder : TollHandler {
  TollResult result;
  void onResult(Toll*, int, TollResult r) override { result = r; }
  void onCancel(Toll*) override {}
  void onError(Toll*, int) override {}
  void onNotify(Toll*) override {}
};

// The folder of the sample data (version 35) as the library takes it.
std::string Folder() {
  std::string folder;
  EXPECT_TRUE(plat::cp932::FromUtf8(tolltest::SampleFolder(35), folder));
  return folder;
}

// Packed time of 2015-06-03 at hh:mm.
uint32_t At(int hour, int minute) {
  return (15u << 21) | (5u << 17) | (2u << 12) | (static_cast<uint32_t>(hour) << 6) |
         static_cast<uint32_t>(minute);
}

TollInputParam Points(const std::vector<int>& facilities, int hour, int option1, int option2) {
  TollInputParam in;
  in.vehicleClass = 3;
  in.option1 = static_cast<uint8_t>(option1);
  in.option2 = static_cast<uint8_t>(option2);
  int minute = hour * 60;
  for (int facility : facilities) {
    TollInputParam::Item item;
    item.facility = facility;
    item.time = At(minute / 60, minute % 60);
    item.dayOfWeek = 3;
    in.items.v.push_back(item);
    minute += 20;
  }
  return in;
}

std::string List(const std::vector<int32_t>& ids) {
  std::string out;
  for (int32_t id : ids) out += " " + std::to_string(id);
  return out;
}

// Everything a calculation answers, as one text.
std::string Calculated(TollInputParam input) {
  Toll toll;
  Recorder recorder;
  if (toll.init(&recorder, Folder().c_str()) != 0) return "init";
  if (toll.calc(&input) != 0) return "calc";
  if (!plat::PumpUntil([&] { return static_cast<bool>(recorder.result); }, 20000)) return "none";
  const TollResultRaw& r = *recorder.result;
  std::string text = "code " + std::to_string(r.code) + " total " + std::to_string(r.total1) +
                     " " + std::to_string(r.total2) + " " + std::to_string(r.total3);
  for (const TollResultRaw::Item& s : r.items.v)
    text += "\nsection " + std::to_string(s.entrance) + " " + std::to_string(s.exit) + " " +
            std::to_string(s.fee1) + " " + std::to_string(s.fee2) + " " +
            std::to_string(s.discount2) + " " + std::to_string(s.fee3) + " " +
            std::to_string(s.discount3);
  for (const TollResultRaw::Prof& p : r.profs.v)
    text += "\npoint " + std::to_string(p.facility) + " " + std::to_string(p.kind) + " " +
            std::to_string(p.fee1) + List(p.discounts2) + " " + std::to_string(p.fee2) +
            List(p.discounts3) + " " + std::to_string(p.fee3);
  return text;
}

// Every open and every read of the call failed in turn: each run answers
// the unfaulted text or one of the texts of a file that could not be read.
void ExpectUnfaultedOrUnreadable(const std::function<std::string()>& call,
                                 const std::vector<std::string>& unreadable) {
  for (const plat::FaultOp op : {plat::FaultOp::kOpen, plat::FaultOp::kRead}) {
    const auto runs = testutil::EachOpFailedInTurn(op, EIO, call);
    ASSERT_GE(runs.size(), 2u);
    const std::string& unfaulted = runs.front().text;
    int failed = 0;
    for (const testutil::FaultedRun& run : runs) {
      if (run.text == unfaulted) continue;
      ++failed;
      EXPECT_NE(std::find(unreadable.begin(), unreadable.end(), run.text), unreadable.end())
          << (op == plat::FaultOp::kOpen ? "open " : "read ") << run.n << " failed: " << run.text
          << "\nunfaulted: " << unfaulted;
    }
    // (An open that fails once is tried again by the layer, under the
    // name as it resolves.)
    if (op == plat::FaultOp::kRead) {
      EXPECT_GT(failed, 0) << unfaulted;
    }
  }
}

TEST(TollReadFaults, AFailedReadIsTheCodeOfItsFileNeverAnotherToll) {
  const std::vector<std::string> unreadable = {"code -21 total 0 0 0", "code -22 total 0 0 0"};
  // The night discount; a link fee from the transit; the half-fee rule.
  ExpectUnfaultedOrUnreadable([] { return Calculated(Points({10, 21}, 3, 1, 0)); }, unreadable);
  ExpectUnfaultedOrUnreadable([] { return Calculated(Points({50, 10, 21}, 12, 0, 0)); },
                              unreadable);
  ExpectUnfaultedOrUnreadable([] { return Calculated(Points({10, 31}, 12, 1, 1)); }, unreadable);
}

// A lookup answers "code value", or the code alone when it failed.
std::string Answer(int code, const std::string& value) {
  return code == 0 ? "0 " + value : std::to_string(code);
}

TEST(TollReadFaults, ALookupWhoseFileCannotBeReadAnswersItsCode) {
  struct Lookup {
    std::function<std::string(Toll&)> ask;
    const char* unreadable;
  };
  const std::vector<Lookup> lookups = {
      {[](Toll& t) {
         FacilName name;
         const int code = t.getName(21, &name);
         return Answer(code, name.name + "/" + name.name2);
       },
       "-22"},
      {[](Toll& t) {
         uint8_t kind = 0;
         const int code = t.getNodeTF(31, &kind);
         return Answer(code, std::to_string(kind));
       },
       "-22"},
      {[](Toll& t) {
         int32_t first = 0, second = 0;
         const int code = t.getLL(10, &first, &second);
         return Answer(code, std::to_string(first) + "," + std::to_string(second));
       },
       "-22"},
      {[](Toll& t) { return std::to_string(t.getFmtVer()); }, "-22"},
      {[](Toll& t) { return std::to_string(t.getConvertDay()); }, "-22"},
      {[](Toll& t) {
         DiscountName name;
         const int code = t.getDiscountNameETC(1, 2, &name);
         return Answer(code, name.name);
       },
       "-21"},
      {[](Toll& t) {
         DiscountName name;
         const int code = t.getDiscountNameTransit(1, 0, &name);
         return Answer(code, name.name);
       },
       "-21"},
  };
  for (const Lookup& lookup : lookups) {
    ExpectUnfaultedOrUnreadable(
        [&] {
          Toll toll;
          if (toll.init(nullptr, Folder().c_str()) != 0) return std::string("init");
          return lookup.ask(toll);
        },
        {lookup.unreadable});
  }
}

}  // namespace
