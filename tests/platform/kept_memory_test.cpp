// An allocation that cannot be had asks the keepers of the memory the
// layers keep for reuse to let some go, rank by rank, and is tried again.

#include "plat/kept_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <new>
#include <string>

#include "support/test_util.h"

namespace {

// The block the keeper of the first rank holds, and the times each keeper
// was asked.
void* ballast = nullptr;
constexpr std::size_t kBallastBytes = std::size_t{256} << 20;
int reuseAsked = 0;
int optionalAsked = 0;

std::size_t LetGoOfTheBallast() {
  ++reuseAsked;
  if (!ballast) return 0;
  plat::UnmapPages(ballast, kBallastBytes);
  ballast = nullptr;
  return kBallastBytes;
}

std::size_t NothingToLetGo() {
  ++optionalAsked;
  // Asking again from within a keeper answers nothing.
  return plat::GiveBackKeptMemory();
}

// A block of the bytes taken with new and let go (a use the compiler keeps).
void NewAndDelete(std::size_t bytes) {
  char* volatile block = new char[bytes];
  delete[] block;
}

// In a child whose address space leaves 64 MiB beside the keeper's
// 256 MiB: an operator new of 128 MiB fails without the keepers and is had
// with them, once the first rank let go; with nothing left to let go it
// fails, both ranks asked. The exit status says what failed (0: nothing).
int AllocationsUnderALimit() {
  ballast = plat::MapPages(kBallastBytes);
  if (!ballast) return 10;
  const std::size_t space = testutil::AddressSpace();
  const struct rlimit limit {
    space + (std::size_t{64} << 20), space + (std::size_t{64} << 20)
  };
  if (space == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 11;
  constexpr std::size_t kBig = std::size_t{128} << 20;
  try {
    NewAndDelete(kBig);
    return 20;
  } catch (const std::bad_alloc&) {
  }
  plat::AddMemoryKeeper(&NothingToLetGo, plat::KeeperRank::kOptional);
  plat::AddMemoryKeeper(&LetGoOfTheBallast);
  try {
    NewAndDelete(kBig);
  } catch (const std::bad_alloc&) {
    return 30;
  }
  if (reuseAsked != 1 || optionalAsked != 0 || ballast) return 31;
  try {
    NewAndDelete(2 * kBig + kBallastBytes);
    return 40;
  } catch (const std::bad_alloc&) {
  }
  if (reuseAsked != 2 || optionalAsked != 1) return 41;
  return 0;
}

TEST(KeptMemory, AnAllocationThatCannotBeHadAsksTheKeepersRankByRankAndIsTriedAgain) {
  SKIP_UNDER_A_SANITIZER();
  EXPECT_EQ(testutil::RunInChildWithin(60000, [] { return AllocationsUnderALimit(); }), 0);
}

}  // namespace
