// Output names resolved once (plat::OutputName) and the names pinned to
// what they resolved to (plat::OutputNamePin).
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plat/derived_store.h"
#include "plat/output_file.h"
#include "plat/path.h"
#include "resolve_look.h"
#include "syscall_count.h"

namespace plat {
namespace {

// The longest chain of links followed, as the system's own resolution.
constexpr int kMaxLinks = 40;

bool Under(const std::string& path, const char* root) {
  const std::size_t n = std::strlen(root);
  return path.compare(0, n, root) == 0 && (path.size() == n || path[n] == '/');
}

// Whether a path without links (a folder on the way, or a name about to be
// looked at) is among the files of processes: in /proc or /dev/fd by its
// spelling, or a folder of the process file system wherever it is mounted.
bool AmongProcessFiles(const std::string& path, bool folder) {
  if (Under(path, "/proc") || Under(path, "/dev/fd")) return true;
  if (!folder) return false;
  struct statfs fs;
  return (detail::CountSystemCalls(), ::statfs)(path.c_str(), &fs) == 0 &&
         fs.f_type == PROC_SUPER_MAGIC;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// Puts the elements of a path before those still to be walked (the next
// element to walk is at the back of the vector).
void PushElements(const std::string& path, std::vector<std::string>& rest) {
  std::vector<std::string> elements;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = path.find('/', from);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    elements.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) rest.push_back(std::move(*it));
}

struct Pin {
  std::uint64_t id;
  std::string given;  // the CP932 name as given
  detail::PinnedName to;
  std::uint64_t device;
  std::uint64_t inode;
};

std::mutex pinsMutex;
std::vector<Pin>& Pins() {
  static std::vector<Pin> pins;
  return pins;
}
std::atomic<int> pinCount{0};
std::uint64_t lastPinId = 0;

}  // namespace

bool OutputName::Resolve(const char* path) {
  *this = OutputName();
  std::string native, spelled;
  if (!path || !path::ToNative(path, spelled)) return false;
  // A name the file layer cannot resolve for creation (its folder missing)
  // is walked as spelled, for what it reaches on the way.
  if (!path::Resolve(path, true, native)) native = spelled;
  if (!Walk(native)) return false;
  // The caller's own last element (not a link's) stays as spelled: the
  // file layer looks for it in any case in the folder whenever it is used,
  // as it finds every name (an earlier file of another case removed, the
  // new one is made as spelled).
  if (!endOfLink_) {
    name_ = spelled.substr(spelled.rfind('/') + 1);
    anyCase_ = true;
  }
  return true;
}

bool OutputName::ResolveNative(const std::string& native) {
  *this = OutputName();
  return Walk(native);
}

// Follows the path element by element as the system would, every link on
// the way to the end of its chain, from a folder without links (the root,
// or the working folder for a relative name): the folder reached last and
// the name in it make the file.
bool OutputName::Walk(const std::string& native) {
  // A name that ends in a separator can only be a folder.
  if (native.empty() || native.back() == '/') return false;
  std::string at = "/";
  if (native[0] != '/') {
    char cwd[PATH_MAX];
    if (!(detail::CountSystemCalls(), ::getcwd)(cwd, sizeof cwd) || cwd[0] != '/') return false;
    at = cwd;
  }
  if (AmongProcessFiles(at, true)) {
    processFiles_ = true;
    return false;
  }
  std::vector<std::string> rest;
  PushElements(native, rest);
  int links = 0;
  std::string name;
  while (!rest.empty() && name.empty()) {
    const std::string element = std::move(rest.back());
    rest.pop_back();
    const bool last = rest.empty();
    if (element.empty() || element == "." || element == "..") {
      if (last) return false;  // the name of a folder
      if (element == "..") at = Parent(at);
      if (element == ".." && AmongProcessFiles(at, true)) {
        processFiles_ = true;
        return false;
      }
      continue;
    }
    const std::string next = Join(at, element);
    if (AmongProcessFiles(next, false)) {
      processFiles_ = true;
      return false;
    }
    struct stat st;
    if ((detail::CountSystemCalls(), ::lstat)(next.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      if (!last) {
        // A folder on the way is missing: what the name would need below
        // the folder reached.
        reached_ = at;
        missing_.push_back(element);
        missing_.insert(missing_.end(), rest.rbegin(), rest.rend());
        return false;
      }
      name = element;  // a file to be made
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return false;
      if (last) endOfLink_ = true;
      char to[PATH_MAX];
      const ssize_t n = (detail::CountSystemCalls(), ::readlink)(next.c_str(), to, sizeof to);
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof to) return false;
      const std::string target(to, static_cast<std::size_t>(n));
      // The link's elements come first, from the root or from its folder.
      if (target[0] == '/') at = "/";
      PushElements(target[0] == '/' ? target.substr(1) : target, rest);
      continue;
    }
    if (last) {
      name = element;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    at = next;
    if (AmongProcessFiles(at, true)) {
      processFiles_ = true;
      return false;
    }
  }
  struct stat folder;
  if (name.empty() || (detail::CountSystemCalls(), ::stat)(at.c_str(), &folder) != 0) return false;
  folder_ = std::move(at);
  found_ = name;
  name_ = std::move(name);
  device_ = static_cast<std::uint64_t>(folder.st_dev);
  inode_ = static_cast<std::uint64_t>(folder.st_ino);
  resolved_ = true;
  return true;
}

std::string OutputName::Native() const { return resolved_ ? Join(folder_, name_) : std::string(); }

bool OutputName::Within(std::uint64_t device, std::uint64_t inode) const {
  if (!resolved_) return false;
  struct stat st;
  if ((detail::CountSystemCalls(), ::lstat)(Join(folder_, found_).c_str(), &st) == 0 &&
      static_cast<std::uint64_t>(st.st_dev) == device &&
      static_cast<std::uint64_t>(st.st_ino) == inode)
    return true;
  if (device_ == device && inode_ == inode) return true;
  // The folders above, each a folder without links by its path.
  for (std::string folder = folder_; folder != "/";) {
    folder = Parent(folder);
    if ((detail::CountSystemCalls(), ::stat)(folder.c_str(), &st) == 0 &&
        static_cast<std::uint64_t>(st.st_dev) == device &&
        static_cast<std::uint64_t>(st.st_ino) == inode)
      return true;
  }
  return false;
}

bool OutputName::SameAs(const OutputName& other) const {
  return resolved_ && other.resolved_ && device_ == other.device_ && inode_ == other.inode_ &&
         found_ == other.found_;
}

OutputNamePin::OutputNamePin(const char* path, const OutputName& name) {
  if (!path) return;
  Pin pin{0, path, {}, name.FolderDevice(), name.FolderInode()};
  pin.to.usable = name.Resolved();
  pin.to.folder = name.Folder();
  pin.to.name = name.Name();
  pin.to.anyCase = name.AnyCase();
  std::lock_guard<std::mutex> lock(pinsMutex);
  std::vector<Pin>& pins = Pins();
  pins.reserve(pins.size() + 1);  // what may fail, before the id is taken
  pin.id = id_ = ++lastPinId;
  pins.push_back(std::move(pin));
  pinCount.fetch_add(1, std::memory_order_release);
}

OutputNamePin::~OutputNamePin() {
  if (id_ == 0) return;
  std::lock_guard<std::mutex> lock(pinsMutex);
  std::vector<Pin>& pins = Pins();
  for (auto it = pins.begin(); it != pins.end(); ++it) {
    if (it->id != id_) continue;
    pins.erase(it);
    pinCount.fetch_sub(1, std::memory_order_release);
    break;
  }
}

namespace {

// A name as the folder it reached that exists and the elements below it
// still missing: a name resolved, its folder and (where no file has it)
// its name; a name whose folder is missing, the folder reached on the way
// and the rest. False for a name that reaches no folder.
bool ExistingAndMissing(const OutputName& name, struct stat& folder,
                        std::vector<std::string>& missing) {
  missing.clear();
  std::string at;
  if (name.Resolved()) {
    at = name.Folder();
    struct stat st;
    if ((detail::CountSystemCalls(), ::lstat)(Join(at, name.Name()).c_str(), &st) != 0)
      missing.push_back(name.Name());
  } else if (!name.ReachedFolder().empty()) {
    at = name.ReachedFolder();
    missing = name.MissingElements();
  } else {
    return false;
  }
  return (detail::CountSystemCalls(), ::stat)(at.c_str(), &folder) == 0;
}

// Whether the folder (native, without links) is the one of the device and
// inode or lies below it.
bool FolderWithin(std::string folder, const struct stat& above) {
  for (;;) {
    struct stat st;
    if ((detail::CountSystemCalls(), ::stat)(folder.c_str(), &st) == 0 &&
        st.st_dev == above.st_dev && st.st_ino == above.st_ino)
      return true;
    if (folder == "/") return false;
    folder = Parent(folder);
  }
}

}  // namespace

bool NamesInsideCacheFolder(const OutputName& name) {
  const std::string folder = CacheFolder();
  if (folder.empty()) return false;
  struct stat cache;
  if ((detail::CountSystemCalls(), ::stat)(folder.c_str(), &cache) == 0) {
    if (name.Resolved())
      return name.Within(static_cast<std::uint64_t>(cache.st_dev),
                         static_cast<std::uint64_t>(cache.st_ino));
    // A folder missing within it.
    return !name.ReachedFolder().empty() && FolderWithin(name.ReachedFolder(), cache);
  }
  // No folder yet (nor, it may be, the folders above it): the names it and
  // the files in it would be made under, below the same folder that
  // exists.
  OutputName where;
  where.ResolveNative(folder);
  struct stat cacheAt, nameAt;
  std::vector<std::string> cacheMissing, nameMissing;
  if (!ExistingAndMissing(where, cacheAt, cacheMissing) || cacheMissing.empty() ||
      !ExistingAndMissing(name, nameAt, nameMissing))
    return false;
  return cacheAt.st_dev == nameAt.st_dev && cacheAt.st_ino == nameAt.st_ino &&
         nameMissing.size() >= cacheMissing.size() &&
         std::equal(cacheMissing.begin(), cacheMissing.end(), nameMissing.begin());
}

namespace detail {

bool PinnedOutputName(const char* cp932, PinnedName& pinned) {
  if (pinCount.load(std::memory_order_acquire) == 0) return false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  {
    std::lock_guard<std::mutex> lock(pinsMutex);
    const Pin* found = nullptr;
    for (const Pin& pin : Pins())
      if (pin.given == cp932) found = &pin;
    if (!found) return false;
    pinned = found->to;
    device = found->device;
    inode = found->inode;
  }
  if (!pinned.usable) return true;
  // The folder is looked at by its path (it holds no link): the same
  // folder, or nothing is done under the name.
  struct stat& st = pinned.folderStatus;
  pinned.usable = (CountSystemCalls(), ::stat)(pinned.folder.c_str(), &st) == 0 &&
                  S_ISDIR(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == device &&
                  static_cast<std::uint64_t>(st.st_ino) == inode;
  return true;
}

}  // namespace detail
}  // namespace plat
