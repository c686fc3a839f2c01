// The bounded map that lets its least recently used entries go first, one
// at a time.
#include "common/lru_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The keys of the map that are still there, of those asked about (asking
// makes each the most recently used, so the order of the names matters).
std::vector<std::string> Present(LruMap<int>& map, const std::vector<std::string>& keys) {
  std::vector<std::string> present;
  for (const std::string& key : keys) {
    if (map.Find(key)) present.push_back(key);
  }
  return present;
}

TEST(LruMap, TheLeastRecentlyUsedGoesFirstOneAtATime) {
  LruMap<int> map(3);
  map.Put("a", 1);
  map.Put("b", 2);
  map.Put("c", 3);
  EXPECT_EQ(map.Trim(), 0u) << "at the limit nothing goes";
  ASSERT_NE(map.Find("a"), nullptr);  // a is now the most recent: b is the oldest
  EXPECT_EQ(*map.Find("a"), 1);
  map.Put("d", 4);
  EXPECT_EQ(map.size(), 4u) << "Put alone lets nothing go";
  EXPECT_EQ(map.Trim(), 1u) << "one entry goes, not all";
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.Find("b"), nullptr) << "the least recently used went";
  // The order is now c (oldest), a, d: the next one in goes c.
  map.Put("e", 5);
  EXPECT_EQ(map.Trim(), 1u);
  EXPECT_EQ(Present(map, {"c", "a", "d", "e"}), (std::vector<std::string>{"a", "d", "e"}));
}

TEST(LruMap, PutOnAKeptKeyReplacesItsValueAndMakesItTheMostRecent) {
  LruMap<int> map(2);
  map.Put("a", 1);
  map.Put("b", 2);
  EXPECT_EQ(map.Put("a", 10), 10);
  EXPECT_EQ(map.size(), 2u);
  map.Put("c", 3);
  map.Trim();
  EXPECT_EQ(Present(map, {"b", "a", "c"}), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(*map.Find("a"), 10);
}

// Entries the owner holds on to are passed over, however old; the one put
// last is never let go, even when every other entry is held.
TEST(LruMap, HeldEntriesArePassedOverAndTheNewestStays) {
  LruMap<std::shared_ptr<int>> map(2);
  const auto held = std::make_shared<int>(1);
  map.Put("held", held);
  map.Put("b", std::make_shared<int>(2));
  map.Put("c", std::make_shared<int>(3));
  auto inUse = [](const std::shared_ptr<int>& value) { return value.use_count() > 1; };
  EXPECT_EQ(map.Trim(inUse), 1u);
  ASSERT_NE(map.Find("held"), nullptr) << "the oldest is held: the next oldest goes";
  EXPECT_EQ(map.Find("b"), nullptr);
  EXPECT_NE(map.Find("c"), nullptr);

  LruMap<std::shared_ptr<int>> all(1);
  const auto first = std::make_shared<int>(1);
  const auto second = std::make_shared<int>(2);
  all.Put("first", first);
  all.Put("second", second);
  all.Put("third", std::make_shared<int>(3));
  EXPECT_EQ(all.Trim(inUse), 0u) << "the others are held, the newest stays";
  EXPECT_EQ(all.size(), 3u);
  EXPECT_NE(all.Find("third"), nullptr);
}

TEST(LruMap, KeysAreCopiedAndClearEmptiesIt) {
  LruMap<int> map(4);
  {
    std::string key(40, 'k');  // longer than a short string's own room
    map.Put(key, 7);
    key.assign(40, 'x');
  }
  ASSERT_NE(map.Find(std::string(40, 'k')), nullptr);
  EXPECT_EQ(map.Find(std::string(40, 'x')), nullptr);
  map.Clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.Find(std::string(40, 'k')), nullptr);
  map.Put("again", 1);
  EXPECT_EQ(*map.Find("again"), 1);
}

// A lowered limit lets the oldest go at the next Trim; an entry goes by
// its key only when the test says so; every entry is visited without
// counting as a use.
TEST(LruMap, ANewLimitEraseIfAndForEach) {
  LruMap<int> map(4);
  for (int i = 0; i < 4; ++i) map.Put("k" + std::to_string(i), i);
  map.SetLimit(2);
  EXPECT_EQ(map.limit(), 2u);
  EXPECT_EQ(map.size(), 4u) << "nothing goes before the Trim";
  EXPECT_EQ(map.Trim(), 2u);
  EXPECT_EQ(map.Find("k1"), nullptr);
  map.SetLimit(0);
  EXPECT_EQ(map.limit(), 1u);
  map.SetLimit(4);

  EXPECT_FALSE(map.EraseIf("k2", [](int value) { return value != 2; }));
  EXPECT_FALSE(map.EraseIf("none", [](int) { return true; }));
  int visited = 0, sum = 0;
  map.ForEach([&](std::string_view key, int value) {
    ++visited;
    sum += value;
    EXPECT_EQ(key, "k" + std::to_string(value));
  });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(sum, 5);
  // ForEach counted no use: k2 is still the oldest.
  map.Put("k4", 4);
  map.Put("k5", 5);
  map.Put("k6", 6);
  EXPECT_EQ(map.Trim(), 1u);
  EXPECT_EQ(map.Find("k2"), nullptr);

  EXPECT_TRUE(map.EraseIf("k3", [](int value) { return value == 3; }));
  EXPECT_EQ(map.Find("k3"), nullptr);
  EXPECT_EQ(map.size(), 3u);
}

// Under a byte limit the least recently used go until the weights fit, one
// at a time (a count far off does not hold them); a replaced value's
// weight replaces the old one; EraseIf and Clear give their weight back.
TEST(LruMap, AByteLimitLetsTheLeastRecentlyUsedGo) {
  LruMap<int> map(1000, 100);
  map.Put("a", 1, 40);
  map.Put("b", 2, 40);
  EXPECT_EQ(map.bytes(), 80u);
  EXPECT_EQ(map.Trim(), 0u) << "within the byte limit nothing goes";
  ASSERT_NE(map.Find("a"), nullptr);  // b is now the oldest
  map.Put("c", 3, 40);
  EXPECT_EQ(map.bytes(), 120u) << "Put alone lets nothing go";
  EXPECT_EQ(map.Trim(), 1u);
  EXPECT_EQ(map.bytes(), 80u);
  EXPECT_EQ(Present(map, {"b", "a", "c"}), (std::vector<std::string>{"a", "c"}));
  // A lighter value under a kept key: room for one more.
  map.Put("a", 10, 10);
  EXPECT_EQ(map.bytes(), 50u);
  map.Put("d", 4, 50);
  EXPECT_EQ(map.Trim(), 0u);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_TRUE(map.EraseIf("d", [](int) { return true; }));
  EXPECT_EQ(map.bytes(), 50u);
  map.SetByteLimit(20);
  EXPECT_EQ(map.Trim(), 1u) << "a lowered byte limit: the oldest goes";
  EXPECT_EQ(Present(map, {"c", "a"}), (std::vector<std::string>{"a"}));
  map.Clear();
  EXPECT_EQ(map.bytes(), 0u);
}

// An entry weighed again (it grew since it was put) counts its new weight
// and is the most recently used: the next Trim lets the others go for it.
TEST(LruMap, AnEntryWeighedAgainCountsItsNewWeight) {
  LruMap<int> map(1000, 100);
  map.Put("a", 1, 10);
  map.Put("b", 2, 10);
  map.Put("c", 3, 10);
  EXPECT_EQ(map.Weigh("missing", 50), nullptr);
  EXPECT_EQ(map.bytes(), 30u);
  int* a = map.Weigh("a", 70);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, 1);
  EXPECT_EQ(map.bytes(), 90u);
  EXPECT_EQ(map.Trim(), 0u);
  ASSERT_NE(map.Weigh("c", 25), nullptr);
  EXPECT_EQ(map.bytes(), 105u);
  EXPECT_EQ(map.Trim(), 1u) << "b, now the oldest, goes";
  EXPECT_EQ(Present(map, {"a", "b", "c"}), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(map.bytes(), 95u);
}

// An entry that weighs more than the byte limit alone is let go, the newest
// too, and the others stay; one held is passed over.
TEST(LruMap, AnEntryLargerThanTheByteLimitIsNotKept) {
  LruMap<std::shared_ptr<int>> map(1000, 100);
  map.Put("small", std::make_shared<int>(1), 30);
  map.Put("other", std::make_shared<int>(2), 30);
  map.Put("huge", std::make_shared<int>(3), 101);
  EXPECT_EQ(map.Trim(), 1u);
  EXPECT_EQ(map.Find("huge"), nullptr);
  EXPECT_NE(map.Find("small"), nullptr) << "not let go to make room for one that never fits";
  EXPECT_NE(map.Find("other"), nullptr);
  EXPECT_EQ(map.bytes(), 60u);

  const auto held = std::make_shared<int>(4);
  map.Put("held", held, 500);
  auto inUse = [](const std::shared_ptr<int>& value) { return value.use_count() > 1; };
  map.Trim(inUse);
  EXPECT_NE(map.Find("held"), nullptr) << "held: passed over";
}

// Many uses, puts, weighings, erasures and trims in a random order, with
// some entries held, against a plain list in order of use: the same
// entries stay, and the same go, at every step.
TEST(LruMap, ManyUsesAndTrimsLetGoExactlyTheLeastRecentlyUsed) {
  LruMap<int> map(40, 4000);
  // The model: keys in order of use (oldest first) with their weights.
  std::vector<std::pair<std::string, std::size_t>> model;
  auto touch = [&](const std::string& key, std::size_t bytes) {
    const auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == key; });
    if (it != model.end()) model.erase(it);
    model.emplace_back(key, bytes);
  };
  auto held = [](int value) { return value % 7 == 0; };
  std::mt19937 random(62);
  for (int step = 0; step < 20000; ++step) {
    const int n = static_cast<int>(random() % 120);
    const std::string key = "k" + std::to_string(n);
    const std::size_t bytes = random() % 150;
    const auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == key; });
    switch (random() % 5) {
      case 0:
      case 1:
        map.Put(key, n, bytes);
        touch(key, bytes);
        break;
      case 2:
        ASSERT_EQ(map.Find(key) != nullptr, it != model.end()) << key;
        if (it != model.end()) touch(key, it->second);
        break;
      case 3:
        ASSERT_EQ(map.Weigh(key, bytes) != nullptr, it != model.end()) << key;
        if (it != model.end()) touch(key, bytes);
        break;
      default:
        if (map.EraseIf(key, [](int) { return true; })) model.erase(it);
        break;
    }
    map.Trim(held);
    // The model's trim: the oldest not held go, the newest stays.
    std::size_t sum = 0;
    for (const auto& e : model) sum += e.second;
    for (std::size_t i = 0; i + 1 < model.size() && (model.size() > 40 || sum > 4000);) {
      if (held(std::stoi(model[i].first.substr(1)))) {
        ++i;
        continue;
      }
      sum -= model[i].second;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ASSERT_EQ(map.size(), model.size()) << "step " << step;
    ASSERT_EQ(map.bytes(), sum) << "step " << step;
  }
  // Every entry the model kept is there, and asked in the model's order
  // the map keeps them all (no entry went meanwhile: nothing is trimmed).
  std::vector<std::string> keys;
  for (const auto& e : model) keys.push_back(e.first);
  EXPECT_EQ(Present(map, keys), keys);
}

}  // namespace
