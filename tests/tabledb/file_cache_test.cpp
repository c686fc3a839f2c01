// The shared images of read-only data files belong to files, not to names:
// a relative name is the working folder's of each call, every spelling of
// a file shares its image, and an image keeps its blocks without keeping
// its file open.
#include "tabledb/file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/message.h"
#include "plat/file_stamp.h"
#include "plat/open_files.h"
#include "support/test_util.h"

using testutil::TempDir;

namespace {

// The bytes of an image from position on (count of them); "" when it does
// not answer them.
std::string BytesOf(const std::shared_ptr<CCachedFile>& image, uint32_t position, uint32_t count) {
  if (!image) return "";
  const unsigned char* bytes = image->Bytes(position, count);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), count) : "";
}

constexpr std::size_t kFileSize = 3 * 8192 + 100;  // four blocks, the last short
const char* const kNames[] = {"x.bin", "y.bin", "z.bin"};

// Two working folders whose folder "A" holds files of the same names and
// sizes with other bytes.
struct TwoWorkingFolders {
  TwoWorkingFolders() {
    for (int w = 0; w < 2; ++w) {
      const TempDir& dir = w == 0 ? first : second;
      made = made && mkdir(dir.Native("A").c_str(), 0700) == 0;
      for (int n = 0; n < 3; ++n)
        made = made && testutil::WriteBytes(dir.Native("A/" + std::string(kNames[n])), Bytes(w, n));
    }
  }
  static std::string Bytes(int w, int n) {
    return testutil::Pattern(kFileSize, static_cast<char>(w * 16 + n));
  }
  TempDir first, second;
  bool made = true;
};

// Asks for the files of "A" in the working folders in turn (first, second,
// first again, ...), each ask its own call and a second ask outside any
// call, under several spellings: the answers that are not the bytes of
// the working folder's own file.
int StaleAnswers(const TwoWorkingFolders& folders) {
  int stale = 0;
  testutil::InWorkingFolder working(folders.first.path());
  for (int round = 0; round < 6; ++round) {
    const int w = round % 2;
    working.Enter(w == 0 ? folders.first.path() : folders.second.path());
    if (!working.Entered()) return 1000;
    for (int n = 0; n < 3; ++n) {
      const std::string name = kNames[n];
      const std::string expected = TwoWorkingFolders::Bytes(w, n);
      for (const std::string& path : {"A\\" + name, ".\\A\\" + name, "A/" + name}) {
        {
          plat::StampScope call;
          stale += BytesOf(AcquireCachedFile(path.c_str()), 0, kFileSize) == expected ? 0 : 1;
        }
        stale += BytesOf(AcquireCachedFile(path.c_str()), 0, kFileSize) == expected ? 0 : 1;
      }
    }
  }
  return stale;
}

// A relative data folder is the working folder's of each call: after a
// change of working folder to one whose files have the same names and
// sizes, and back again, every answer is the working folder's own file.
TEST(CachedFileOfAFile, ARelativeFolderAnswersFromTheWorkingFolderOfEachCall) {
  { plat::StampScope call; }  // the change watch starts once a call has ended
  {
    const testutil::SettledClock settled;  // the files count as settled
    const TwoWorkingFolders folders;
    ASSERT_TRUE(folders.made);
    EXPECT_EQ(StaleAnswers(folders), 0) << "settled files";
  }
  // Files just written: their images answer only their own calls.
  const TwoWorkingFolders folders;
  ASSERT_TRUE(folders.made);
  EXPECT_EQ(StaleAnswers(folders), 0) << "fresh files";
}

// Every name that reaches a file (absolute, relative, through "." and "..",
// a symbolic link, another letter case) is handed the one image of it.
TEST(CachedFileOfAFile, EverySpellingOfAFileSharesOneImage) {
  const testutil::SettledClock settled;
  TempDir dir;
  ASSERT_EQ(mkdir(dir.Native("Data").c_str(), 0700), 0);
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("Data/f.bin"), testutil::Pattern(100, 1)));
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("Data/g.bin"), testutil::Pattern(200, 2)));
  ASSERT_EQ(symlink("Data", dir.Native("Link").c_str()), 0);
  testutil::InWorkingFolder working(dir.path());
  ASSERT_TRUE(working.Entered());
  const std::size_t imagesBefore = CachedFileCount();
  for (const char* name : {"f.bin", "g.bin"}) {
    const std::string n = name;
    std::string upper = n;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto first = AcquireCachedFile((dir.path() + "\\Data\\" + n).c_str());
    ASSERT_TRUE(first);
    for (const std::string& spelling :
         {"Data\\" + n, ".\\Data\\" + n, "Data\\..\\Data\\" + n, "Link\\" + n, "DATA\\" + upper,
          dir.path() + "\\Link\\" + upper, "./Data/./" + n}) {
      plat::StampScope call;
      EXPECT_EQ(AcquireCachedFile(spelling.c_str()), first) << spelling;
    }
  }
  EXPECT_EQ(CachedFileCount(), imagesBefore + 2) << "one image for each file";
}

// An image whose file was closed answers the blocks it has read without a
// call, and opens its file again for a block it lacks.
TEST(CachedFileOfAFile, AnImageWithoutItsFileAnswersItsBlocksAndReadsAMissingOne) {
  const testutil::SettledClock settled;
  TempDir dir;
  const std::string bytes = testutil::Pattern(kFileSize, 3);
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.bin"), bytes));
  const auto image = AcquireCachedFile(dir.Sys("a.bin").c_str());
  ASSERT_TRUE(image);
  ASSERT_EQ(BytesOf(image, 0, 100), bytes.substr(0, 100));
  GiveBackCachedFileDescriptors();
  EXPECT_EQ(CachedFileDescriptorCount(), 0u);

  const uint64_t before = plat::SystemCallCount();
  EXPECT_EQ(BytesOf(image, 50, 8000), bytes.substr(50, 8000));
  char copy[10];
  ASSERT_EQ(image->ReadAt(8000, copy, 10), 1);
  EXPECT_EQ(std::string(copy, 10), bytes.substr(8000, 10));
  EXPECT_EQ(plat::SystemCallCount() - before, 0u) << "read blocks answer without a call";

  EXPECT_EQ(BytesOf(image, 3 * 8192, 100), bytes.substr(3 * 8192)) << "a missing block";
  EXPECT_GT(plat::SystemCallCount() - before, 0u);
  EXPECT_EQ(CachedFileDescriptorCount(), 1u) << "its file open again";
  EXPECT_EQ(image->IsCurrent(), 1);
  EXPECT_EQ(AcquireCachedFile(dir.Sys("a.bin").c_str()), image);
}

// A block an image lacks, whose file is there but does not open again for
// want of a descriptor, is the file's open error, not a read error; a
// failure of another kind after it (past the end) is the read error again,
// and so is the failure of an image whose file was replaced by another.
TEST(CachedFileOfAFile, AFileThatDoesNotOpenAgainForAMissingBlockIsTheFileOpenError) {
  const testutil::SettledClock settled;
  TempDir dir;
  const std::string bytes = testutil::Pattern(kFileSize, 6);
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.bin"), bytes));
  const std::string path = dir.Sys("a.bin");
  const auto image = AcquireCachedFile(path.c_str());
  ASSERT_TRUE(image);
  ASSERT_EQ(BytesOf(image, 0, 100), bytes.substr(0, 100));
  GiveBackCachedFileDescriptors();
  char msg[kMessageSize] = {};
  {
    // Every descriptor below the soft limit taken: the open fails (EMFILE).
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    struct rlimit none = limit;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const unsigned char* got = image->Bytes(2 * 8192, 100);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(got, nullptr);
  }
  EXPECT_TRUE(ImageCouldNotReopen(path.c_str()));
  SetReadFailureMessage(msg, path.c_str());
  EXPECT_EQ(std::string(msg), "ファイルオープンエラー!(" + path + ")");
  SetReadFailureMessage(msg, dir.Sys("b.bin").c_str());
  EXPECT_EQ(std::string(msg), "ファイルの読み込みに失敗しました!(" + dir.Sys("b.bin") + ")")
      << "another file's failure";
  EXPECT_EQ(BytesOf(image, 2 * 8192, 100), bytes.substr(2 * 8192, 100)) << "open again later";

  EXPECT_EQ(image->Bytes(kFileSize - 10, 100), nullptr);  // past the end
  SetReadFailureMessage(msg, path.c_str());
  EXPECT_EQ(std::string(msg), "ファイルの読み込みに失敗しました!(" + path + ")");

  GiveBackCachedFileDescriptors();
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("b.bin"), testutil::Pattern(kFileSize, 7)));
  ASSERT_EQ(rename(dir.Native("b.bin").c_str(), dir.Native("a.bin").c_str()), 0);
  EXPECT_EQ(image->Bytes(3 * 8192, 100), nullptr);
  SetReadFailureMessage(msg, path.c_str());
  EXPECT_EQ(std::string(msg), "ファイルの読み込みに失敗しました!(" + path + ")") << "replaced";
}

// A file replaced (or changed in place) while its image had no file open is
// never read into that image: the image answers the blocks it had, no
// more, and is no longer current; the file's name gets a new image.
TEST(CachedFileOfAFile, AFileChangedUnderAnImageWithoutItsFileIsNeverMixedIn) {
  const testutil::SettledClock settled;
  TempDir dir;
  const std::string bytes = testutil::Pattern(kFileSize, 4);
  const std::string other = testutil::Pattern(kFileSize, 5);
  for (const bool inPlace : {false, true}) {
    ASSERT_TRUE(testutil::WriteBytes(dir.Native("a.bin"), bytes));
    const auto image = AcquireCachedFile(dir.Sys("a.bin").c_str());
    ASSERT_TRUE(image);
    ASSERT_EQ(BytesOf(image, 0, 100), bytes.substr(0, 100));
    GiveBackCachedFileDescriptors();
    if (inPlace) {
      // The same file rewritten at the same size, its times moved on.
      FILE* f = std::fopen(dir.Native("a.bin").c_str(), "r+b");
      ASSERT_TRUE(f);
      ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), f), other.size());
      ASSERT_EQ(std::fclose(f), 0);
      struct stat st {};
      ASSERT_EQ(stat(dir.Native("a.bin").c_str(), &st), 0);
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      times[1].tv_sec += 5;
      ASSERT_EQ(utimensat(AT_FDCWD, dir.Native("a.bin").c_str(), times, 0), 0);
    } else {
      ASSERT_TRUE(testutil::WriteBytes(dir.Native("b.bin"), other));
      ASSERT_EQ(rename(dir.Native("b.bin").c_str(), dir.Native("a.bin").c_str()), 0);
    }
    EXPECT_EQ(image->Bytes(2 * 8192, 100), nullptr) << "in place: " << inPlace;
    EXPECT_EQ(image->IsCurrent(), 0);
    EXPECT_EQ(BytesOf(image, 0, 100), bytes.substr(0, 100)) << "the blocks it had";
    const auto fresh = AcquireCachedFile(dir.Sys("a.bin").c_str());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, image);
    EXPECT_EQ(BytesOf(fresh, 0, kFileSize), other);
  }
}

// In a child whose soft limit of open files is 256: the images keep no
// more files open than the libraries' share (64) less what the rest of
// them keeps, and after a shortage no more than the lowered share. The
// child's exit status says what failed (0: nothing).
int ImagesWithinTheShare(const std::vector<std::string>& paths) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 256) return 10;
  limit.rlim_cur = 256;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
  plat::detail::RestoreShareForTests();  // (a shortage of an earlier test ended)
  if (plat::ReadOpenFileShare() != 64) return 12;
  const plat::KeptDescriptors others(20);  // as the store and the watch would
  auto withinShare = [] {
    const std::size_t share = plat::KeptDescriptorShare();
    return share > 21 && plat::KeptDescriptorCount() <= share &&
           CachedFileDescriptorCount() <= share - 20;
  };
  std::vector<std::shared_ptr<CCachedFile>> held;  // as readers hold them
  for (const std::string& path : paths) {
    plat::StampScope call;
    held.push_back(AcquireCachedFile(path.c_str()));
    if (!held.back() || !held.back()->Bytes(0, 10)) return 20;
    if (!withinShare()) return 21;
  }
  if (CachedFileDescriptorCount() < 40) return 22;  // the room is used
  // A shortage: the share is lowered, and stays so while the images read
  // their second blocks (each opening its file again).
  plat::detail::LowerShareForTests();
  const std::size_t lowered = plat::KeptDescriptorShare();
  if (lowered >= 64) return 30;
  for (const auto& image : held) {
    if (!image->Bytes(8192, 10)) return 31;
    if (!withinShare() || plat::KeptDescriptorShare() != lowered) return 32;
  }
  return 0;
}

TEST(CachedFileOfAFile, TheImagesFilesStayWithinTheLibrariesShare) {
  const testutil::SettledClock settled;
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), testutil::Pattern(2 * 8192, static_cast<char>(i))));
    paths.push_back(dir.Sys(name));
  }
  EXPECT_EQ(testutil::RunInChildWithin(60000, [&] { return ImagesWithinTheShare(paths); }), 0);
}

// Threads that read many images while their files are closed under them
// (a lowered share, and every file given back now and then) read every
// byte as the files hold it.
TEST(CachedFileOfAFile, ThreadsReadEveryByteWhileTheFilesAreClosedUnderThem) {
  const testutil::SettledClock settled;
  TempDir dir;
  std::vector<std::string> paths, contents;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "t" + std::to_string(i) + ".bin";
    contents.push_back(testutil::Pattern(4 * 8192, static_cast<char>(i + 40)));
    ASSERT_TRUE(testutil::WriteBytes(dir.Native(name), contents.back()));
    paths.push_back(dir.Sys(name));
  }
  plat::detail::LowerShareForTests();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 150; ++round) {
        const std::size_t f = static_cast<std::size_t>(round * 7 + t * 5) % paths.size();
        plat::StampScope call;
        const auto image = AcquireCachedFile(paths[f].c_str());
        const uint32_t block = static_cast<uint32_t>((round + t) % 4) * 8192;
        if (BytesOf(image, block + 10, 100) != contents[f].substr(block + 10, 100)) ++wrong;
        if (round % 25 == t) GiveBackCachedFileDescriptors();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  plat::detail::RestoreShareForTests();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
