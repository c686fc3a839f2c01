// The shared images of read-only data files and the per-folder state of
// the matching entries: kept while the files are unchanged, made anew when
// one is replaced.
#include "tabledb/file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/message.h"
#include "matching/data_folder_cache.h"
#include "plat/file_stamp.h"
#include "plat/kept_memory.h"
#include "support/test_util.h"
#include "tabledb/data_source.h"
#include "tabledb/table_database.h"

using testutil::TempDir;

namespace {

TEST(CachedFile, ReadsAcrossBlocksAndIsKeptWhileUnchanged) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  const std::string bytes = testutil::Pattern(100000, 1);  // four blocks
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.bin"), bytes));
  const std::string path = dir.path() + "\\A.BIN";  // found as an open finds it
  const auto image = AcquireCachedFile(path.c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetSize(), bytes.size());
  std::string out(40000, '\0');
  ASSERT_EQ(image->ReadAt(30000, out.data(), 40000), 1) << "across three blocks";
  EXPECT_EQ(out, bytes.substr(30000, 40000));
  ASSERT_EQ(image->ReadAt(99990, out.data(), 10), 1);
  EXPECT_EQ(out.substr(0, 10), bytes.substr(99990));
  EXPECT_EQ(image->ReadAt(99991, out.data(), 10), 0) << "past the end";
  EXPECT_EQ(image->Bytes(100000, 1), nullptr);

  // Unchanged: the same image, one status call, no read.
  const uint64_t before = plat::SystemCallCount();
  EXPECT_EQ(AcquireCachedFile(path.c_str()), image);
  EXPECT_EQ(plat::SystemCallCount() - before, 1u);

  // Replaced by another file: a new image, while the old one still reads
  // the bytes it was opened on.
  const std::string other = testutil::Pattern(100000, 2);
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("b.bin"), other));
  ASSERT_EQ(rename(dir.Native("b.bin").c_str(), dir.Native("a.bin").c_str()), 0);
  const auto fresh = AcquireCachedFile(path.c_str());
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, image);
  ASSERT_EQ(fresh->ReadAt(0, out.data(), 100), 1);
  EXPECT_EQ(out.substr(0, 100), other.substr(0, 100));
  ASSERT_EQ(image->ReadAt(0, out.data(), 100), 1);
  EXPECT_EQ(out.substr(0, 100), bytes.substr(0, 100));

  EXPECT_FALSE(AcquireCachedFile((dir.path() + "\\none.bin").c_str()));
  EXPECT_FALSE(AcquireCachedFile(dir.path().c_str())) << "a folder";
  EXPECT_FALSE(AcquireCachedFile(""));
}

// An image of a file changed within the settle time answers only the call
// (scope) that opened it: on a file system of whole-second times the file
// could be rewritten without a new stamp. A later call opens the file
// again and reads what it holds then; once settled, the image is kept.
TEST(CachedFile, AnImageOfAFileJustWrittenAnswersOnlyTheCallThatOpenedIt) {
  TempDir dir;
  const std::string native = dir.Native("f.bin");
  const std::string path = dir.path() + "\\f.bin";
  ASSERT_TRUE(testutil::WriteBytes(native, "abcd"));
  const auto first = AcquireCachedFile(path.c_str());
  const auto second = AcquireCachedFile(path.c_str());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second) << "outside a scope each acquisition is a call of its own";
  {
    plat::StampScope call;
    const auto once = AcquireCachedFile(path.c_str());
    EXPECT_EQ(AcquireCachedFile(path.c_str()), once);
    EXPECT_NE(once, second);
  }
  // Rewritten in place at the same size, its modification time put back.
  struct stat st {};
  ASSERT_EQ(stat(native.c_str(), &st), 0);
  FILE* f = std::fopen(native.c_str(), "r+b");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite("wxyz", 1, 4, f), 4u);
  ASSERT_EQ(std::fclose(f), 0);
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
  {
    plat::StampScope call;
    const auto image = AcquireCachedFile(path.c_str());
    ASSERT_TRUE(image);
    const unsigned char* bytes = image->Bytes(0, 4);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "wxyz");
  }
  const testutil::SettledClock settled;
  const auto kept = AcquireCachedFile(path.c_str());
  EXPECT_EQ(AcquireCachedFile(path.c_str()), kept);
}

// A missing file is answered from the folder's listing, and found as soon
// as it is there.
TEST(CachedFile, MissingFileIsFoundOnceItAppears) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  const std::string path = dir.path() + "\\LATE.BIN";
  EXPECT_FALSE(AcquireCachedFile(path.c_str()));
  const uint64_t before = plat::SystemCallCount();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(AcquireCachedFile(path.c_str()));
  // A path walk would take a status call per component and a folder scan.
  EXPECT_LE(plat::SystemCallCount() - before, 30u) << "no path walk per ask";
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("late.bin"), "late"));
  const auto image = AcquireCachedFile(path.c_str());
  ASSERT_TRUE(image) << "found under case folding once written";
  EXPECT_EQ(image->GetSize(), 4u);
  ASSERT_EQ(remove(dir.Native("late.bin").c_str()), 0);
  EXPECT_FALSE(AcquireCachedFile(path.c_str())) << "removed again";
  EXPECT_FALSE(AcquireCachedFile((dir.path() + "\\sub\\x.bin").c_str())) << "no such folder";
}

// count small files f0.bin .. in the folder, and their paths as the
// readers give them.
std::vector<std::string> SmallFiles(const TempDir& dir, std::size_t count) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    if (!testutil::WriteBytes(dir.Native(name), name)) return {};
    paths.push_back(dir.path() + "\\" + name);
  }
  return paths;
}

// A lower limit on the images kept for the life of the object (the tests
// of what goes beyond it need fewer files than the usual one).
class LowerImageLimit {
 public:
  explicit LowerImageLimit(std::size_t count) { SetCachedFileLimitForTests(count); }
  ~LowerImageLimit() { SetCachedFileLimitForTests(0); }
};

// Beyond the limit the image asked for least recently goes, and only that
// one: the images of other folders a process works in stay.
TEST(CachedFile, TheLeastRecentlyAskedForGoesFirstOneAtATime) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  const LowerImageLimit lower(512);
  const std::size_t limit = CachedFileLimit();
  const std::vector<std::string> paths = SmallFiles(dir, limit + 1);
  ASSERT_EQ(paths.size(), limit + 1);
  std::vector<std::weak_ptr<CCachedFile>> images;
  for (std::size_t i = 0; i < limit; ++i) {
    images.push_back(AcquireCachedFile(paths[i].c_str()));
    ASSERT_FALSE(images.back().expired());
  }
  EXPECT_EQ(CachedFileCount(), limit) << "full: the older images of the process went";
  // Images other tests still hold stay kept and take room: the ones of
  // this test that went for them are the oldest.
  std::size_t first = 0;
  while (first < limit && images[first].expired()) ++first;
  ASSERT_LT(first + 2, limit);
  for (std::size_t i = first; i < limit; ++i) EXPECT_FALSE(images[i].expired()) << i;

  // Asked for again, the oldest becomes the newest: the next oldest goes
  // when one more comes in, and no other.
  EXPECT_EQ(AcquireCachedFile(paths[first].c_str()), images[first].lock());
  const auto added = AcquireCachedFile(paths[limit].c_str());
  ASSERT_TRUE(added);
  EXPECT_EQ(CachedFileCount(), limit);
  EXPECT_FALSE(images[first].expired()) << "asked for last but one";
  EXPECT_TRUE(images[first + 1].expired()) << "the least recently asked for went";
  for (std::size_t i = first + 2; i < limit; ++i) EXPECT_FALSE(images[i].expired()) << i;
}

// An image a reader holds is never let go, however long ago it was asked
// for: it is handed out again, not opened a second time.
TEST(CachedFile, AnImageAReaderHoldsIsNotLetGo) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  const LowerImageLimit lower(512);
  const std::size_t limit = CachedFileLimit();
  const std::vector<std::string> paths = SmallFiles(dir, limit + 2);
  ASSERT_EQ(paths.size(), limit + 2);
  const auto held = AcquireCachedFile(paths[0].c_str());
  ASSERT_TRUE(held);
  const std::weak_ptr<CCachedFile> next = AcquireCachedFile(paths[1].c_str());
  ASSERT_FALSE(next.expired());
  for (std::size_t i = 2; i < paths.size(); ++i) ASSERT_TRUE(AcquireCachedFile(paths[i].c_str()));
  EXPECT_EQ(CachedFileCount(), limit);
  EXPECT_TRUE(next.expired()) << "the oldest image no reader holds went instead";
  EXPECT_EQ(AcquireCachedFile(paths[0].c_str()), held);
}

// A thousand folders of ten files each, asked for in turn, more images
// (and names) than a bound by count of a few thousand would keep: once
// every one was asked for, each ask hands out the image it handed out
// before (none is opened again).
TEST(CachedFile, TheImagesOfAThousandFoldersInRotationAreKept) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  std::vector<std::string> paths;
  for (int f = 0; f < 1000; ++f) {
    const std::string folder = "d" + std::to_string(f);
    ASSERT_EQ(mkdir(dir.Native(folder).c_str(), 0700), 0);
    for (int n = 0; n < 10; ++n) {
      const std::string name = folder + "/f" + std::to_string(n) + ".bin";
      ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), name));
      paths.push_back(dir.path() + "\\" + folder + "\\f" + std::to_string(n) + ".bin");
    }
  }
  ASSERT_LE(paths.size(), CachedFileLimit());
  std::vector<uint64_t> ids;
  for (const std::string& path : paths) {
    const auto image = AcquireCachedFile(path.c_str());
    ASSERT_TRUE(image) << path;
    ids.push_back(image->GetId());
  }
  std::size_t opened = 0;
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const auto image = AcquireCachedFile(paths[i].c_str());
      ASSERT_TRUE(image) << paths[i];
      if (image->GetId() != ids[i]) ++opened;
      ids[i] = image->GetId();
    }
  EXPECT_EQ(opened, 0u) << "images opened again of " << paths.size();
}

// Beyond the budget of bytes the images asked for least recently go (each
// weighing the blocks it had read when last asked for), never one a reader
// holds; the kept ones stay within the budget.
TEST(CachedFile, AnImageBudgetLetsTheLeastRecentlyAskedForGo) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  constexpr std::size_t kSize = 4 * 8192;
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "b" + std::to_string(i) + ".bin";
    ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), testutil::Pattern(kSize, static_cast<char>(i))));
    paths.push_back(dir.path() + "\\" + name);
  }
  // Room for about five images read whole.
  const std::size_t budget = 5 * kSize + 4096;
  SetCachedFileBudgetForTests(budget);
  const auto held = AcquireCachedFile(paths[0].c_str());
  ASSERT_TRUE(held);
  ASSERT_NE(held->Bytes(0, kSize), nullptr);
  std::vector<std::weak_ptr<CCachedFile>> images;
  for (const std::string& path : paths) {
    {
      const auto image = AcquireCachedFile(path.c_str());
      ASSERT_TRUE(image);
      ASSERT_NE(image->Bytes(0, kSize), nullptr) << "read whole";
      images.push_back(image);
    }
    // Asked for again: it weighs what it read.
    ASSERT_TRUE(AcquireCachedFile(path.c_str()));
  }
  const std::size_t kept = CachedFileBytes();
  SetCachedFileBudgetForTests(0);
  EXPECT_LE(kept, budget + kSize) << "within the budget (the held image over it)";
  EXPECT_EQ(AcquireCachedFile(paths[0].c_str()), held) << "held: kept";
  EXPECT_TRUE(images[1].expired()) << "the least recently asked for went";
  EXPECT_TRUE(images[5].expired());
  EXPECT_FALSE(images[10].expired());
  EXPECT_FALSE(images[11].expired()) << "the most recently asked for stays";
}

// The descriptors of the process open on files that are no longer in the
// native folder (replaced or removed).
int RemovedFilesHeldOpen(const std::string& folder) {
  int held = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    const std::string deleted = " (deleted)";
    held += !error && target.rfind(folder + "/", 0) == 0 && target.size() > deleted.size() &&
                    target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0
                ? 1
                : 0;
  }
  return held;
}

// An image whose file was replaced or removed gives its descriptor back:
// when its path is asked for again, or, never asked for again, at the
// cache's next check of the images it keeps.
TEST(CachedFile, TheDescriptorOfAReplacedOrRemovedFileIsGivenBack) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir, others;
  const std::vector<std::string> paths = SmallFiles(dir, 3);
  ASSERT_EQ(paths.size(), 3u);
  std::vector<std::weak_ptr<CCachedFile>> images;
  for (const std::string& path : paths) {
    images.push_back(AcquireCachedFile(path.c_str()));
    ASSERT_FALSE(images.back().expired()) << "kept";
  }
  EXPECT_EQ(RemovedFilesHeldOpen(dir.path()), 0);
  // f0 and f2 replaced by new files renamed over them, f1 removed.
  for (const char* name : {"f0.bin", "f2.bin"}) {
    ASSERT_TRUE(testutil::WriteBytes(dir.Native("new.bin"), "new"));
    ASSERT_EQ(rename(dir.Native("new.bin").c_str(), dir.Native(name).c_str()), 0);
  }
  ASSERT_EQ(remove(dir.Native("f1.bin").c_str()), 0);
  EXPECT_EQ(RemovedFilesHeldOpen(dir.path()), 3) << "the kept images hold the old files";

  const auto replaced = AcquireCachedFile(paths[0].c_str());
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->GetSize(), 3u);
  EXPECT_TRUE(images[0].expired()) << "the replaced file's image went";
  EXPECT_FALSE(AcquireCachedFile(paths[1].c_str()));
  EXPECT_TRUE(images[1].expired()) << "the removed file's image went";
  // f2 is not asked for again: the next check lets its image go.
  const std::vector<std::string> more = SmallFiles(others, CachedFileCheckPeriod());
  ASSERT_EQ(more.size(), CachedFileCheckPeriod());
  for (const std::string& path : more) ASSERT_TRUE(AcquireCachedFile(path.c_str()));
  EXPECT_TRUE(images[2].expired()) << "the image of a file replaced since went at the check";
  EXPECT_EQ(RemovedFilesHeldOpen(dir.path()), 0);
}

TEST(DataSourceSharedImage, ReadsLikeTheFileAndOpensEmptyFiles) {
  TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.bin"), "abcdef"));
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("empty.bin"), ""));
  CDataSource source;
  ASSERT_EQ(source.OpenSharedImage(dir.Sys("a.bin").c_str()), 1);
  EXPECT_EQ(source.GetSize(), 6u);
  char buffer[4] = {};
  ASSERT_EQ(source.ReadAt(2, buffer, 3), 1);
  EXPECT_EQ(std::string(buffer, 3), "cde");
  ASSERT_EQ(source.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'f');
  EXPECT_EQ(source.GetPosition(), 6u);
  EXPECT_EQ(source.Read(buffer, 1), 0);
  EXPECT_EQ(source.Write("x", 1), 0) << "read only";
  EXPECT_EQ(source.Close(), 1);
  ASSERT_EQ(source.OpenSharedImage(dir.Sys("empty.bin").c_str()), 1);
  EXPECT_EQ(source.GetSize(), 0u);
  EXPECT_EQ(source.OpenSharedImage(dir.Sys("none.bin").c_str()), 0);
}

// A database opened for reading sees a replaced file at its next open,
// and refuses writes.
TEST(TableDatabaseImage, ReopenSeesTheReplacedFileAndWritesFail) {
  TempDir dir;
  for (const char* name : {"a.ndb", "b.ndb"}) {
    CTableDatabase db;
    ASSERT_EQ(db.Create(dir.Sys(name).c_str()), 1);
    ASSERT_NE(db.CreateTable("T"), 0u);
    ASSERT_NE(db.AddField("T", "F", kTdbInt, 4, nullptr, nullptr, 0, 0), 0u);
    ASSERT_EQ(db.UpdateMaxRecordSize(), 1);
    const uint32_t record = db.AddRecord("T");
    ASSERT_NE(record, 0u);
    ASSERT_EQ(db.SetInt(record, "T", "F", name[0] == 'a' ? 1 : 2), 1);
    if (name[0] == 'b') {
      ASSERT_NE(db.AddField("T", "G", kTdbInt, 4, nullptr, nullptr, 0, 0), 0u);
    }
  }
  auto firstValue = [&](int32_t* value) {
    CTableDatabase db;
    if (!db.Open(dir.Sys("a.ndb").c_str())) return 0;
    TdbTableEntry entry;
    uint32_t table = db.FindTable("T");
    if (!table || !db.ReadTableEntry(table, &entry)) return 0;
    if (db.SetInt(entry.firstRecord, "T", "F", 9)) return 0;  // opened for reading
    const int hasG = db.FindField("T", "G", nullptr, nullptr, nullptr, nullptr);
    return db.GetInt(entry.firstRecord, "T", "F", value) ? 1 + hasG : 0;
  };
  int32_t value = 0;
  ASSERT_EQ(firstValue(&value), 1);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(rename(dir.Native("b.ndb").c_str(), dir.Native("a.ndb").c_str()), 0);
  ASSERT_EQ(firstValue(&value), 2) << "the new file's directory has field G";
  EXPECT_EQ(value, 2);
}

// The dictionaries of a folder are reused while unchanged and loaded anew
// after a change; a failed load is not kept.
TEST(FolderDictionaries, ReusedWhileUnchangedAndReloadedAfterAChange) {
  const testutil::SettledClock settled;  // the files written here count as settled
  TempDir dir;
  const std::string folder = dir.path() + "\\";
  char msg[kMessageSize] = "";
  {
    CDictionaryLease lease;
    EXPECT_EQ(LeaseFolderDictionaries(folder, &lease, msg), 0) << "no files";
  }
  // Unification: header "TVXBT_T", no pairs; replacement "TVXBT_O", no pairs.
  std::string unify(32, '\0'), replace(32, '\0');
  unify.replace(0, 7, "TVXBT_T");
  replace.replace(0, 7, "TVXBT_O");
  ASSERT_TRUE(
      testutil::WriteBytes(dir.Native(reinterpret_cast<const char*>(u8"文字統一.BIN")), unify));
  ASSERT_TRUE(
      testutil::WriteBytes(dir.Native(reinterpret_cast<const char*>(u8"文字置換.BIN")), replace));
  FolderDictionaries* first = nullptr;
  {
    CDictionaryLease lease;
    ASSERT_EQ(LeaseFolderDictionaries(folder, &lease, msg), 1) << testutil::Show(msg);
    first = lease.Get();
    EXPECT_FALSE(first->hasExtra);
    // In use: a second lease gets a private load.
    CDictionaryLease second;
    ASSERT_EQ(LeaseFolderDictionaries(folder, &second, msg), 1);
    EXPECT_NE(second.Get(), first);
  }
  {
    CDictionaryLease lease;
    ASSERT_EQ(LeaseFolderDictionaries(folder, &lease, msg), 1);
    EXPECT_EQ(lease.Get(), first) << "kept while unchanged";
  }
  ASSERT_TRUE(testutil::WriteBytes(dir.Native(reinterpret_cast<const char*>(u8"ユーザー置換.TXT")),
                                   testutil::Sjis(u8"あ,い\n")));
  CDictionaryLease lease;
  ASSERT_EQ(LeaseFolderDictionaries(folder, &lease, msg), 1);
  EXPECT_TRUE(lease.Get()->hasExtra);
  EXPECT_EQ(lease.Get()->extra.GetCount(), 1u);
}

// An image takes memory for the parts of its file it read, not for the
// whole file; when memory runs short the images asked for least recently
// are let go first, a part of them at a time, never one a reader holds.
TEST(CachedFile, ImagesGiveWayWhenMemoryRunsShort) {
  const testutil::SettledClock settled;
  TempDir dir;
  constexpr uint32_t kSize = 1u << 20;
  std::vector<std::string> paths;
  std::vector<std::weak_ptr<CCachedFile>> images;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "m" + std::to_string(i) + ".bin";
    ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), testutil::Pattern(kSize, static_cast<char>(i))));
    paths.push_back(dir.path() + "\\" + name);
    const auto image = AcquireCachedFile(paths.back().c_str());
    ASSERT_TRUE(image && image->Bytes(0, 16) && image->Bytes(kSize - 16, 16));
    EXPECT_LT(image->KeptBytes(), std::size_t{160} << 10) << "two pieces of 64 KiB read";
    ASSERT_TRUE(AcquireCachedFile(paths.back().c_str()));  // weighed as it stands
    images.push_back(image);
  }
  const auto held = AcquireCachedFile(paths[0].c_str());
  ASSERT_TRUE(AcquireCachedFile(paths[7].c_str()));  // the newest
  EXPECT_GT(plat::GiveBackKeptMemory(), 0u);
  EXPECT_FALSE(images[0].expired()) << "held by a reader";
  EXPECT_TRUE(images[1].expired()) << "the least recently asked for went first";
  EXPECT_FALSE(images[7].expired()) << "only a part at a time";
  while (plat::GiveBackKeptMemory() > 0) {
  }
  EXPECT_FALSE(images[0].expired());
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(images[i].expired()) << i;
  EXPECT_EQ(AcquireCachedFile(paths[0].c_str()), held);
}

// In a child whose address space is nearly taken by kept images: a large
// allocation, and the blocks of an image it reads later, are had once the
// kept images give way. The exit status says what failed (0: nothing).
int ImagesGiveWayUnderALimit(const std::vector<std::string>& paths) {
  constexpr uint32_t kSize = 4u << 20;
  for (const std::string& path : paths) {
    const auto image = AcquireCachedFile(path.c_str());
    if (!image || !image->ReadWhole()) return 10;
  }
  const std::size_t kept = CachedFileCount();
  const std::size_t space = testutil::AddressSpace();
  const struct rlimit limit {
    space + (std::size_t{8} << 20), space + (std::size_t{8} << 20)
  };
  if (space == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 11;
  char* volatile block = new char[std::size_t{24} << 20];
  delete[] block;
  if (CachedFileCount() >= kept) return 20;
  for (const std::string& path : paths) {
    const auto image = AcquireCachedFile(path.c_str());
    if (!image || !image->ReadWhole() || image->GetSize() != kSize) return 30;
  }
  return 0;
}

TEST(CachedFile, KeptImagesMakeRoomForWhatACallNeeds) {
  SKIP_UNDER_A_SANITIZER();
  const testutil::SettledClock settled;
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "l" + std::to_string(i) + ".bin";
    ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), testutil::Pattern(4u << 20, static_cast<char>(i))));
    paths.push_back(dir.path() + "\\" + name);
  }
  EXPECT_EQ(testutil::RunInChildWithin(60000, [&] { return ImagesGiveWayUnderALimit(paths); }), 0);
}

}  // namespace

