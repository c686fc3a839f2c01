// A host that calculates route after route in one process, through the
// route library's public interface: the process keeps nothing per route,
// its heap stays flat however many routes it asks for.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "plat/message.h"
#include "route/tvx_route.h"
#include "tvxroute/tvx_route_test_util.h"

namespace {

using TvxRoute::TVXRoute;
using TvxRoute::TVXRouteCondition;
using TvxRoute::TVXRouteResult;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocators keep no count of the heap in use: the routes
// are calculated, fewer, and their answers checked.
constexpr bool kHeapCounted = false;
constexpr int kWarmUp = 20;
constexpr int kRoutes = 200;
#else
constexpr bool kHeapCounted = true;
constexpr int kWarmUp = 500;
constexpr int kRoutes = 20000;
#endif

// Degrees to map units (1/1024 arc-second).
std::int32_t Units(double degrees) {
  return static_cast<std::int32_t>(std::llround(degrees * 3600.0 * 1024.0));
}

// 東京IC to 厚木IC over the 東名, as the run command's route: a
// condition as a host makes it (start and goal, a departure time).
TVXRouteCondition* MakeCondition() {
  TVXRouteCondition* condition = TVXRouteCondition::Create();
  condition->vehicleClass = 8;
  const double at[2][2] = {{139.6330, 35.6240}, {139.3300, 35.4450}};
  for (int i = 0; i < 2; ++i) {
    TVXRouteCondition::Node* node = TVXRouteCondition::Node::Create();
    node->setName(i == 0 ? "出発地" : "目的地");
    node->lon = Units(at[i][0]);
    node->lat = Units(at[i][1]);
    node->roadTypeMode = 1;
    if (i == 0) node->time = CDateTime(2015, 6, 3, 10, 0);
    condition->append(node);
  }
  return condition;
}

// One route, start to completion message; its summary, or -1 when it
// failed.
std::int32_t RouteOnce(TVXRoute& route, const tvxtest::HostWindow& host,
                       TVXRouteCondition* condition) {
  TVXRouteResult* result = nullptr;
  const int before = host.done();
  if (!route.calc(host.hwnd(), condition, &result)) return -1;
  const bool done = host.PumpDone(before + 1);
  const std::int32_t summary =
      done && route.getLastError() == TVXRoute::kNoError && result ? result->summary1 : -1;
  TvxRoute::Release(result);
  return summary;
}

// 20,000 routes in one process: after a warm-up, the heap in use grows by
// less than 16 bytes a route (nothing of a route is kept once the host has
// released its result).
TEST(TvxRouteMemory, RouteAfterRouteKeepsTheHeapFlat) {
  tvxtest::ScratchRegistry registry;
  tvxtest::DataFolder data;
  TVXRouteCondition* condition = MakeCondition();
  std::size_t grown = 0;
  int wrong = 0;
  {
    // The completion messages are counted by the window: one window per
    // thousand routes keeps its list of messages short.
    TVXRoute route(static_cast<int>(tvxtest::kDoneMessage));
    ASSERT_TRUE(route.init(data.path().c_str()));
    std::int32_t first = 0;
    {
      tvxtest::HostWindow host;
      first = RouteOnce(route, host, condition);
      ASSERT_GT(first, 0) << "a route with a toll";
      for (int i = 1; i < kWarmUp; ++i) wrong += RouteOnce(route, host, condition) != first;
    }
    const std::size_t before = mallinfo2().uordblks;
    for (int done = 0; done < kRoutes;) {
      tvxtest::HostWindow host;
      for (int i = 0; i < 1000 && done < kRoutes; ++i, ++done)
        wrong += RouteOnce(route, host, condition) != first;
    }
    const std::size_t after = mallinfo2().uordblks;
    grown = after > before ? after - before : 0;
  }
  condition->Release();
  RecordProperty("heap_growth_bytes", static_cast<int>(grown));
  EXPECT_EQ(wrong, 0) << "every route as the first";
  if (kHeapCounted) {
    EXPECT_LT(grown, std::size_t{16} * kRoutes)
        << grown / static_cast<double>(kRoutes) << " bytes a route";
  }
}

}  // namespace
