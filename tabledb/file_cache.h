#pragma once
// The process's shared images of read-only data files.
//
// Readers that open a data file only to read it (the table database, the
// address and code indexes, the change files) take its image from here
// instead of reading the file at every open. An image belongs to a file
// (its device and inode), not to a name: every name that reaches the file
// (relative or absolute, through "." or "..", a symbolic link or another
// letter case) is handed the same image, and a relative name is resolved
// against the working folder of the call (read once per scope), so that
// no spelling and no working folder can hand out another file's image.
// The image a name reached is handed out again while the file's stamp
// (size, modification and status-change time, device, inode;
// plat/file_stamp.h) under that name is unchanged, which is checked
// through the change watch (plat::WatchedStampOfNative), and the stamp was
// settled when the image was opened (plat::StampIsSettled: the stamp then
// tells any later change). An image of a file changed more recently
// answers only within the scope (the call) that opened it: the next call
// opens the file again. A changed file gets a new image; readers that hold
// the old one keep reading the bytes it has read.
//
// An image is filled on demand, block by block, so that a reader that
// touches a few records of a large file reads only those blocks, and each
// block only once in the process; it takes memory (pages of their own, in
// pieces of 64 KiB) for the parts of its file it has read, not for the
// whole file. Files of 4 GiB or more are refused (positions are 32-bit).
//
// Images and descriptors are kept apart. The images kept hold at most
// CachedFileBudget() bytes (the pieces each had read when it was last
// asked for), and they are at most CachedFileLimit(): beyond either the
// one asked for least recently is let go, one at a time, passing over the
// images readers still hold (they stay kept). When an allocation of the
// process fails, the images asked for least recently are let go (a quarter
// of what the kept ones hold at a time, none a reader holds) and the
// allocation is tried again (plat/kept_memory.h). An
// image keeps its file open while it may read more of it, but the files
// the images keep open count, with everything else the libraries keep
// open (the store, the change watch), in their share of the descriptors,
// a quarter of the soft limit (plat/open_files.h): beyond it the file read
// least recently is closed. An image whose file was closed keeps the
// blocks it has read and answers them without a call; to read a block it
// lacks it opens its file again, and reads it only when that is the same
// file (device, inode, size and times): a file replaced or changed since
// is never read into the image; the image then answers no more blocks and
// is no longer current (callers get a new image of the new file), and the
// thread learns that a file changed under its call (LastImageFailure,
// ImageChangesMet): the call is then answered afresh on the files as they
// stand (tabledb/one_version_call.h), never from what it read before and
// what it did not get. When an
// open of the platform layer fails for want of a descriptor, the images
// give files back (the least recently read first) and the open is tried
// again. An image whose file has changed or gone is let go when a name of
// it is asked for again, or at the next check of the kept images,
// whichever comes first.
//
// Safe from several threads: an image is shared read-only and its blocks
// are filled under its lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/file_stamp.h"

class CCachedFile : public std::enable_shared_from_this<CCachedFile> {
 public:
  CCachedFile() = default;
  ~CCachedFile();
  CCachedFile(const CCachedFile&) = delete;
  CCachedFile& operator=(const CCachedFile&) = delete;

  uint32_t GetSize() const { return size_; }
  const plat::FileStamp& GetStamp() const { return stamp_; }
  // The native path the image was opened on (absolute; other names may
  // reach the same file).
  const std::string& GetNative() const { return native_; }
  // The CP932 name it was opened under (another name may reach the file).
  const std::string& GetName() const { return name_; }
  // 1 while the file the image was opened on is as it was and the image
  // may answer now (the check AcquireCachedFile makes before it hands a
  // kept image out again); 0 once a reopening found another file.
  int IsCurrent() const;
  // Whether the image may answer the current call (see above).
  bool MayAnswer() const { return trust_.Holds(); }
  // The count bytes at the position, filled from the file when they are not
  // yet in the image; null when they lie beyond the end or cannot be read.
  // Valid as long as the image. (Bytes within one block already filled,
  // the most common case by far, are answered here without a call.)
  [[gnu::always_inline]] const unsigned char* Bytes(uint32_t position, uint32_t count) {
    const uint64_t end = static_cast<uint64_t>(position) + count;
    if (count > 0 && end <= size_ && (position >> kBlockShift) == ((end - 1) >> kBlockShift) &&
        filled_[position >> kBlockShift].load(std::memory_order_acquire))
      return At(position);
    return FilledBytes(position, count);
  }
  // The bytes from the position to the end of its block (or of the file)
  // when that block is filled already, their count in *count; null
  // otherwise (Bytes then fills it). Valid as long as the image.
  [[gnu::always_inline]] const unsigned char* FilledRun(uint32_t position, uint32_t* count) {
    const uint32_t size = size_;
    if (position >= size || !filled_[position >> kBlockShift].load(std::memory_order_acquire))
      return nullptr;
    const uint64_t blockEnd = (static_cast<uint64_t>(position >> kBlockShift) + 1) << kBlockShift;
    *count = static_cast<uint32_t>((blockEnd < size ? blockEnd : size) - position);
    return At(position);
  }
  // The bytes the image holds: the pages of the blocks it has read, the
  // copies of bytes asked for across their pages, its lists and itself.
  std::size_t KeptBytes() const;
  // Copies them out; 0 on failure.
  int ReadAt(uint32_t position, void* buffer, uint32_t count);
  // Reads every block of the file the image lacks; 0 on failure.
  int ReadWhole();

  // A value its reader derives from the bytes once per image (the table
  // directory of a database), kept with the image; null until set. The
  // first value set stays.
  std::shared_ptr<const void> GetDerived() const;
  std::shared_ptr<const void> SetDerived(std::shared_ptr<const void> value);
  // Further derived values by name, as above (the first value set under a
  // name stays).
  std::shared_ptr<const void> GetDerived(const std::string& name) const;
  std::shared_ptr<const void> SetDerived(const std::string& name,
                                         std::shared_ptr<const void> value);
  // A number of its own for the image, never given to another image of
  // the process.
  uint64_t GetId() const { return id_; }

 private:
  friend std::shared_ptr<CCachedFile> AcquireCachedFile(const char* path, int* openError);
  friend class ImageAcquisition;
  friend class ImagesPinnedForCall;
  friend std::size_t GiveBackCachedFileDescriptors();
  friend std::size_t CachedFileDescriptorCount();
  friend std::size_t TrimImageFiles(bool atLeastOne);
  static constexpr uint32_t kBlockShift = 13;  // 8 KiB blocks: a job touches few pages of each
  static constexpr uint32_t kBlockSize = 1u << kBlockShift;
  // The blocks are held in pages of 64 KiB (eight blocks), each taken when
  // the first of its blocks is read: an image takes address space for the
  // parts of its file that were read, not for the whole file.
  static constexpr uint32_t kSegmentShift = 16;
  static constexpr uint32_t kSegmentMask = (1u << kSegmentShift) - 1;

  // The bytes at the position of a block that is filled.
  [[gnu::always_inline]] unsigned char* At(uint32_t position) const {
    return segments_[position >> kSegmentShift].load(std::memory_order_relaxed) +
           (position & kSegmentMask);
  }
  // The bytes of the segment (the last may be shorter).
  uint32_t SegmentLength(uint32_t segment) const;
  // Whether the blocks of the bytes are filled (from the file where they
  // were not); false when they lie beyond the end or cannot be read.
  bool Fill(uint32_t position, uint32_t count);
  // A copy of bytes that lie across segments, kept with the image.
  const unsigned char* Joined(uint32_t position, uint32_t count);

  int Open(const std::string& native, const char* name);
  int FillBlocks(uint32_t first, uint32_t last);
  // Bytes for every other case: empty, across blocks, not yet filled.
  const unsigned char* FilledBytes(uint32_t position, uint32_t count);
  // Opens the file again for a block the image lacks (under fillMutex_):
  // kUnopened when it does not open, kReplaced when it is no longer the
  // file of the image.
  enum class Reopened { kOpen, kUnopened, kReplaced };
  Reopened Reopen();
  // The image made safe from any change of its file for a call answered
  // afresh (ImagesPinnedForCall): its file open (opened again where it was
  // given back: kReplaced when that is another file or the file changed,
  // kUnopened with the errno in *error when it does not open), then read
  // whole, or, a large file while few are kept so, kept open (*keptOpen).
  Reopened Pin(int* error, bool* keptOpen);
  // FillBlocks under fillMutex_.
  int FillBlocksLocked(uint32_t first, uint32_t last);
  // The image's open file in the count of the images' descriptors, the
  // most recently read, with the files read least recently closed to keep
  // the count within the images' room (under fillMutex_, before the open);
  // and out of it (after a close).
  void ListOpenFile();
  void UnlistOpenFile();
  // Closes the files of images, the least recently read first, until no
  // more than room are open (at least one when atLeastOne), passing over
  // images whose blocks are being filled; the number closed. The images
  // met are put in met, to be let go of once the list's lock is given up.
  static std::size_t CloseFilesBeyond(std::size_t room, bool atLeastOne,
                                      std::vector<std::shared_ptr<CCachedFile>>& met);

  plat::ReadOnlyFile file_;  // open while listed_ (under fillMutex_)
  plat::FileStamp stamp_;
  plat::KeptTrust trust_;
  std::string native_;
  // The CP932 name it was opened under: the name its failed reads are
  // noted under (common/read_failure.h).
  std::string name_;
  uint32_t size_ = 0;
  uint32_t blockCount_ = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> filled_;
  // The pages of the segments, null until one of their blocks is read (set
  // before the block's filled flag).
  uint32_t segmentCount_ = 0;
  std::unique_ptr<std::atomic<unsigned char*>[]> segments_;
  std::atomic<uint64_t> segmentBytes_{0};
  // The copies of bytes across segments, by position and count.
  std::mutex joinMutex_;
  std::map<uint64_t, std::unique_ptr<unsigned char[]>> joined_;
  std::atomic<uint64_t> joinedBytes_{0};
  std::mutex fillMutex_;
  // Set when a reopening found another file at the name.
  std::atomic<bool> replaced_{false};
  // The calls answered afresh that keep the image's file open
  // (ImagesPinnedForCall): it is not closed meanwhile.
  std::atomic<int> keptOpen_{0};
  // The image's place in the list of open files (under the list's lock).
  bool listed_ = false;
  std::list<std::weak_ptr<CCachedFile>>::iterator openEntry_{};
  mutable std::mutex derivedMutex_;
  std::shared_ptr<const void> derived_;
  std::map<std::string, std::shared_ptr<const void>> derivedByName_;
  uint64_t id_ = 0;
  int openError_ = 0;  // errno of a failed Open
};

// The image of the CP932 path as the file stands now (see above). Null when
// the file does not exist, is a folder, is 4 GiB or larger or does not
// open. Running out of memory for the image, or later for the blocks it
// reads, throws std::bad_alloc, as any allocation does
// (common/allocation_guard.h): a file there that cannot be held is a
// memory failure, not a missing file. *openError (when given)
// says why there is no image: ENOENT when the file is not there (nor any
// file of that name), else the errno of the open that failed (EMFILE when
// no descriptor could be had even after files were given back, EACCES,
// EIO, EFBIG for 4 GiB or more, ...); 0 with an image.
std::shared_ptr<CCachedFile> AcquireCachedFile(const char* path, int* openError = nullptr);

// What the thread's last fetch from an image that failed met.
enum class ImageFailure {
  kNone,
  kRead,      // bytes past the end, or a read of the file that failed
  kUnopened,  // the image had given its file back and it did not open again
  kChanged,   // the image had given its file back, and opened again it was
              // another file or had changed since: the call lacks bytes of
              // the file as it read it, and is answered afresh
};
ImageFailure LastImageFailure();

// How many fetches of the thread have met a file changed under them
// (kChanged) so far: a call that sees the count grow while it runs is
// answered afresh (tabledb/one_version_call.h).
std::uint64_t ImageChangesMet();
// The name (CP932) the image of the thread's last fetch that met a change
// was opened under, for the read error; empty before any.
std::string LastChangedImagePath();

// While it lives, an image the thread is handed is first made safe from
// any change of its file for the rest of the call: it is handed out only
// while the file it opened still stands at its name as it was, and it then
// holds every block of the file, read whole from the file it opened, or, a
// file larger than kWholeReadBytes, keeps that file open until the end
// (over the libraries' share of descriptors if need be, but no more than a
// quarter of the share across the process: beyond that it is read whole
// too). A call answered afresh reads nothing from its files as they stand
// later, and no change of their status can end it again. One a thread (one
// made inside another changes nothing).
class ImagesPinnedForCall {
 public:
  static constexpr uint32_t kWholeReadBytes = 1u << 20;
  ImagesPinnedForCall();
  ~ImagesPinnedForCall();
  ImagesPinnedForCall(const ImagesPinnedForCall&) = delete;
  ImagesPinnedForCall& operator=(const ImagesPinnedForCall&) = delete;
  // The thread's, or null.
  static ImagesPinnedForCall* OfThread();
  // Makes the image safe as above; false (nothing done) when it is no
  // longer the file at its name (*error 0) or did not open (errno in
  // *error).
  bool Pin(const std::shared_ptr<CCachedFile>& image, int* error);

 private:
  bool owner_ = false;
  std::vector<std::shared_ptr<CCachedFile>> pinned_;
  std::vector<CCachedFile*> keptOpen_;  // (of pinned_)
};

// The message (into msg, as SetMessage writes it) for bytes of a data file
// (CP932 path) that could not be had:
// where the last fetch of this thread that failed was of an image of that
// file which had given its descriptor back and could not open the file
// again (no descriptor left, the file gone or replaced, ...), the file is
// there but did not open: "ファイルオープンエラー!(%s)"; otherwise the
// read error "ファイルの読み込みに失敗しました!(%s)". Either takes the path.
void SetReadFailureMessage(char* msg, const char* path);
// Whether the thread's last failed fetch was such a failed opening of the
// file at the CP932 path (its device and inode).
bool ImageCouldNotReopen(const char* path);

// The number of images the cache keeps at most: 16,384, room for a
// thousand small data folders (about ten images each). Images hold no
// descriptor but while they read (see above).
std::size_t CachedFileLimit();

// The bytes the images the cache keeps may hold: 1 GiB, room for many
// national-size data folders (about a hundred images each, of which a job
// reads a few blocks), less when memory runs short (see above).
std::size_t CachedFileBudget();

// The bytes the kept images held when they were last asked for (for
// tests).
std::size_t CachedFileBytes();

// Sets the budget (0: the usual one); images beyond it go at the next ask
// (for tests).
void SetCachedFileBudgetForTests(std::size_t bytes);
// Sets the limit (0: the usual one), as above (for tests).
void SetCachedFileLimitForTests(std::size_t count);

// Every this many images opened, the cache checks the images it keeps: it
// reads the limit of open files again and lets go of those whose file has
// changed, been replaced or removed since (none a reader holds).
constexpr std::size_t CachedFileCheckPeriod() { return 64; }

// Images kept by the cache (for tests).
std::size_t CachedFileCount();

// Files the images hold open now (for tests).
std::size_t CachedFileDescriptorCount();

// Closes the files of every image not filling blocks now (the images keep
// the blocks they have read); the number closed (for tests).
std::size_t GiveBackCachedFileDescriptors();

// Called with the native path before an image opens its file again for a
// block it lacks (tests: a file that changes under a call); null for none.
void SetImageReopenHookForTests(void (*hook)(const char* native));
