#pragma once
// A map from text keys to values that keeps a bounded number of entries,
// and of bytes where its owner weighs them, and lets the least recently
// used go first, one at a time.
//
// Each entry carries the tick of its last use: a found entry only has its
// tick set, which touches the entry alone (no list of use to relink, whose
// neighbours would be other entries' memory), so that a look-up in a large
// map costs the table's slot, the entry and its key. Only a new entry
// allocates. Trim, which runs when the map has grown past its limit, puts
// the entries in order of use then.
//
// Not synchronised: its owner locks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The limit on the count of an LruMap bounded by the bytes of its entries
// alone.
inline constexpr std::size_t kLruAnyCount = std::size_t{1} << 30;

template <class Value>
class LruMap {
 public:
  // limit: the number of entries Trim keeps at most (1 or more); byteLimit:
  // the sum of the entries' weights (the bytes each holds, as Put was told)
  // Trim keeps at most. The table grows with its entries (reserving room
  // for the limit up front would cost a process that asks for a few
  // entries a zeroed table).
  explicit LruMap(std::size_t limit,
                  std::size_t byteLimit = std::numeric_limits<std::size_t>::max())
      : limit_(limit < 1 ? 1 : limit), byteLimit_(byteLimit) {}
  LruMap(const LruMap&) = delete;
  LruMap& operator=(const LruMap&) = delete;

  std::size_t size() const { return entries_.size(); }
  std::size_t limit() const { return limit_; }
  // The sum of the entries' weights.
  std::size_t bytes() const { return bytes_; }
  std::size_t byteLimit() const { return byteLimit_; }
  // A new limit (1 or more): entries beyond it go at the next Trim.
  void SetLimit(std::size_t limit) { limit_ = limit < 1 ? 1 : limit; }
  // A new byte limit: entries beyond it go at the next Trim.
  void SetByteLimit(std::size_t byteLimit) { byteLimit_ = byteLimit; }

  // The key's value, now the most recently used; null when absent.
  Value* Find(std::string_view key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.used = ++clock_;
    return &it->second.value;
  }

  // The key's value, now the most recently used and weighing bytes (what
  // it holds now: an entry that grows after it was put); null when absent.
  Value* Weigh(std::string_view key, std::size_t bytes) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    it->second.used = ++clock_;
    bytes_ = bytes_ - it->second.bytes + bytes;
    it->second.bytes = bytes;
    return &it->second.value;
  }

  // Sets the key's value, weighing bytes (what it holds, as the owner
  // counts it), and makes it the most recently used.
  Value& Put(std::string_view key, Value value, std::size_t bytes = 0) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(key), Entry{std::move(value), ++clock_, bytes}).first;
    } else {
      it->second.value = std::move(value);
      it->second.used = ++clock_;
      bytes_ -= it->second.bytes;
      it->second.bytes = bytes;
    }
    bytes_ += bytes;
    return it->second.value;
  }

  // Lets entries go until no more than the limit are left and their weights
  // sum to no more than the byte limit: first those that weigh more than
  // the byte limit alone (they never fit), then the least recently used,
  // one at a time. Passes over those that keep(value) holds on to and, for
  // the limits, the most recently used one. Returns the number let go.
  template <class Keep>
  std::size_t Trim(Keep keep) {
    std::size_t dropped = 0;
    if (entries_.size() <= limit_ && bytes_ <= byteLimit_) return dropped;
    std::vector<std::pair<std::uint64_t, typename Map::iterator>> byUse;
    byUse.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      byUse.emplace_back(it->second.used, it);
    std::sort(byUse.begin(), byUse.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto letGo = [&](typename Map::iterator& it) {
      bytes_ -= it->second.bytes;
      entries_.erase(it);
      it = entries_.end();
      ++dropped;
    };
    for (auto& [used, it] : byUse)
      if (it->second.bytes > byteLimit_ && !keep(static_cast<const Value&>(it->second.value)))
        letGo(it);
    byUse.pop_back();  // the most recently used stays
    for (auto& [used, it] : byUse) {
      if (entries_.size() <= limit_ && bytes_ <= byteLimit_) break;
      if (it == entries_.end() || keep(static_cast<const Value&>(it->second.value))) continue;
      letGo(it);
    }
    return dropped;
  }
  std::size_t Trim() {
    return Trim([](const Value&) { return false; });
  }

  // Removes the key's entry when drop(value) says so; whether it went.
  template <class Drop>
  bool EraseIf(std::string_view key, Drop drop) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || !drop(static_cast<const Value&>(it->second.value))) return false;
    bytes_ -= it->second.bytes;
    entries_.erase(it);
    return true;
  }

  // Calls each(key, value) for every entry, in no particular order, without
  // counting it as a use.
  template <class Each>
  void ForEach(Each each) const {
    for (const auto& [key, entry] : entries_) each(std::string_view(key), entry.value);
  }

  void Clear() {
    entries_.clear();
    bytes_ = 0;
  }

 private:
  struct Entry {
    Value value;
    std::uint64_t used;
    std::size_t bytes;  // its weight
  };
  // Looked up by views without making a string of them.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  using Map = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;
  std::size_t limit_;
  std::size_t byteLimit_;
  std::size_t bytes_ = 0;  // the sum of the entries' weights
  std::uint64_t clock_ = 0;
  Map entries_;
};
