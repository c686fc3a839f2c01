// Stamps of files and folders, the racy-stamp rule's clock, and the
// scope of one call (plat::StampScope): what the scope keeps of the stamps
// it took and of the working folder.

#include "plat/file_stamp.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "clocks.h"
#include "derived_store_detail.h"
#include "folder_names.h"
#include "names_watch.h"
#include "open_again.h"
#include "resolve_look.h"
#include "stamp_scope.h"
#include "syscall_count.h"

namespace plat {

namespace detail {

constinit thread_local int scopeDepth = 0;
constinit thread_local bool scopeRead = false;
thread_local std::unordered_map<std::string, KeptStamp> scopeStamps;

bool ScopeStampOfNative(const std::string& native, FileStamp& stamp) {
  if (scopeDepth == 0) return StampOfNative(native, stamp);
  if (const auto it = scopeStamps.find(native); it != scopeStamps.end())
    return it->second.Answer(stamp);
  if (!IsPlainAbsolute(native)) return StampOfNative(native, stamp);
  const bool exists = StampOfNative(native, stamp);
  scopeStamps.emplace(native, KeptStamp(exists, stamp));
  return exists;
}

}  // namespace detail

namespace {

using detail::IsPlainAbsolute;
using detail::JoinNative;
using detail::KeptStamp;
using detail::scopeDepth;
using detail::scopeRead;
using detail::scopeStamps;

// The current scope's number, and the time its first NowRealtimeNs read
// (0: not yet read).
thread_local std::uint64_t scopeId = 0;
thread_local std::int64_t scopeNowNs = 0;
std::atomic<std::uint64_t> lastScopeId{0};

}  // namespace

bool StampOfNative(const std::string& native, FileStamp& stamp) {
  struct stat st;
  detail::CountSystemCalls();
  if (::stat(native.c_str(), &st) != 0) return false;
  detail::StampFromStat(st, stamp);
  return true;
}

void StampFolderFilesInScope(const std::string& folder, const std::vector<std::string>& names) {
  if (scopeDepth == 0 || detail::watchWanted.load(std::memory_order_relaxed) ||
      !IsPlainAbsolute(folder))
    return;
  int fd = -1;
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      continue;
    std::string path = JoinNative(folder, name);
    if (scopeStamps.count(path)) continue;
    if (fd < 0) {
      fd = detail::OpenRetrying(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return;
    }
    // As stat(2) of the path: links followed.
    struct stat st;
    detail::CountSystemCalls();
    const bool found = ::fstatat(fd, name.c_str(), &st, 0) == 0;
    FileStamp stamp;
    if (found) detail::StampFromStat(st, stamp);
    scopeStamps.emplace(std::move(path), KeptStamp(found, stamp));
  }
  if (fd >= 0) {
    detail::CountSystemCalls();
    ::close(fd);
  }
}

bool NativeIsWithin(std::string_view native, std::string_view folder) {
  if (folder.empty() || native.substr(0, folder.size()) != folder) return false;
  return native.size() == folder.size() || folder.back() == '/' || native[folder.size()] == '/';
}

StampScope::StampScope() {
  if (scopeDepth++ > 0) return;
  scopeRead = false;
  scopeId = lastScopeId.fetch_add(1, std::memory_order_relaxed) + 1;
  scopeNowNs = 0;
}

StampScope::~StampScope() {
  if (--scopeDepth > 0) return;
  // The call is over: what it put in the store of derived values is
  // written, under the stamps it saw.
  detail::DerivedStoreCallEnded();
  scopeStamps.clear();
  scopeId = 0;
  scopeNowNs = 0;
  detail::WantTheWatch();
}

bool StampIsSettled(const FileStamp& stamp, std::int64_t nowNs) {
  return std::max(stamp.modifiedNs, stamp.changedNs) <= nowNs - kSettleNs;
}

std::int64_t NowRealtimeNs() {
  if (scopeDepth == 0) return detail::RealtimeNs();
  if (scopeNowNs == 0) scopeNowNs = detail::RealtimeNs();
  return scopeNowNs;
}

std::uint64_t CurrentScopeId() { return scopeId; }

namespace {

// Resolves a CP932 path as File::Open does; in st the status of the name
// it gives (a link not followed), from the resolution's own status call
// where it looked at exactly that name.
bool ResolveWithStatus(const char* path, std::string& native, struct stat& st) {
  detail::Looked looked;
  if (!path || !detail::ResolveLooking(path, false, native, looked)) return false;
  if (looked.known) {
    st = looked.st;
    return looked.exists;
  }
  detail::CountSystemCalls();
  return ::lstat(native.c_str(), &st) == 0;
}

}  // namespace

bool StampOfPath(const char* path, std::string& native, FileStamp& stamp) {
  struct stat st;
  if (!ResolveWithStatus(path, native, st)) return false;
  if (S_ISLNK(st.st_mode)) return StampOfNative(native, stamp);
  detail::StampFromStat(st, stamp);
  return true;
}

bool StampOfPathAndFolder(const char* path, FileStamp& stamp, FileStamp& folder) {
  std::string native;
  struct stat st;
  if (!ResolveWithStatus(path, native, st)) return false;
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    detail::CountSystemCalls();
    if (!StampOfNative(native, stamp) || !::realpath(native.c_str(), real)) return false;
    native = real;
  } else {
    detail::StampFromStat(st, stamp);
  }
  return StampOfNative(detail::FolderOfNative(native), folder);
}

namespace {

// The working folder as the scope read it, and the scope that read it.
thread_local std::string scopeWorkingFolder;
thread_local std::uint64_t scopeWorkingFolderOf = 0;

}  // namespace

bool ScopeWorkingFolder(std::string& native) {
  if (scopeDepth > 0 && scopeWorkingFolderOf == scopeId) {
    native = scopeWorkingFolder;
    return true;
  }
  char buffer[PATH_MAX];
  detail::CountSystemCalls();
  if (!::getcwd(buffer, sizeof buffer) || buffer[0] != '/') return false;
  native = buffer;
  if (scopeDepth > 0) {
    scopeWorkingFolder = native;
    scopeWorkingFolderOf = scopeId;
  }
  return true;
}

std::uint64_t SystemCallCount() { return detail::systemCalls.load(std::memory_order_relaxed); }

}  // namespace plat
