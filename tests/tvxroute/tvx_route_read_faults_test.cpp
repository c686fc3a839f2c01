// A route whose data cannot be read says so, never drops its facilities:
// every open and read of the README's route (瀬田 onto the 東名 at 東京IC,
// a stop at 海老名JCT, out at 厚木IC to 旭町), failed in turn in fresh
// processes, answers the unfaulted route, a route whose toll is unknown
// because the toll engine could not read TOLL.DAT (-21) or FACIL.DAT (-22)
// and which is otherwise the route of an unknown toll, or an error: init
// fails (3), or the result could not be built (1).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "route/tvx_route.h"
#include "support/fault_sweep.h"
#include "tvxroute/tvx_route_test_util.h"

namespace {

using TvxRoute::TVXRoute;
using TvxRoute::TVXRouteResult;

std::int32_t Units(double degrees) {
  return static_cast<std::int32_t>(degrees * 3600 * 1024 + 0.5);
}

// Everything the route answers, as one text.
std::string Describe(const TVXRouteResult& r) {
  char line[512];
  std::snprintf(line, sizeof line, "toll %d summary %d %d\n", r.tollError, r.summary1,
                r.summary2);
  std::string text = line;
  for (int i = 0; i < r.getLinkCnt(); ++i) {
    const TVXRouteResult::Link* l = r.getLink(i);
    std::snprintf(line, sizeof line, "link %d %d %d %d %d %d\n", l->linkClass, l->distance,
                  l->time, l->nodeIndex, l->roadNameIndex, l->getPointCnt());
    text += line;
  }
  for (int i = 0; i < r.getNodeCnt(); ++i) {
    const TVXRouteResult::Node* n = r.getNode(i);
    std::snprintf(line, sizeof line, "node %d,%d %d %d %d %d %d %d %s\n", n->lon, n->lat, n->kind,
                  n->breakNo, n->fee, n->firstFee, n->facilityCode, n->facilityFlag,
                  n->getName() ? n->getName() : "-");
    text += line;
  }
  for (int i = 0; i < r.getRoadNameCnt(); ++i) text += std::string("road ") + r.getRoadName(i) + "\n";
  return text;
}

class RouteReadFaults : public ::testing::Test {
 protected:
  // The README's route over the data folder, answered as a text.
  std::string Route() const {
    tvxtest::HostWindow host;
    tvxtest::Condition condition(3, {{0, 0}, {1, 30}});
    const double at[3][2] = {{139.6330, 35.6240}, {139.3886, 35.4338}, {139.3300, 35.4450}};
    for (int i = 0; i < 3; ++i) {
      condition.node(i)->lon = Units(at[i][0]);
      condition.node(i)->lat = Units(at[i][1]);
      condition.node(i)->roadTypeMode = 1;
    }
    TVXRoute route;
    TVXRouteResult* result = nullptr;
    if (!route.init(data.path().c_str())) return "init " + std::to_string(route.getLastError());
    if (!route.calc(host.hwnd(), condition.get(), &result))
      return "calc " + std::to_string(route.getLastError());
    if (!host.PumpDone()) return "no answer";
    std::string text = "error " + std::to_string(route.getLastError());
    if (result) text += "\n" + Describe(*result);
    TvxRoute::Release(result);
    return text;
  }

  tvxtest::ScratchRegistry registry;
  tvxtest::Script script;
  tvxtest::DataFolder data;
};

TEST_F(RouteReadFaults, EveryFailedReadIsTheFilesErrorOrAnUnknownTollNeverADroppedFacility) {
  // The route of an unknown toll: every read of TOLL.DAT fails, which only
  // the toll engine reads.
  const std::optional<std::string> unknown = testutil::TextFromChild(20000, [&] {
    plat::FailReadsOfFileForTests(data.file("TOLL.DAT").c_str(), EIO);
    return Route();
  });
  ASSERT_TRUE(unknown);
  ASSERT_EQ(unknown->rfind("error 0\ntoll -21 summary -1 -1\n", 0), 0u) << *unknown;

  for (const plat::FaultOp op : {plat::FaultOp::kOpen, plat::FaultOp::kRead}) {
    const auto runs = testutil::EachOpFailedInTurn(op, EIO, [&] { return Route(); });
    ASSERT_GE(runs.size(), 2u);
    const std::string& unfaulted = runs.front().text;
    ASSERT_EQ(unfaulted.rfind("error 0\ntoll 0 summary 1470 1470\n", 0), 0u) << unfaulted;
    int unknownTolls = 0, errors = 0;
    for (const testutil::FaultedRun& run : runs) {
      std::string text = run.text;
      if (text == unfaulted) continue;
      if (text == "init 3" || text == "error 1") {
        ++errors;
        continue;
      }
      // FACIL.DAT unread by the toll engine: the same route, its own code.
      const std::string facil = "toll -22 ";
      if (text.compare(8, facil.size(), facil) == 0) text.replace(8, facil.size(), "toll -21 ");
      EXPECT_EQ(text, *unknown) << (op == plat::FaultOp::kOpen ? "open " : "read ") << run.n;
      ++unknownTolls;
    }
    if (op == plat::FaultOp::kRead) {
      EXPECT_GT(unknownTolls, 0);
      EXPECT_GT(errors, 0);
    }
  }
}

}  // namespace
