#include "matching/data_folder_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_access.h"
#include "common/kept_lock.h"
#include "common/lru_map.h"
#include "common/open_error.h"
#include "common/read_failure.h"
#include "common/sjis_text.h"
#include "matching/dictionary_image.h"
#include "matching/dictionary_loaders.h"
#include "plat/file_stamp.h"
#include "plat/kept_memory.h"
#include "tabledb/dictionaries.h"
#include "tabledb/tix_format.h"

namespace {

constexpr int kDictionaryFileCount = 3;
const char* const kDictionaryFileNames[kDictionaryFileCount] = {
    kUnificationDictionaryFile, kReplacementDictionaryFile, kUserReplacementFile};

// How the dictionary files of a folder stood when they were looked at.
struct DictionaryFiles {
  bool present[kDictionaryFileCount] = {};
  std::string native[kDictionaryFileCount];
  plat::FileStamp stamp[kDictionaryFileCount];  // a missing file's is the default
  // The folder that holds them (not part of what they are: a file added
  // beside them changes the folder, not them).
  plat::FileStamp folder;
  std::string nativeFolder;
  bool operator==(const DictionaryFiles& o) const {
    for (int i = 0; i < kDictionaryFileCount; ++i) {
      if (present[i] != o.present[i] || native[i] != o.native[i] || !(stamp[i] == o.stamp[i]))
        return false;
    }
    return true;
  }
};

struct KeptDictionaries {
  DictionaryFiles files;
  std::shared_ptr<FolderDictionaries> dictionaries;
  std::shared_ptr<std::mutex> inUse;
};

struct KeptProbe {
  std::shared_ptr<const plat::FolderListing> listing;
  std::vector<std::pair<std::string, plat::FileStamp>> looked;  // index files read
  int kind = 0;
  plat::KeptTrust trust;  // the index files read had settled stamps
  bool lacked = false;    // the listing lacked an index file asked before the kind was found
};

// What is kept per data folder, within these many bytes (as the entries
// weigh what they hold): past them the folder used least recently is let
// go first. A service works in a few data folders at a time (a national
// set is one) or rotates over a thousand (a folder's dictionaries weigh
// some 50 KiB, its index kind with the folder's listing some 40 KiB for a
// folder of the national shape, 12 KiB for the sample); a new folder path
// for each deployment lets the old ones go, at once where the change watch
// reports them removed or moved (plat::FoldersGoneSince), and a process
// that meets a new folder at every call stays within the budgets.
constexpr std::size_t kKeptDictionaryBytes = std::size_t{64} << 20;
constexpr std::size_t kKeptProbeBytes = std::size_t{16} << 20;

// What a folder's dictionaries hold: their records (in the image where
// they stand in one) and the files' names.
std::size_t WeightOf(std::string_view folder, const KeptDictionaries& kept) {
  const FolderDictionaries& d = *kept.dictionaries;
  std::size_t bytes = sizeof(KeptDictionaries) + sizeof(FolderDictionaries) + folder.size() +
                      kept.files.nativeFolder.size() + d.nativeFolder.size() + d.filesStamp.size();
  for (const std::string& native : kept.files.native) bytes += native.size();
  if (!d.image.empty()) {
    bytes += d.image.size();
  } else {
    bytes += static_cast<std::size_t>(d.unification.GetCapacity()) * d.unification.GetRecordSize() +
             d.replacements.GetByteSize() + d.extra.GetByteSize();
  }
  return bytes;
}

// What a folder's index kind holds: the files looked at, and the folder's
// listing (kept alive by it).
std::size_t WeightOf(std::string_view folder, const KeptProbe& kept) {
  std::size_t bytes =
      sizeof(KeptProbe) + folder.size() + (kept.listing ? kept.listing->Bytes() : 0);
  for (const auto& [native, stamp] : kept.looked) bytes += sizeof(stamp) + 32 + native.size();
  return bytes;
}

struct FolderCache {
  std::mutex mutex;
  LruMap<KeptDictionaries> dictionaries{kLruAnyCount, kKeptDictionaryBytes};
  LruMap<KeptProbe> probes{kLruAnyCount, kKeptProbeBytes};
  std::uint64_t goneSeen = 0;  // plat::FoldersGoneSince
};

// Lets go of the entries whose native folder (folderOf) lies within one
// of the folders gone.
template <class Kept, class FolderOf>
void EraseWithin(LruMap<Kept>& kept, const std::vector<std::string>& gone, FolderOf folderOf) {
  kept.EraseWhere([&](std::string_view, const Kept& entry) {
    for (const std::string& folder : gone)
      if (plat::NativeIsWithin(folderOf(entry), folder)) return true;
    return false;
  });
}

// Before an entry is kept: lets go of those of folders the watch reported
// gone, and of the least recently used past the bound.
void LetGoLocked(FolderCache& cache) {
  std::vector<std::string> gone;
  cache.goneSeen = plat::FoldersGoneSince(cache.goneSeen, gone);
  if (!gone.empty()) {
    EraseWithin(cache.dictionaries, gone, [](const KeptDictionaries& d) -> const std::string& {
      return d.files.nativeFolder;
    });
    EraseWithin(cache.probes, gone, [](const KeptProbe& p) {
      return p.listing ? std::string_view(p.listing->NativeFolder()) : std::string_view();
    });
  }
  cache.dictionaries.Trim();
  cache.probes.Trim();
}

// The locks of the cache this thread holds now: no memory is given back
// meanwhile.
thread_local int folderLocksHere = 0;

class FolderLock : public KeptLock {
 public:
  explicit FolderLock(std::mutex& mutex) : KeptLock(mutex, folderLocksHere) {}
};

std::size_t GiveBackFolderMemory();

// The cache once it is made (for its keeper).
std::atomic<FolderCache*> madeFolders{nullptr};

FolderCache& Folders() {
  static FolderCache* cache = [] {
    auto* made = new FolderCache;  // never destroyed: used until exit
    madeFolders.store(made, std::memory_order_release);
    plat::AddMemoryKeeper(&GiveBackFolderMemory);
    return made;
  }();
  return *cache;
}

// The keeper of the cache's memory (plat/kept_memory.h): the folders used
// least recently, a quarter of what each of the two kinds holds (at least
// one folder), passing over dictionaries a call holds. Nothing while this
// thread holds the cache's lock. Allocates nothing.
std::size_t GiveBackFolderMemory() {
  FolderCache* const cache = madeFolders.load(std::memory_order_acquire);
  if (!cache || folderLocksHere > 0) return 0;
  const FolderLock lock(cache->mutex);
  auto quarter = [](std::size_t bytes) { return std::max<std::size_t>(bytes / 4, 1); };
  return cache->dictionaries.LetGoOldest(
             quarter(cache->dictionaries.bytes()),
             [](const KeptDictionaries& kept) { return kept.dictionaries.use_count() > 1; }) +
         cache->probes.LetGoOldest(quarter(cache->probes.bytes()),
                                   [](const KeptProbe&) { return false; });
}

int LoadDictionaries(const std::string& folder, FolderDictionaries* d, char* message) {
  const std::string unify = folder + kUnificationDictionaryFile;
  if (!LoadUnificationDictionary(unify.c_str(), &d->unification, message, 1)) return 0;
  const std::string replace = folder + kReplacementDictionaryFile;
  if (!LoadReplacementDictionary(replace.c_str(), &d->replacements, &d->unification, message, 1))
    return 0;
  const std::string user = folder + kUserReplacementFile;
  if (FileIsThere(user.c_str())) {
    if (!LoadReplacementDictionaryText(user.c_str(), &d->extra, &d->unification, message)) return 0;
    d->hasExtra = true;
  }
  return 1;
}

// 0 when the folder cannot be listed.
int LookAtDictionaryFiles(const std::string& folder, DictionaryFiles* files) {
  const auto listing = plat::GetFolderListing(folder.c_str());
  if (!listing) return 0;
  files->folder = listing->Stamp();
  files->nativeFolder = listing->NativeFolder();
  for (int i = 0; i < kDictionaryFileCount; ++i) {
    files->present[i] = listing->Find(kDictionaryFileNames[i], files->native[i]) &&
                        plat::WatchedStampOfNative(files->native[i], files->stamp[i]);
    if (!files->present[i]) {
      files->native[i].clear();
      files->stamp[i] = plat::FileStamp{};
    }
  }
  return 1;
}

// Whether every file present has a settled stamp (plat::StampIsSettled):
// only then is what was loaded from them kept in the process for a later
// call (the store of derived values applies the same rule to what it
// keeps for a later process).
bool FilesSettled(const DictionaryFiles& files) {
  const int64_t now = plat::NowRealtimeNs();
  for (int i = 0; i < kDictionaryFileCount; ++i)
    if (files.present[i] && !plat::StampIsSettled(files.stamp[i], now)) return false;
  return true;
}

// The files' presence, names and stamps as one text.
std::string FilesStampText(const DictionaryFiles& files) {
  std::string out;
  for (int i = 0; i < kDictionaryFileCount; ++i) {
    const plat::FileStamp& s = files.stamp[i];
    out += files.present[i] ? '1' : '0';
    out += files.native[i];
    out += '|';
    for (const uint64_t n : {static_cast<uint64_t>(s.size), static_cast<uint64_t>(s.modifiedNs),
                             static_cast<uint64_t>(s.changedNs), static_cast<uint64_t>(s.device),
                             static_cast<uint64_t>(s.inode)}) {
      out += std::to_string(n);
      out += '|';
    }
  }
  return out;
}

// Whether the image of dictionaries just loaded may be kept under the
// files' stamps: the files they came from are those looked at and stand as
// they were then (a file changed while it was read is loaded again by the
// next process rather than kept under the stamp of another content).
bool ImageFitsFiles(const DictionaryFiles& files, const FolderDictionaries& d) {
  if (!files.present[0] || !files.present[1] || files.present[2] != d.hasExtra) return false;
  for (int i = 0; i < kDictionaryFileCount; ++i) {
    plat::FileStamp now;
    if (files.present[i] && !(plat::StampOfNative(files.native[i], now) && now == files.stamp[i]))
      return false;
  }
  return true;
}

// LoadFolderDictionaries with the files already looked at (null when the
// folder could not be: then there is no image either way). Files changed
// too recently for their stamps to tell them (FilesSettled) are loaded
// from the files, and neither an image nor their stamps' text is kept.
int LoadThroughImage(const std::string& folder, const DictionaryFiles* files, FolderDictionaries* d,
                     char* msg, bool* fromImage) {
  if (fromImage) *fromImage = false;
  if (files && !FilesSettled(*files)) files = nullptr;
  const plat::DerivedFolder derivedFolder =
      files ? plat::DerivedFolderOf(files->folder, files->nativeFolder) : plat::DerivedFolder();
  const plat::DerivedSources sources =
      files ? plat::DerivedSources(files->stamp) : plat::DerivedSources();
  if (files) {
    d->filesStamp = FilesStampText(*files);
    for (int i = 0; i < kDictionaryFileCount; ++i) d->fileStamps[i] = files->stamp[i];
    d->folderStamp = files->folder;
    d->nativeFolder = files->nativeFolder;
    if (ReadDictionaryImage(derivedFolder, sources, d)) {
      if (fromImage) *fromImage = true;
      return 1;
    }
  }
  if (!LoadDictionaries(folder, d, msg)) return 0;
  if (files && ImageFitsFiles(*files, *d)) WriteDictionaryImage(derivedFolder, sources, *d);
  return 1;
}

std::string WithBackslash(const char* folder) {
  std::string out = folder;
  const char* last = GetLastCharPtr(out.c_str());
  if (!(last[0] == '\\' && last[1] == '\0')) out += '\\';
  return out;
}

}  // namespace

namespace {
thread_local FolderDictionaries* leased = nullptr;
}  // namespace

CDictionaryLease::~CDictionaryLease() {
  if (current_ && leased == dictionaries_.get()) leased = previous_;
}

FolderDictionaries* LeasedFolderDictionaries(const CCharDictionary* unification,
                                             const CRecordList* replacements) {
  if (leased == nullptr || &leased->unification != unification ||
      &leased->replacements != replacements)
    return nullptr;
  return leased;
}

void CDictionaryLease::MakeCurrent() {
  if (!current_) previous_ = leased;
  current_ = true;
  leased = dictionaries_.get();
}

int LeaseFolderDictionaries(const std::string& folder, CDictionaryLease* lease, char* msg) {
  if (!lease) return 0;
  FolderCache& cache = Folders();
  DictionaryFiles files;
  const int listed = LookAtDictionaryFiles(folder, &files);
  if (listed) {
    const FolderLock lock(cache.mutex);
    const KeptDictionaries* kept = cache.dictionaries.Find(folder);
    if (kept && kept->files == files) {
      std::unique_lock<std::mutex> use(*kept->inUse, std::try_to_lock);
      if (use.owns_lock()) {
        lease->dictionaries_ = kept->dictionaries;
        lease->inUse_ = kept->inUse;
        lease->lock_ = std::move(use);
        lease->MakeCurrent();
        return 1;
      }
    }
  }
  auto loaded = std::make_shared<FolderDictionaries>();
  if (!LoadThroughImage(folder, listed ? &files : nullptr, loaded.get(), msg, nullptr)) return 0;
  lease->dictionaries_ = loaded;
  lease->MakeCurrent();
  // Kept for later calls only under settled stamps.
  if (!listed || loaded->filesStamp.empty()) return 1;
  auto inUse = std::make_shared<std::mutex>();
  lease->inUse_ = inUse;
  lease->lock_ = std::unique_lock<std::mutex>(*inUse);
  const FolderLock lock(cache.mutex);
  const KeptDictionaries* kept = cache.dictionaries.Find(folder);
  // Kept, unless the kept ones are of the same files (and were in use).
  if (!kept || !(kept->files == files)) {
    KeptDictionaries fresh{files, loaded, inUse};
    const std::size_t bytes = WeightOf(folder, fresh);
    cache.dictionaries.Put(folder, std::move(fresh), bytes);
    LetGoLocked(cache);
  }
  return 1;
}

int LoadFolderDictionaries(const std::string& folder, FolderDictionaries* dictionaries, char* msg,
                           bool* fromImage) {
  if (!dictionaries) return 0;
  DictionaryFiles files;
  const int listed = LookAtDictionaryFiles(folder, &files);
  return LoadThroughImage(folder, listed ? &files : nullptr, dictionaries, msg, fromImage);
}

int ProbeIndexFilesCached(const char* dataFolder) {
  if (!dataFolder || std::strlen(dataFolder) >= CTixFile::kPathSize)
    return ProbeIndexFiles(dataFolder);
  const std::string folder = WithBackslash(dataFolder);
  const auto listing = plat::GetFolderListing(folder.c_str());
  if (!listing) return ProbeIndexFiles(dataFolder);
  FolderCache& cache = Folders();
  KeptProbe kept;
  {
    const FolderLock lock(cache.mutex);
    if (const KeptProbe* found = cache.probes.Find(folder)) kept = *found;
  }
  // The kind found, and the index files found missing before it, hold
  // while the folder is as listed.
  if (kept.listing == listing && kept.trust.Holds() && (!kept.lacked || listing->AbsenceHolds())) {
    bool same = true;
    for (const auto& [native, stamp] : kept.looked) {
      plat::FileStamp now;
      if (!plat::WatchedStampOfNative(native, now) || !(now == stamp)) {
        same = false;
        break;
      }
    }
    if (same) return kept.kind;
  }
  KeptProbe fresh;
  fresh.listing = listing;
  bool settled = true;
  bool unopened = false;
  for (int i = 1; i <= 47 && fresh.kind == 0; ++i) {
    char name[] = "QVAD00.TIX";
    name[4] = static_cast<char>('0' + i / 10);
    name[5] = static_cast<char>('0' + i % 10);
    std::string native;
    plat::FileStamp stamp;
    if (!listing->Find(name, native) || !plat::WatchedStampOfNative(native, stamp)) {
      fresh.lacked = true;
      continue;
    }
    fresh.looked.emplace_back(native, stamp);
    settled = settled && plat::StampIsSettled(stamp, plat::NowRealtimeNs());
    int error = 0;
    fresh.kind = ProbeIndexFile((folder + name).c_str(), &error);
    unopened = unopened || IsOpenFailure(error);
  }
  // A kind told while an index that is there did not open (no descriptor
  // left, say) or could not be read is not kept: the next call probes
  // again.
  if (unopened || ReadFailedInCall()) return fresh.kind;
  fresh.trust = plat::TrustNow(settled);
  const std::size_t bytes = WeightOf(folder, fresh);
  const int kind = fresh.kind;
  const FolderLock lock(cache.mutex);
  cache.probes.Put(folder, std::move(fresh), bytes);
  LetGoLocked(cache);
  return kind;
}

std::size_t KeptFolderDictionariesBytes() {
  FolderCache& cache = Folders();
  const FolderLock lock(cache.mutex);
  return cache.dictionaries.bytes();
}

std::size_t KeptIndexKindsBytes() {
  FolderCache& cache = Folders();
  const FolderLock lock(cache.mutex);
  return cache.probes.bytes();
}

bool FolderDictionariesKept(const std::string& folder) {
  FolderCache& cache = Folders();
  const FolderLock lock(cache.mutex);
  bool kept = false;
  cache.dictionaries.ForEach(
      [&](std::string_view key, const KeptDictionaries&) { kept = kept || key == folder; });
  return kept;
}
