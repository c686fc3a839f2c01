#pragma once
// A map from text keys to values that keeps a bounded number of entries,
// and of bytes where its owner weighs them, and lets the least recently
// used go first, one at a time.
//
// The entries are linked in order of use beside the map (the oldest
// first), so that a use moves its entry to the end and Trim, which runs
// when the map has grown past its limit, takes the oldest from the front:
// each costs the same whatever the number of entries. Only a new entry
// allocates.
//
// Not synchronised: its owner locks.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
  void SetByteLimit(std::size_t byteLimit) {
    byteLimit_ = byteLimit;
    oversize_ = 0;
    for (const Entry* entry = oldest_; entry != nullptr; entry = entry->newer)
      oversize_ += entry->bytes > byteLimit_ ? 1 : 0;
  }

  // The key's value, now the most recently used; null when absent.
  Value* Find(std::string_view key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    MakeNewest(&it->second);
    return &it->second.value;
  }

  // The key's value, now the most recently used and weighing bytes (what
  // it holds now: an entry that grows after it was put); null when absent.
  Value* Weigh(std::string_view key, std::size_t bytes) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    MakeNewest(&it->second);
    Reweigh(&it->second, bytes);
    return &it->second.value;
  }

  // Sets the key's value, weighing bytes (what it holds, as the owner
  // counts it), and makes it the most recently used.
  Value& Put(std::string_view key, Value value, std::size_t bytes = 0) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_.emplace(std::string(key), Entry{std::move(value)}).first;
      Entry* entry = &it->second;
      entry->key = &it->first;
      Link(entry);
      Reweigh(entry, bytes);
    } else {
      it->second.value = std::move(value);
      MakeNewest(&it->second);
      Reweigh(&it->second, bytes);
    }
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
    if (Within()) return dropped;
    // (The most recently used as the Trim began.)
    const Entry* newest = newest_;
    for (Entry* entry = oldest_; entry != nullptr && oversize_ > 0;) {
      Entry* const newer = entry->newer;
      if (entry->bytes > byteLimit_ && !keep(static_cast<const Value&>(entry->value))) {
        if (entry == newest) newest = nullptr;
        LetGo(entry);
        ++dropped;
      }
      entry = newer;
    }
    for (Entry* entry = oldest_; entry != nullptr && entry != newest && !Within();) {
      Entry* const newer = entry->newer;
      if (!keep(static_cast<const Value&>(entry->value))) {
        LetGo(entry);
        ++dropped;
      }
      entry = newer;
    }
    return dropped;
  }
  std::size_t Trim() {
    return Trim([](const Value&) { return false; });
  }

  // Lets the least recently used entries go, passing over those that
  // keep(value) holds on to, until their weights sum to at least bytes or
  // none is left to let go; the weight let go. (For memory that must be
  // made room for: the limits play no part.)
  template <class Keep>
  std::size_t LetGoOldest(std::size_t bytes, Keep keep) {
    std::size_t weight = 0;
    for (Entry* entry = oldest_; entry != nullptr && weight < bytes;) {
      Entry* const newer = entry->newer;
      if (!keep(static_cast<const Value&>(entry->value))) {
        weight += entry->bytes;
        LetGo(entry);
      }
      entry = newer;
    }
    return weight;
  }

  // Removes the key's entry when drop(value) says so; whether it went.
  template <class Drop>
  bool EraseIf(std::string_view key, Drop drop) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || !drop(static_cast<const Value&>(it->second.value))) return false;
    LetGo(&it->second);
    return true;
  }

  // Removes every entry that drop(key, value) says to; the number removed.
  template <class Drop>
  std::size_t EraseWhere(Drop drop) {
    std::size_t dropped = 0;
    for (Entry* entry = oldest_; entry != nullptr;) {
      Entry* const newer = entry->newer;
      if (drop(std::string_view(*entry->key), static_cast<const Value&>(entry->value))) {
        LetGo(entry);
        ++dropped;
      }
      entry = newer;
    }
    return dropped;
  }

  // Calls each(key, value) for every entry, in no particular order, without
  // counting it as a use.
  template <class Each>
  void ForEach(Each each) const {
    for (const auto& [key, entry] : entries_) each(std::string_view(key), entry.value);
  }

  void Clear() {
    entries_.clear();
    oldest_ = newest_ = nullptr;
    bytes_ = 0;
    oversize_ = 0;
  }

 private:
  // An entry in the map's node (which never moves), linked in order of
  // use.
  struct Entry {
    Value value;
    std::size_t bytes = 0;  // its weight
    const std::string* key = nullptr;  // the node's key
    Entry* older = nullptr;
    Entry* newer = nullptr;
  };
  // Looked up by views without making a string of them.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  using Map = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

  bool Within() const { return entries_.size() <= limit_ && bytes_ <= byteLimit_; }
  // Links the entry as the most recently used.
  void Link(Entry* entry) {
    entry->older = newest_;
    entry->newer = nullptr;
    (newest_ ? newest_->newer : oldest_) = entry;
    newest_ = entry;
  }
  void Unlink(Entry* entry) {
    (entry->older ? entry->older->newer : oldest_) = entry->newer;
    (entry->newer ? entry->newer->older : newest_) = entry->older;
  }
  void MakeNewest(Entry* entry) {
    if (entry == newest_) return;
    Unlink(entry);
    Link(entry);
  }
  void Reweigh(Entry* entry, std::size_t bytes) {
    oversize_ -= entry->bytes > byteLimit_ ? 1 : 0;
    bytes_ = bytes_ - entry->bytes + bytes;
    entry->bytes = bytes;
    oversize_ += bytes > byteLimit_ ? 1 : 0;
  }
  void LetGo(Entry* entry) {
    Reweigh(entry, 0);
    Unlink(entry);
    entries_.erase(entries_.find(std::string_view(*entry->key)));
  }

  std::size_t limit_;
  std::size_t byteLimit_;
  std::size_t bytes_ = 0;     // the sum of the entries' weights
  std::size_t oversize_ = 0;  // entries that weigh more than the byte limit alone
  Entry* oldest_ = nullptr;
  Entry* newest_ = nullptr;
  Map entries_;
};
