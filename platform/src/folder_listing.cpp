// Folder listings (plat::FolderListing): a folder's names kept by its
// CP932 text while the change watch, or the folder's stamp, says they hold.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "folder_names.h"
#include "fork_order.h"
#include "names_watch.h"
#include "open_again.h"
#include "plat/cp932.h"
#include "plat/file_stamp.h"
#include "resolve_look.h"
#include "stamp_scope.h"
#include "syscall_count.h"

namespace plat {
namespace {

using detail::IsPlainAbsolute;
using detail::JoinNative;
using detail::KeptStamp;
using detail::scopeDepth;
using detail::ScopeStampOfNative;
using detail::scopeStamps;
using detail::watchWanted;

// The kept listings by CP932 folder text (a relative one with the working
// folder it was taken in), within this many bytes (as FolderListing::Bytes
// weighs them, their names included): past them the one used least
// recently is let go first. The listings of a process's data folders and
// of the folders of the files it opens (its program folder, its cache
// folder): a service rotating over a thousand data folders of the sample's
// shape (some 10 to 16 KiB each, its names and the paths it answered)
// keeps them all instead of listing each again at every turn, and one
// that meets a new folder at every call stays within it.
constexpr std::size_t kKeptListingBytes = std::size_t{32} << 20;

struct ListingCache {
  struct Kept {
    std::shared_ptr<const FolderListing> listing;
    std::uint64_t used = 0;  // the cache's tick at its last use
    std::size_t bytes = 0;   // what it holds
  };
  // Looked up by views without making a string of them.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  std::mutex mutex;
  std::unordered_map<std::string, Kept, KeyHash, std::equal_to<>> byFolder;
  std::uint64_t tick = 0;
  std::uint64_t goneSeen = 0;  // FoldersGoneSince
};

ListingCache& Listings() {
  static ListingCache* const cache = new ListingCache;  // never destroyed: used until exit
  return *cache;
}
// Made at load, before any thread: a child of fork never finds it half made.
[[maybe_unused]] ListingCache& listingsAtLoad = Listings();

// Counts the forks this process is a child of: a listing taken in another
// count (by the parent, whose threads may have been inside it) is taken
// anew.
std::atomic<std::uint64_t> forkGeneration{0};

// Lookups a listing answers by a status call before it reads its names: a
// job asks for a few names (its dictionaries, a prefecture's files); a
// call that asks for many (every prefecture) reads the folder once.
constexpr int kStatusLookups = 16;

// A name a status call can look up as the listing would: one component.
bool IsOneComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The entry a CP932 name (decoded: utf8, or the raw bytes where they do not
// decode) finds among names, as a folder scan finds it: the decoded name
// exactly, then under ASCII folding, then the raw CP932 bytes exactly and
// under folding.
const detail::FolderNames::Entry* Search(const detail::FolderNames& names, std::string_view raw,
                                         std::string_view utf8, bool decoded) {
  const detail::FolderNames::Entry* found = names.ExactElseFolded(utf8, decoded);
  if (!found && decoded && raw != utf8) found = names.ExactElseFolded(raw, false);
  return found;
}

}  // namespace

FolderListing::FolderListing() = default;

FolderListing::~FolderListing() = default;

std::size_t FolderListing::Bytes() const {
  std::size_t bytes = sizeof(FolderListing) + folder_.size();
  // Names not read yet count as a read would make them.
  const detail::FolderNames* names = names_.load(std::memory_order_acquire);
  bytes += names ? names->Bytes() : detail::ExpectedNamesBytes(stamp_.size);
  std::lock_guard<std::mutex> lock(memoMutex_);
  // A node of the memo: its links and hash, the name and the path.
  for (const auto& [name, answer] : memo_)
    bytes += sizeof(void*) * 2 + sizeof(std::size_t) + sizeof(name) + sizeof(answer) + name.size() +
             answer.second.size();
  return bytes;
}

const detail::FolderNames* FolderListing::ReadNames(bool& fresh) const {
  fresh = false;
  if (const detail::FolderNames* names = names_.load(std::memory_order_acquire)) {
    const std::uint64_t scope = namesReadInScope_.load(std::memory_order_relaxed);
    fresh = scope != 0 && scope == CurrentScopeId();
    return names;
  }
  std::lock_guard<std::mutex> lock(namesMutex_);
  if (const detail::FolderNames* names = names_.load(std::memory_order_acquire)) {
    const std::uint64_t scope = namesReadInScope_.load(std::memory_order_relaxed);
    fresh = scope != 0 && scope == CurrentScopeId();
    return names;
  }
  // The folder's kept names where they may answer (plat/folder_names.h),
  // else read now.
  bool kept = false;
  auto names = detail::NamesOfFolder(folder_, stamp_, &kept, &watch_);
  if (!names) return nullptr;
  fresh = !kept;
  namesReadInScope_.store(kept ? 0 : CurrentScopeId(), std::memory_order_relaxed);
  namesHeld_ = std::move(names);
  names_.store(namesHeld_.get(), std::memory_order_release);
  return namesHeld_.get();
}

bool FolderListing::AbsenceHolds() const {
  if (watch_.wd >= 0) return detail::NamesUnchanged(watch_);
  FileStamp now;
  return ScopeStampOfNative(folder_, now) && now == stamp_;
}

bool FolderListing::Find(const char* name, std::string& native) const {
  if (!name || !*name) return false;
  {
    std::lock_guard<std::mutex> lock(memoMutex_);
    if (const auto it = memo_.find(name); it != memo_.end()) {
      if (it->second.first) native = it->second.second;
      return it->second.first;
    }
  }
  std::string found;
  bool byCall = false;
  const bool ok = Look(name, found, byCall);
  // An answer a system call gave is kept: the name answers the same while
  // the listing lives. One from the names alone costs no more than the
  // memo would.
  if (byCall) {
    std::lock_guard<std::mutex> lock(memoMutex_);
    if (memo_.size() >= 4096) memo_.clear();
    memo_.emplace(name, std::make_pair(ok, found));
  }
  if (ok) native = std::move(found);
  return ok;
}

bool FolderListing::Look(const char* name, std::string& native, bool& byCall) const {
  // ASCII is its own native form.
  const std::string_view raw = name;
  std::string decodedName;
  std::string_view utf8 = raw;
  bool decoded = true;
  if (!std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; })) {
    decoded = cp932::ToNativeName(raw, decodedName);
    if (decoded) utf8 = decodedName;
  }
  // A name that exists exactly as decoded is the entry the listing would
  // find first; a status call says whether it is a folder, as it does for
  // a link.
  struct stat st;
  std::string path;
  auto exists = [&] {
    path = JoinNative(folder_, utf8);
    detail::CountSystemCalls();
    const bool found = ::stat(path.c_str(), &st) == 0;
    // Inside a scope the answer is the path's stamp for the rest of it, as
    // if the scope had asked first (a caller stamps what it finds).
    if (scopeDepth > 0 && IsPlainAbsolute(path)) {
      FileStamp stamp;
      if (found) detail::StampFromStat(st, stamp);
      scopeStamps.emplace(path, KeptStamp(found, stamp));
    }
    return found;
  };
  const detail::FolderNames* names = names_.load(std::memory_order_acquire);
  // Before the names are read, while few names were asked: any other
  // answer needs the names.
  bool looked = false;
  if (!names && IsOneComponent(utf8) &&
      statusLookups_.fetch_add(1, std::memory_order_relaxed) < kStatusLookups) {
    looked = true;
    if (exists()) {
      byCall = true;
      native = std::move(path);
      return !S_ISDIR(st.st_mode);
    }
  }
  bool fresh = false;
  names = ReadNames(fresh);
  if (!names) {
    // The folder cannot be read now (a later lookup tries again): a name
    // is found only as it stands, as an open finds it in a folder it
    // cannot search.
    if (looked || !IsOneComponent(utf8) || !exists()) return false;
    byCall = true;
    native = std::move(path);
    return !S_ISDIR(st.st_mode);
  }
  const detail::FolderNames::Entry* found = Search(*names, raw, utf8, decoded);
  // Kept names that lack the name say so only while the folder stands as
  // they were read; else the folder's names as they are now answer.
  std::shared_ptr<const detail::FolderNames> now;
  if (!found && !fresh && !AbsenceHolds()) {
    now = detail::ReadFolderNamesNow(folder_, stamp_.size);
    if (now) found = Search(*now, raw, utf8, decoded);
    byCall = true;
    if (found) names = now.get();
  }
  if (!found) return false;
  native = JoinNative(folder_, names->Name(*found));
  // A link (or an entry of a file system that does not tell) is looked at
  // only when a name finds it.
  bool directory = found->directory;
  if (found->followed) {
    byCall = true;
    detail::CountSystemCalls();
    directory = ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return !directory;
}

namespace {

// A relative native folder made absolute under the working folder: "."
// components and doubled separators dropped. A path with ".." is left as
// it is (where a link leads, ".." is not the folder the text shows): it is
// stamped and listed, not watched.
void MakeAbsolute(const std::string& workingFolder, std::string& native) {
  if (native.empty() || native[0] == '/') return;
  std::string out = workingFolder;
  for (std::size_t at = 0; at <= native.size();) {
    std::size_t end = native.find('/', at);
    if (end == std::string::npos) end = native.size();
    const std::string_view part(native.data() + at, end - at);
    if (part == "..") return;
    if (!part.empty() && part != ".") {
      if (out.back() != '/') out.push_back('/');
      out += part;
    }
    at = end + 1;
  }
  native = std::move(out);
}

// Keeps a listing under its key: the listings of folders reported gone
// are let go, then past kKeptListingBytes the one used least recently.
void KeepListing(ListingCache& cache, std::string_view key,
                 const std::shared_ptr<const FolderListing>& listing) {
  const std::size_t bytes = sizeof(ListingCache::Kept) + 2 * key.size() + listing->Bytes();
  std::lock_guard<std::mutex> lock(cache.mutex);
  detail::EraseWithinGoneFolders(
      cache.byFolder, cache.goneSeen,
      [](const auto& entry) -> const std::string& { return entry.second.listing->NativeFolder(); });
  cache.byFolder.insert_or_assign(std::string(key),
                                  ListingCache::Kept{listing, ++cache.tick, bytes});
  detail::EraseLeastRecentlyUsed(cache.byFolder, kKeptListingBytes);
}

}  // namespace

namespace detail {

void LockListingsForFork() { Listings().mutex.lock(); }

void UnlockListingsAfterFork(bool inChild) {
  if (inChild) forkGeneration.fetch_add(1, std::memory_order_relaxed);
  Listings().mutex.unlock();
}

}  // namespace detail

std::shared_ptr<const FolderListing> FolderListing::Held(
    std::shared_ptr<const FolderListing> kept) {
  if (kept && kept->forkGeneration_ != forkGeneration.load(std::memory_order_relaxed))
    return nullptr;
  // Where the watch watches the folder's names, it decides: the listing
  // holds while it gives the same word (and the path names the same
  // folder), whatever the age of the folder's times. Confirmed once in a
  // round of the watch's kept stamps, it holds for the rest of the round
  // while the word stands: the folder's stamp would answer as it did.
  if (kept && kept->watch_.wd >= 0) {
    const std::uint64_t confirmed = kept->confirmedRound_.load(std::memory_order_relaxed);
    std::uint64_t round = 0;
    if (confirmed != 0 && detail::NamesUnchanged(kept->watch_, &round) && round == confirmed)
      return kept;
  }
  if (kept && (kept->watch_.wd >= 0 || kept->trust_.Holds())) {
    FileStamp now;
    detail::NamesWatch watch;
    std::uint64_t round = 0;
    const bool exists = detail::WatchedFolderStamp(kept->folder_, now, watch, &round);
    if (kept->watch_.wd >= 0) {
      if (exists && watch == kept->watch_ && now.device == kept->stamp_.device &&
          now.inode == kept->stamp_.inode) {
        kept->confirmedRound_.store(round, std::memory_order_relaxed);
        return kept;
      }
    } else if (exists && now == kept->stamp_ && watch.wd < 0) {
      // A listing taken before the names were watched is taken again once
      // they are (at most once a folder).
      return kept;
    }
  }
  return nullptr;
}

std::shared_ptr<const FolderListing> GetFolderListing(const char* folder) {
  if (!folder || !*folder) return nullptr;
  ListingCache& cache = Listings();
  // A relative folder is the working folder's: kept under both, and listed
  // and watched where they lead together, as an absolute one is.
  const bool relative = folder[0] != '\\' && folder[0] != '/';
  std::string workingFolder;
  std::string relativeKey;
  if (relative && ScopeWorkingFolder(workingFolder)) {
    relativeKey.reserve(workingFolder.size() + 1 + std::strlen(folder));
    relativeKey.append(workingFolder).append(1, '\0').append(folder);
  }
  const std::string_view key = relativeKey.empty() ? std::string_view(folder) : relativeKey;
  std::shared_ptr<const FolderListing> kept;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.byFolder.find(key);
    if (it != cache.byFolder.end()) {
      it->second.used = ++cache.tick;
      kept = it->second.listing;
    }
  }
  if (auto held = FolderListing::Held(std::move(kept))) return held;
  auto fresh = std::make_shared<FolderListing>();
  fresh->forkGeneration_ = forkGeneration.load(std::memory_order_relaxed);
  detail::Looked looked;
  if (!detail::ResolveLooking(folder, false, fresh->folder_, looked)) return nullptr;
  if (!workingFolder.empty()) MakeAbsolute(workingFolder, fresh->folder_);
  while (fresh->folder_.size() > 1 && fresh->folder_.back() == '/') fresh->folder_.pop_back();
  // The stamp is taken before the names are read: a change after it makes
  // the next call take a new listing. Without the change watch, the look
  // the resolution took at a folder (not a link to one) is its stamp, kept
  // for the rest of the scope as a stamp taken here would be.
  if (!watchWanted.load(std::memory_order_relaxed) && looked.known && looked.exists &&
      S_ISDIR(looked.st.st_mode) && (scopeDepth == 0 || !scopeStamps.count(fresh->folder_))) {
    detail::StampFromStat(looked.st, fresh->stamp_);
    if (scopeDepth > 0 && IsPlainAbsolute(fresh->folder_))
      scopeStamps.emplace(fresh->folder_, KeptStamp(true, fresh->stamp_));
  } else {
    std::uint64_t round = 0;
    if (!detail::WatchedFolderStamp(fresh->folder_, fresh->stamp_, fresh->watch_, &round) ||
        !fresh->stamp_.isDirectory)
      return nullptr;
    if (fresh->watch_.wd >= 0) fresh->confirmedRound_.store(round, std::memory_order_relaxed);
  }
  // A later call takes it while the watch gives the same word on the
  // folder's names, or where they are not watched while the folder keeps a
  // settled stamp.
  fresh->trust_ = TrustNow(StampIsSettled(fresh->stamp_, NowRealtimeNs()));
  // A folder that cannot be read has no listing (its names are read later,
  // when a lookup needs them).
  const int fd = detail::OpenRetrying(fresh->folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  detail::CountSystemCalls();
  ::close(fd);
  KeepListing(cache, key, fresh);
  return fresh;
}

}  // namespace plat
