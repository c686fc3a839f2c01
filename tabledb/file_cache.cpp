#include "tabledb/file_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "common/allocation_guard.h"
#include "common/kept_lock.h"
#include "common/lru_map.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/open_error.h"
#include "common/read_failure.h"
#include "plat/kept_memory.h"
#include "plat/open_files.h"
#include "plat/path.h"

// Closes the images' files beyond their room (CCachedFile::CloseFilesBeyond).
std::size_t TrimImageFiles(bool atLeastOne);

namespace {

// The missing names kept, by count and by bytes (each weighs its key and
// its entry).
constexpr std::size_t kMissingLimit = 16384;
constexpr std::size_t kMissingBytes = std::size_t{2} << 20;
constexpr std::size_t kMissingEntryBytes = 96;
// The images kept are bounded by the bytes they hold (the blocks they have
// read, their list of blocks and the image itself): room for many
// national-size data folders or a thousand small ones. The count bounds
// the entries themselves (and the names, below): room for a thousand
// small folders (about ten images each). Images hold no descriptor but
// while they read.
constexpr std::size_t kImageBytes = std::size_t{1} << 30;
constexpr std::size_t kImageCap = 16384;
// The names kept with the image each reached: room for the names of a
// thousand small folders (a name holds no file open; one let go costs a
// look-up when asked again).
constexpr std::size_t kNameLimit = 16384;

// The locks of the images this thread holds now (the cache's, the list of
// open files'): no memory is given back from the images meanwhile (an
// allocation made under one of them that fails asks the keepers, which
// would take them again).
thread_local int imageLocksHere = 0;

class ImageLock : public KeptLock {
 public:
  explicit ImageLock(std::mutex& mutex) : KeptLock(mutex, imageLocksHere) {}
};

// An image whose count is 1 is held by the cache alone, and only the cache,
// under its lock, hands out new holds (the names hold none).
bool Held(const std::shared_ptr<CCachedFile>& image) { return image.use_count() > 1; }

// A name as asked for (a relative one with the working folder of the call),
// the file it reached and the image of that file. Never changed once made.
struct Named {
  std::string native;  // absolute
  std::weak_ptr<CCachedFile> image;
};

struct ImageCache {
  std::mutex mutex;
  // The images by file (device and inode), each weighing the bytes it held
  // when it was last asked for, the least recently asked for let go first
  // once more than CachedFileLimit() are kept or they weigh more than
  // CachedFileBudget() (never one a reader holds).
  LruMap<std::shared_ptr<CCachedFile>> byFile{kImageCap, kImageBytes};
  // The names asked for, each with the file it reached and its image.
  LruMap<std::shared_ptr<const Named>> byName{kNameLimit};
  // Images opened since the limit of open files was last read and the
  // kept ones last checked (see CachedFileCheckPeriod).
  std::size_t openedSinceCheck = 0;
  // Names found missing, with the listing of their folder that lacks them:
  // missing while the folder's listing is that one. Entries hold no file
  // open: room for the missing files (change files of prefectures without
  // changes) of many national folders, the least recently asked for let go
  // first.
  LruMap<std::shared_ptr<const plat::FolderListing>> missing{kMissingLimit, kMissingBytes};
  // The reports of folders gone seen so far (plat::FoldersGoneSince).
  std::uint64_t goneSeen = 0;
};

// The images whose files are open, the least recently read first.
struct OpenFiles {
  std::mutex mutex;
  std::list<std::weak_ptr<CCachedFile>> order;
  std::size_t count = 0;
};

OpenFiles& OpenFileList() {
  static OpenFiles* open = new OpenFiles;  // never destroyed: used until exit
  return *open;
}

// The image whose blocks this thread fills (its lock held): never closed
// by this thread's own opens.
thread_local const CCachedFile* fillingHere = nullptr;

class Filling {
 public:
  explicit Filling(const CCachedFile* image) : was_(fillingHere) { fillingHere = image; }
  ~Filling() { fillingHere = was_; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  const CCachedFile* was_;
};

// The files the images may keep open: the libraries' share less what the
// rest of them keep; at least one (the image that reads).
std::size_t ImageRoom(std::size_t imageFiles) {
  const std::size_t share = plat::KeptDescriptorShare();
  const std::size_t all = plat::KeptDescriptorCount();
  const std::size_t others = all > imageFiles ? all - imageFiles : 0;
  return share > others + 1 ? share - others : 1;
}

// The key of a file among the images: its device and inode.
class FileKey {
 public:
  explicit FileKey(const plat::FileStamp& stamp) {
    std::memcpy(bytes_, &stamp.device, sizeof stamp.device);
    std::memcpy(bytes_ + sizeof stamp.device, &stamp.inode, sizeof stamp.inode);
  }
  std::string_view View() const { return std::string_view(bytes_, sizeof bytes_); }

 private:
  char bytes_[sizeof(std::uint64_t) * 2];
};

std::size_t GiveBackImageFiles();
std::size_t GiveBackImageMemory();

// The cache once it is made (for its keepers).
std::atomic<ImageCache*> madeImages{nullptr};

ImageCache& Images() {
  static ImageCache* cache = [] {
    auto* made = new ImageCache;  // never destroyed: used until exit
    madeImages.store(made, std::memory_order_release);
    plat::AddOpenFileKeeper(&GiveBackImageFiles);
    plat::AddMemoryKeeper(&GiveBackImageMemory);
    return made;
  }();
  return *cache;
}

// The keeper of the images' descriptors (plat/open_files.h), for an open
// that failed for want of one: the images' files beyond their room (the
// share is lowered by then) are closed, else the one read least recently.
// Opens nothing.
std::size_t GiveBackImageFiles() { return TrimImageFiles(true); }

// Lets go of the names, and the names found missing, within folders the
// change watch has reported moved or removed since it was last asked (a
// folder made again under the name is another): a process that meets a
// new folder path at every deployment keeps no names of the old ones.
// Under the cache's lock.
void LetGoOfGoneFoldersLocked(ImageCache& cache) {
  std::vector<std::string> gone;
  cache.goneSeen = plat::FoldersGoneSince(cache.goneSeen, gone);
  if (gone.empty()) return;
  auto within = [&](std::string_view native) {
    for (const std::string& folder : gone)
      if (plat::NativeIsWithin(native, folder)) return true;
    return false;
  };
  cache.byName.EraseWhere([&](std::string_view, const std::shared_ptr<const Named>& named) {
    return within(named->native);
  });
  cache.missing.EraseWhere(
      [&](std::string_view, const std::shared_ptr<const plat::FolderListing>& listing) {
        return within(listing->NativeFolder());
      });
}

// The keeper of the images' memory (plat/kept_memory.h): the images asked
// for least recently, a quarter of what the kept ones hold (at least one),
// passing over those readers hold. Nothing while this thread holds a lock
// of the images. Allocates nothing.
std::size_t GiveBackImageMemory() {
  ImageCache* const cache = madeImages.load(std::memory_order_acquire);
  if (!cache || imageLocksHere > 0) return 0;
  const ImageLock lock(cache->mutex);
  return cache->byFile.LetGoOldest(std::max<std::size_t>(cache->byFile.bytes() / 4, 1), Held);
}

// Lets the name's entry go while it is still that one.
void ForgetName(ImageCache& cache, std::string_view key, const std::shared_ptr<const Named>& named) {
  if (!named) return;
  const ImageLock lock(cache.mutex);
  cache.byName.EraseIf(key, [&](const std::shared_ptr<const Named>& kept) { return kept == named; });
}

// Lets an image go that a name reached before but may no longer hand out,
// when it is no longer current (its file changed, went or was replaced):
// readers that hold it keep it.
void ForgetIfStale(ImageCache& cache, const std::shared_ptr<CCachedFile>& image,
                   const std::shared_ptr<CCachedFile>& now = nullptr) {
  if (!image || image == now || image->IsCurrent()) return;
  const FileKey key(image->GetStamp());
  const ImageLock lock(cache.mutex);
  cache.byFile.EraseIf(key.View(),
                       [&](const std::shared_ptr<CCachedFile>& kept) { return kept == image; });
}

// The cache's upkeep, every CachedFileCheckPeriod() images opened: the
// limit of open files is read again (the process may have changed it) and
// the images' files kept to their room, and the kept images that are no
// longer current go (files changed, replaced or removed since they were
// opened, and images that may not answer a later call; none a reader
// holds). The stamps are checked outside the lock.
void CheckKeptImages(ImageCache& cache) {
  plat::ReadOpenFileShare();
  TrimImageFiles(false);
  std::vector<std::shared_ptr<CCachedFile>> unheld;
  {
    const ImageLock lock(cache.mutex);
    cache.byFile.Trim(Held);
    unheld.reserve(cache.byFile.size());
    cache.byFile.ForEach([&](std::string_view, const std::shared_ptr<CCachedFile>& image) {
      if (!Held(image)) unheld.push_back(image);
    });
  }
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < unheld.size(); ++i)
    if (unheld[i]->IsCurrent() == 0) changed.push_back(i);
  if (changed.empty()) return;
  const ImageLock lock(cache.mutex);
  for (const std::size_t i : changed) {
    // Held by the cache and this list alone.
    const FileKey key(unheld[i]->GetStamp());
    cache.byFile.EraseIf(key.View(), [&](const std::shared_ptr<CCachedFile>& kept) {
      return kept == unheld[i] && kept.use_count() == 2;
    });
  }
}

// The byte offset just past the last separator of a CP932 path (found
// walking forward, so that a trail byte 0x5C is no separator); 0 for none.
std::size_t NameOffset(const char* path) {
  std::size_t name = 0;
  for (std::size_t i = 0; path[i] != '\0';) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && path[i + 1] != '\0') {
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') name = i + 1;
    ++i;
  }
  return name;
}

// The length of the folder part of a path whose listing can tell whether
// the name is there; 0 when it cannot (no folder part, a name such as "."
// or "..").
std::size_t ListedFolderSize(const char* path) {
  const std::size_t name = NameOffset(path);
  if (name == 0 || path[name] == '\0') return 0;
  if (std::strcmp(path + name, ".") == 0 || std::strcmp(path + name, "..") == 0) return 0;
  return name;
}

}  // namespace

std::size_t TrimImageFiles(bool atLeastOne) {
  std::vector<std::shared_ptr<CCachedFile>> met;
  std::size_t closed = 0;
  {
    OpenFiles& open = OpenFileList();
    const ImageLock lock(open.mutex);
    closed = CCachedFile::CloseFilesBeyond(ImageRoom(open.count), atLeastOne, met);
  }
  return closed;  // (met let go of here, outside the list's lock)
}

std::size_t CCachedFile::CloseFilesBeyond(std::size_t room, bool atLeastOne,
                                          std::vector<std::shared_ptr<CCachedFile>>& met) {
  OpenFiles& open = OpenFileList();
  std::size_t closed = 0;
  for (auto it = open.order.begin();
       it != open.order.end() && (open.count > room || (atLeastOne && closed == 0));) {
    const auto next = std::next(it);
    std::shared_ptr<CCachedFile> image = it->lock();
    // An image being let go of leaves the list itself; one whose blocks
    // are being filled (by this thread or another), or that a call answered
    // afresh keeps open, keeps its file.
    if (image && image.get() != fillingHere && image->fillMutex_.try_lock()) {
      if (image->keptOpen_.load(std::memory_order_relaxed) == 0) {
        image->file_.Close();
        open.order.erase(it);
        image->listed_ = false;
        --open.count;
        plat::CountKeptDescriptors(-1);
        ++closed;
      }
      image->fillMutex_.unlock();
    }
    if (image) met.push_back(std::move(image));
    it = next;
  }
  return closed;
}

void CCachedFile::ListOpenFile() {
  std::vector<std::shared_ptr<CCachedFile>> met;
  OpenFiles& open = OpenFileList();
  const ImageLock lock(open.mutex);
  if (listed_) {
    open.order.splice(open.order.end(), open.order, openEntry_);
    return;
  }
  open.order.push_back(weak_from_this());
  openEntry_ = std::prev(open.order.end());
  listed_ = true;
  ++open.count;
  plat::CountKeptDescriptors(1);
  // The limit is read again at every open (the host may have changed it):
  // a call beside the open and the status of the file.
  plat::ReadOpenFileShare();
  CloseFilesBeyond(ImageRoom(open.count), false, met);
  // (met is let go of after the lock: declared before it.)
}

void CCachedFile::UnlistOpenFile() {
  OpenFiles& open = OpenFileList();
  const ImageLock lock(open.mutex);
  if (!listed_) return;
  open.order.erase(openEntry_);
  listed_ = false;
  --open.count;
  plat::CountKeptDescriptors(-1);
}

CCachedFile::~CCachedFile() {
  UnlistOpenFile();
  for (uint32_t s = 0; s < segmentCount_; ++s)
    FreePages(segments_[s].load(std::memory_order_relaxed), SegmentLength(s));
}

uint32_t CCachedFile::SegmentLength(uint32_t segment) const {
  const uint64_t start = static_cast<uint64_t>(segment) << kSegmentShift;
  return static_cast<uint32_t>(std::min<uint64_t>(size_ - start, uint64_t{1} << kSegmentShift));
}

int CCachedFile::Open(const std::string& native, const char* name) {
  static std::atomic<uint64_t> lastId{0};
  id_ = lastId.fetch_add(1, std::memory_order_relaxed) + 1;
  std::lock_guard<std::mutex> lock(fillMutex_);
  const Filling filling(this);
  ListOpenFile();
  if (!file_.Open(native)) {
    openError_ = file_.OpenError();
    UnlistOpenFile();
    return 0;
  }
  stamp_ = file_.Stamp();
  if (stamp_.size > UINT32_MAX - 1) {
    openError_ = EFBIG;
    return 0;
  }
  native_ = native;
  name_ = name;
  size_ = static_cast<uint32_t>(stamp_.size);
  trust_ = plat::TrustNow(plat::StampIsSettled(stamp_, plat::NowRealtimeNs()));
  // The segments are taken as their blocks are read. Running out of
  // memory for one (a failed mapping included) throws std::bad_alloc to the
  // caller's entry: the file is there, so it is never answered as a file
  // that does not open.
  blockCount_ =
      static_cast<uint32_t>((static_cast<uint64_t>(size_) + kBlockSize - 1) >> kBlockShift);
  filled_.reset(new std::atomic<uint8_t>[blockCount_ == 0 ? 1 : blockCount_]);
  for (uint32_t i = 0; i < blockCount_; ++i) filled_[i].store(0, std::memory_order_relaxed);
  segmentCount_ = static_cast<uint32_t>((static_cast<uint64_t>(size_) + kSegmentMask) >>
                                        kSegmentShift);
  segments_.reset(new std::atomic<unsigned char*>[segmentCount_ == 0 ? 1 : segmentCount_]);
  for (uint32_t s = 0; s < segmentCount_; ++s)
    segments_[s].store(nullptr, std::memory_order_relaxed);
  return 1;
}

namespace {

// Why the thread's last fetch that failed failed, and the device and inode
// of the image's file.
struct FillFailure {
  ImageFailure kind = ImageFailure::kNone;
  uint64_t device = 0;
  uint64_t inode = 0;
};
thread_local FillFailure lastFillFailure;
// The thread's fetches that met a file changed under them, and the name
// the last one's image was opened under.
thread_local std::uint64_t changesMet = 0;
thread_local std::string lastChanged;

void NoteFillFailure(ImageFailure kind, const CCachedFile& image) {
  lastFillFailure = FillFailure{kind, image.GetStamp().device, image.GetStamp().inode};
  if (kind != ImageFailure::kChanged) return;
  ++changesMet;
  lastChanged = image.GetName();
}

}  // namespace

ImageFailure LastImageFailure() { return lastFillFailure.kind; }

std::uint64_t ImageChangesMet() { return changesMet; }

std::string LastChangedImagePath() {
  return lastChanged;
}

bool ImageCouldNotReopen(const char* path) {
  const FillFailure failure = lastFillFailure;
  if (failure.kind != ImageFailure::kUnopened || !path || !*path) return false;
  std::string native;
  plat::FileStamp now;
  return plat::path::ToNative(path, native) && plat::StampOfNative(native, now) &&
         now.device == failure.device && now.inode == failure.inode;
}

void SetReadFailureMessage(char* msg, const char* path) {
  SetMessage(msg, ImageCouldNotReopen(path) ? kMsgFileOpen : kMsgFileRead, path);
}

namespace {
std::atomic<void (*)(const char*)> reopenHook{nullptr};
}  // namespace

void SetImageReopenHookForTests(void (*hook)(const char* native)) { reopenHook.store(hook); }

CCachedFile::Reopened CCachedFile::Reopen() {
  if (replaced_.load(std::memory_order_relaxed)) return Reopened::kReplaced;
  if (const auto hook = reopenHook.load(std::memory_order_relaxed)) hook(native_.c_str());
  ListOpenFile();
  if (!file_.Open(native_)) {
    UnlistOpenFile();
    return Reopened::kUnopened;
  }
  if (file_.Stamp() == stamp_) return Reopened::kOpen;
  // Another file, or this one changed: none of its bytes go into the image.
  file_.Close();
  UnlistOpenFile();
  replaced_.store(true, std::memory_order_relaxed);
  return Reopened::kReplaced;
}

namespace {
// The images kept open by calls answered afresh across the process.
std::atomic<std::size_t> keptOpenFiles{0};
}  // namespace

CCachedFile::Reopened CCachedFile::Pin(int* error, bool* keptOpen) {
  std::lock_guard<std::mutex> lock(fillMutex_);
  const Filling filling(this);
  *keptOpen = false;
  if (!file_.IsOpen()) {
    const Reopened reopened = Reopen();
    if (reopened == Reopened::kUnopened) *error = file_.OpenError();
    if (reopened != Reopened::kOpen) return reopened;
  } else if (replaced_.load(std::memory_order_relaxed)) {
    return Reopened::kReplaced;
  }
  if (size_ > ImagesPinnedForCall::kWholeReadBytes) {
    const std::size_t room = std::max<std::size_t>(plat::KeptDescriptorShare() / 4, 1);
    std::size_t kept = keptOpenFiles.load(std::memory_order_relaxed);
    while (kept < room && !keptOpenFiles.compare_exchange_weak(kept, kept + 1)) {
    }
    *keptOpen = kept < room;
  }
  if (*keptOpen) {
    keptOpen_.fetch_add(1, std::memory_order_relaxed);
  } else if (blockCount_ > 0) {
    // (A read that fails here fails again when the call asks for the
    // block, and is the call's read error then.)
    FillBlocksLocked(0, blockCount_ - 1);
  }
  return Reopened::kOpen;
}

int CCachedFile::FillBlocks(uint32_t first, uint32_t last) {
  std::lock_guard<std::mutex> lock(fillMutex_);
  const Filling filling(this);
  return FillBlocksLocked(first, last);
}

int CCachedFile::FillBlocksLocked(uint32_t first, uint32_t last) {
  uint32_t b = first;
  while (b <= last) {
    if (filled_[b].load(std::memory_order_relaxed)) {
      ++b;
      continue;
    }
    // Read from the image's file, opened again when it was given back;
    // the most recently read.
    if (!file_.IsOpen()) {
      if (const Reopened reopened = Reopen(); reopened != Reopened::kOpen) {
        NoteFillFailure(
            reopened == Reopened::kUnopened ? ImageFailure::kUnopened : ImageFailure::kChanged,
            *this);
        NoteReadFailure(name_.c_str(),
                        reopened == Reopened::kUnopened && IsOpenFailure(file_.OpenError()));
        return 0;
      }
    } else {
      ListOpenFile();
    }
    // One read for the run of missing blocks within the block's segment,
    // whose pages are taken first.
    const uint32_t segment = b >> (kSegmentShift - kBlockShift);
    const uint32_t segmentEnd = ((segment + 1) << (kSegmentShift - kBlockShift)) - 1;
    uint32_t end = b;
    while (end + 1 <= last && end + 1 <= segmentEnd &&
           !filled_[end + 1].load(std::memory_order_relaxed))
      ++end;
    unsigned char* pages = segments_[segment].load(std::memory_order_relaxed);
    if (!pages) {
      pages = static_cast<unsigned char*>(AllocatePages(SegmentLength(segment)));
      segments_[segment].store(pages, std::memory_order_relaxed);
      segmentBytes_.fetch_add(SegmentLength(segment), std::memory_order_relaxed);
    }
    const uint64_t from = static_cast<uint64_t>(b) << kBlockShift;
    const uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(end + 1) << kBlockShift, size_);
    if (!file_.ReadAt(from, pages + (from & kSegmentMask), static_cast<std::size_t>(to - from))) {
      NoteFillFailure(ImageFailure::kRead, *this);
      NoteReadFailure(name_.c_str());
      return 0;
    }
    for (uint32_t k = b; k <= end; ++k) filled_[k].store(1, std::memory_order_release);
    b = end + 1;
  }
  return 1;
}

bool CCachedFile::Fill(uint32_t position, uint32_t count) {
  if (static_cast<uint64_t>(position) + count > size_) {
    NoteFillFailure(ImageFailure::kRead, *this);
    return false;
  }
  if (count == 0) return true;
  const uint32_t first = position >> kBlockShift;
  const uint32_t last =
      static_cast<uint32_t>((static_cast<uint64_t>(position) + count - 1) >> kBlockShift);
  for (uint32_t b = first; b <= last; ++b) {
    if (!filled_[b].load(std::memory_order_acquire)) return FillBlocks(b, last) != 0;
  }
  return true;
}

const unsigned char* CCachedFile::FilledBytes(uint32_t position, uint32_t count) {
  static const unsigned char kNone[1] = {0};
  if (!Fill(position, count)) return nullptr;
  if (count == 0) return kNone;
  if ((position >> kSegmentShift) == ((static_cast<uint64_t>(position) + count - 1) >> kSegmentShift))
    return At(position);
  return Joined(position, count);
}

const unsigned char* CCachedFile::Joined(uint32_t position, uint32_t count) {
  const uint64_t key = (static_cast<uint64_t>(position) << 32) | count;
  std::lock_guard<std::mutex> lock(joinMutex_);
  auto it = joined_.find(key);
  if (it == joined_.end()) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[count]);
    for (uint32_t done = 0; done < count;) {
      const uint32_t at = position + done;
      const uint32_t piece = std::min(count - done, (kSegmentMask + 1) - (at & kSegmentMask));
      std::memcpy(copy.get() + done, At(at), piece);
      done += piece;
    }
    it = joined_.emplace(key, std::move(copy)).first;
    joinedBytes_.fetch_add(count, std::memory_order_relaxed);
  }
  return it->second.get();
}

int CCachedFile::ReadAt(uint32_t position, void* buffer, uint32_t count) {
  if ((!buffer && count > 0) || !Fill(position, count)) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  for (uint32_t done = 0; done < count;) {
    const uint32_t at = position + done;
    const uint32_t piece = std::min(count - done, (kSegmentMask + 1) - (at & kSegmentMask));
    std::memcpy(out + done, At(at), piece);
    done += piece;
  }
  return 1;
}

int CCachedFile::ReadWhole() { return Fill(0, size_) ? 1 : 0; }

std::shared_ptr<const void> CCachedFile::GetDerived() const {
  std::lock_guard<std::mutex> lock(derivedMutex_);
  return derived_;
}

std::shared_ptr<const void> CCachedFile::SetDerived(std::shared_ptr<const void> value) {
  std::lock_guard<std::mutex> lock(derivedMutex_);
  if (!derived_) derived_ = std::move(value);
  return derived_;
}

std::shared_ptr<const void> CCachedFile::GetDerived(const std::string& name) const {
  std::lock_guard<std::mutex> lock(derivedMutex_);
  const auto it = derivedByName_.find(name);
  return it == derivedByName_.end() ? nullptr : it->second;
}

std::shared_ptr<const void> CCachedFile::SetDerived(const std::string& name,
                                                    std::shared_ptr<const void> value) {
  std::lock_guard<std::mutex> lock(derivedMutex_);
  return derivedByName_.emplace(name, std::move(value)).first->second;
}

std::size_t CCachedFile::KeptBytes() const {
  return static_cast<std::size_t>(segmentBytes_.load(std::memory_order_relaxed) +
                                  joinedBytes_.load(std::memory_order_relaxed)) +
         blockCount_ + segmentCount_ * sizeof(unsigned char*) + sizeof(CCachedFile) +
         native_.size();
}

int CCachedFile::IsCurrent() const {
  if (replaced_.load(std::memory_order_relaxed) || !MayAnswer()) return 0;
  plat::FileStamp now;
  return plat::WatchedStampOfNative(native_, now) && now == stamp_ ? 1 : 0;
}

// One acquisition of an image by its name, step by step (AcquireCachedFile).
class ImageAcquisition {
 public:
  ImageAcquisition(const char* path, int& error) : path_(path), error_(error), cache_(Images()) {}
  std::shared_ptr<CCachedFile> Run();

 private:
  // The name's key: a relative name is the working folder's (read once in
  // a scope), and so is the file it reaches. False when the working folder
  // cannot be told.
  bool MakeKey();
  // The name's entry and the image it reached (kept_), which is now the
  // most recently asked for, weighing what it has read since (beyond the
  // budget, the least recently asked for go).
  void LookUpName();
  // The usual case: the name reaches the file it reached, unchanged, and
  // its image may answer.
  bool KeptAnswers();
  // Missing while the listing of the name's folder that lacked it is the
  // folder's listing now and its absences hold (the change watch has seen
  // no change of the folder's names, or a direct look at the folder in
  // this call finds it as listed).
  bool KnownMissing();
  // The file the name reaches now (native_, stamp_), as the next check
  // will stamp it: a file opened first is found through its folder's
  // listing, which the process keeps (a name it lacks is missing without a
  // search of the folder), else as File::Open finds it. False when there
  // is none (or a folder).
  bool FindFile();
  // The name reaches nothing: its entry goes, and so does the image it
  // reached when its file is no longer as it was; it is known missing from
  // here on while its folder is unchanged.
  void Missing();
  // The image of the file found when there is one that may answer,
  // whatever name opened it, else the file opened anew (*opened); null
  // when it does not open (error_ tells why).
  std::shared_ptr<CCachedFile> ImageOfFile(bool* opened);
  // The name's entry, and an image opened anew, kept.
  void Keep(const std::shared_ptr<CCachedFile>& image, bool opened);

  const char* path_;
  int& error_;
  ImageCache& cache_;
  bool relative_ = false;
  std::string_view key_;
  std::shared_ptr<const Named> named_;
  std::shared_ptr<CCachedFile> kept_;
  std::shared_ptr<const plat::FolderListing> listing_;
  std::size_t folderSize_ = 0;
  std::string native_;
  plat::FileStamp stamp_;
  // Buffers of the thread's that stop allocating once they have grown to
  // the paths asked for.
  static thread_local std::string workingFolder_;
  static thread_local std::string relativeKey_;
  static thread_local std::string folder_;
};

thread_local std::string ImageAcquisition::workingFolder_;
thread_local std::string ImageAcquisition::relativeKey_;
thread_local std::string ImageAcquisition::folder_;

bool ImageAcquisition::MakeKey() {
  relative_ = path_[0] != '\\' && path_[0] != '/';
  if (relative_) {
    if (!plat::ScopeWorkingFolder(workingFolder_)) return false;
    relativeKey_.assign(workingFolder_).append(1, '\0').append(path_);
  }
  key_ = relative_ ? std::string_view(relativeKey_) : std::string_view(path_);
  return true;
}

void ImageAcquisition::LookUpName() {
  const ImageLock lock(cache_.mutex);
  auto* found = cache_.byName.Find(key_);
  if (!found) return;
  named_ = *found;
  kept_ = named_->image.lock();
  if (kept_ && cache_.byFile.Weigh(FileKey(kept_->GetStamp()).View(), kept_->KeptBytes()) &&
      cache_.byFile.bytes() > cache_.byFile.byteLimit())
    cache_.byFile.Trim(Held);
}

bool ImageAcquisition::KeptAnswers() {
  return kept_ && kept_->MayAnswer() && !kept_->replaced_.load(std::memory_order_relaxed) &&
         plat::WatchedStampOfNative(named_->native, stamp_) && stamp_ == kept_->GetStamp();
}

bool ImageAcquisition::KnownMissing() {
  folderSize_ = kept_ && kept_->MayAnswer() ? 0 : ListedFolderSize(path_);
  if (folderSize_ == 0) return false;
  folder_.assign(path_, folderSize_);
  std::shared_ptr<const plat::FolderListing> lacking;
  {
    const ImageLock lock(cache_.mutex);
    if (auto* found = cache_.missing.Find(key_)) lacking = *found;
  }
  return lacking && plat::GetFolderListing(folder_.c_str()) == lacking && lacking->AbsenceHolds();
}

bool ImageAcquisition::FindFile() {
  if (folderSize_ != 0) listing_ = plat::GetFolderListing(folder_.c_str());
  // A name the listing finds is a file (not a folder); the image stamps it
  // when it opens it.
  bool found = listing_ ? listing_->Find(path_ + folderSize_, native_)
                        : plat::StampOfPath(path_, native_, stamp_) && !stamp_.isDirectory;
  // A relative native (through "..") is made the working folder's.
  if (found && native_[0] != '/') {
    if (!relative_ && !plat::ScopeWorkingFolder(workingFolder_)) found = false;
    native_.insert(0, workingFolder_ + "/");
  }
  return found && plat::WatchedStampOfNative(native_, stamp_) && !stamp_.isDirectory;
}

void ImageAcquisition::Missing() {
  ForgetName(cache_, key_, named_);
  ForgetIfStale(cache_, kept_);
  if (!listing_) return;
  const ImageLock lock(cache_.mutex);
  cache_.missing.Put(key_, std::move(listing_), key_.size() + kMissingEntryBytes);
  cache_.missing.Trim();
}

std::shared_ptr<CCachedFile> ImageAcquisition::ImageOfFile(bool* opened) {
  {
    const ImageLock lock(cache_.mutex);
    if (auto* shared = cache_.byFile.Find(FileKey(stamp_).View())) {
      if ((*shared)->GetStamp() == stamp_ && (*shared)->MayAnswer() &&
          !(*shared)->replaced_.load(std::memory_order_relaxed))
        return *shared;
    }
  }
  auto image = std::make_shared<CCachedFile>();
  if (!image->Open(native_, path_)) {
    ForgetName(cache_, key_, named_);
    ForgetIfStale(cache_, kept_);
    // Gone between the look and the open: missing, as above. Anything
    // else (no descriptor, no permission, an I/O error) is the caller's
    // failure to open a file that is there.
    error_ = image->openError_ != 0 ? image->openError_ : EIO;
    NoteFailedOpen(path_, error_);
    return nullptr;
  }
  *opened = true;
  // The next check of this file is a watched one from here on.
  plat::FileStamp watched;
  plat::WatchedStampOfNative(native_, watched);
  return image;
}

void ImageAcquisition::Keep(const std::shared_ptr<CCachedFile>& image, bool opened) {
  ForgetIfStale(cache_, kept_, image);
  auto entry = std::make_shared<const Named>(Named{std::move(native_), image});
  bool check = false;
  {
    const ImageLock lock(cache_.mutex);
    if (opened) {
      cache_.byFile.Put(FileKey(image->GetStamp()).View(), image, image->KeptBytes());
      cache_.byFile.Trim(Held);
      check = ++cache_.openedSinceCheck >= CachedFileCheckPeriod();
      if (check) cache_.openedSinceCheck = 0;
    }
    LetGoOfGoneFoldersLocked(cache_);
    cache_.byName.Put(key_, std::move(entry));
    cache_.byName.Trim();
  }
  if (check) CheckKeptImages(cache_);
}

std::shared_ptr<CCachedFile> ImageAcquisition::Run() {
  error_ = ENOENT;
  if (!path_ || !*path_ || !MakeKey()) return nullptr;
  LookUpName();
  if (KeptAnswers()) {
    error_ = 0;
    return kept_;
  }
  if (KnownMissing()) {
    ForgetName(cache_, key_, named_);  // (none kept but one that may not answer)
    ForgetIfStale(cache_, kept_);
    return nullptr;
  }
  if (!FindFile()) {
    Missing();
    return nullptr;
  }
  bool opened = false;
  std::shared_ptr<CCachedFile> image = ImageOfFile(&opened);
  if (!image) return nullptr;
  Keep(image, opened);
  error_ = 0;
  return image;
}

std::shared_ptr<CCachedFile> AcquireCachedFile(const char* path, int* openError) {
  int unused = 0;
  int& error = openError ? *openError : unused;
  ImagesPinnedForCall* const pins = ImagesPinnedForCall::OfThread();
  if (!pins) return ImageAcquisition(path, error).Run();
  // In a call answered afresh, an image whose file is no longer the one at
  // its name is asked for again (its file opened as it stands now); one
  // that keeps changing fails as a file that changed under the call.
  for (int attempt = 1;; ++attempt) {
    std::shared_ptr<CCachedFile> image = ImageAcquisition(path, error).Run();
    if (!image || pins->Pin(image, &error)) return image;
    if (error != 0) {
      NoteFailedOpen(path, error);
      return nullptr;
    }
    if (attempt == 3) {
      NoteFillFailure(ImageFailure::kChanged, *image);
      NoteReadFailure(path);
      error = ESTALE;
      return nullptr;
    }
  }
}

namespace {
thread_local ImagesPinnedForCall* pinsHere = nullptr;
}  // namespace

ImagesPinnedForCall::ImagesPinnedForCall() {
  if (pinsHere) return;
  pinsHere = this;
  owner_ = true;
}

ImagesPinnedForCall::~ImagesPinnedForCall() {
  if (!owner_) return;
  pinsHere = nullptr;
  for (CCachedFile* image : keptOpen_) {
    image->keptOpen_.fetch_sub(1, std::memory_order_relaxed);
    keptOpenFiles.fetch_sub(1, std::memory_order_relaxed);
  }
  // Back within the images' room.
  if (!keptOpen_.empty()) TrimImageFiles(false);
}

ImagesPinnedForCall* ImagesPinnedForCall::OfThread() { return pinsHere; }

bool ImagesPinnedForCall::Pin(const std::shared_ptr<CCachedFile>& image, int* error) {
  *error = 0;
  if (std::find(pinned_.begin(), pinned_.end(), image) != pinned_.end()) return true;
  bool keptOpen = false;
  if (image->Pin(error, &keptOpen) != CCachedFile::Reopened::kOpen) return false;
  pinned_.push_back(image);
  if (keptOpen) keptOpen_.push_back(image.get());
  return true;
}

std::size_t CachedFileLimit() {
  ImageCache& cache = Images();
  const ImageLock lock(cache.mutex);
  return cache.byFile.limit();
}

std::size_t CachedFileBudget() {
  ImageCache& cache = Images();
  const ImageLock lock(cache.mutex);
  return cache.byFile.byteLimit();
}

std::size_t CachedFileBytes() {
  ImageCache& cache = Images();
  const ImageLock lock(cache.mutex);
  return cache.byFile.bytes();
}

void SetCachedFileBudgetForTests(std::size_t bytes) {
  ImageCache& cache = Images();
  const ImageLock lock(cache.mutex);
  cache.byFile.SetByteLimit(bytes == 0 ? kImageBytes : bytes);
}

void SetCachedFileLimitForTests(std::size_t count) {
  ImageCache& cache = Images();
  const ImageLock lock(cache.mutex);
  cache.byFile.SetLimit(count == 0 ? kImageCap : count);
}

std::size_t CachedFileCount() {
  ImageCache& cache = Images();
  const ImageLock lock(cache.mutex);
  return cache.byFile.size();
}

std::size_t CachedFileDescriptorCount() {
  OpenFiles& open = OpenFileList();
  const ImageLock lock(open.mutex);
  return open.count;
}

std::size_t GiveBackCachedFileDescriptors() {
  std::vector<std::shared_ptr<CCachedFile>> met;
  OpenFiles& open = OpenFileList();
  const ImageLock lock(open.mutex);
  return CCachedFile::CloseFilesBeyond(0, false, met);
}
