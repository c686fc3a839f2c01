// kort jobs without a prefecture name, one process each: the first writes
// the data folder's values to the store, the next read them and answer the
// same; a damaged store, a damaged record or a value that does not decode,
// a cache folder that cannot be made or a store or folder that is not only
// the user's own changes no answer, and the user's other files in the
// folder stay. Nor does a job stopped inside the store hold later jobs up,
// nor a full cache file system end a job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/cp932.h"
#include "plat/derived_store.h"
#include "plat/file_stamp.h"
#include "platform/src/derived_store_detail.h"
#include "support/store_damage.h"
#include "support/test_util.h"
#include "tabledb/dictionaries.h"
#include "tool/job_test_util.h"
#include "tool/kort_program.h"

namespace {

using korttest::Job;
using korttest::KortProgram;
using testutil::ScopedEnv;
using testutil::Sjis;

class KortCacheFile : public KortProgram {
 protected:
  void SetUp() override {
    KortProgram::SetUp();
    if (!IsSkipped()) WaitUntilDataSettled();
  }
  // The answers of jobs that have no cache folder (the cache home is a
  // file), to compare the others with.
  void AnswersWithoutCache(std::vector<std::string>* reference) {
    ASSERT_TRUE(testutil::WriteBytes(dir_.Native("plain"), "x"));
    const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("plain").c_str());
    *reference = Answers();
    ASSERT_EQ((*reference)[0].substr(0, 6), Sjis(u8"東京都"))
        << testutil::Show((*reference)[0].c_str());
  }
  // The result and status of each job in turn.
  std::vector<std::string> Answers() {
    std::vector<std::string> answers;
    for (const std::u8string_view address :
         {u8"千代田区丸の内一丁目", u8"中京区亀屋町", u8"無い市無い町１"}) {
      EXPECT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(address), "0", "1", "0", "1", "1",
                                                  "1", "1", "1", "1", "8", "x"})));
      std::string out;
      Run({job_, result_, status_}, &out);
      answers.push_back(testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_));
    }
    return answers;
  }

  ~KortCacheFile() override {
    plat::detail::SetDerivedStoreBuild(0);
    plat::detail::ForgetDerivedStore();
  }

  using Sources = std::vector<plat::FileStamp>;

  // The store's values of a kind, as a new process finds them.
  static std::vector<plat::detail::DerivedEntry> Values(const std::string& kind) {
    plat::detail::ForgetDerivedStore();
    std::vector<plat::detail::DerivedEntry> values;
    for (auto& e : plat::detail::DerivedStoreEntries())
      if (e.kind == kind) values.push_back(std::move(e));
    return values;
  }
  static plat::DerivedKey KeyOf(const plat::detail::DerivedEntry& e) {
    return {e.kind, {e.device, e.inode, e.folder}, e.format, e.item};
  }
  // The stamps a value of the data folder may have been derived from, as
  // the jobs take them now: the dictionaries' image from the folder's
  // dictionary files; the prefecture look-ups from every prefecture's
  // database and index (both or neither); a name table from the database
  // and index of one prefecture (one choice per prefecture with both).
  static std::vector<Sources> SourcesOf(const plat::detail::DerivedEntry& e) {
    std::string folder = e.folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    auto stamp = [&](const std::string& name, plat::FileStamp* s) {
      *s = plat::FileStamp();
      if (plat::StampOfNative(folder + "/" + name, *s)) return true;
      *s = plat::FileStamp();
      return false;
    };
    std::vector<Sources> choices;
    if (e.kind == "dictionaries") {
      Sources files(3);
      int i = 0;
      for (const char* name :
           {kUnificationDictionaryFile, kReplacementDictionaryFile, kUserReplacementFile}) {
        std::string utf8;
        EXPECT_TRUE(plat::cp932::ToUtf8(name, utf8));
        stamp(utf8, &files[static_cast<std::size_t>(i++)]);
      }
      choices.push_back(files);
    } else if (e.kind == "prefectures" || e.kind == "nametables") {
      Sources all;
      for (int j = 1; j <= 47; ++j) {
        char ndb[16];
        char tix[16];
        std::snprintf(ndb, sizeof ndb, "QVAD%02d.NDB", j);
        std::snprintf(tix, sizeof tix, "QVAD%02d.TIX", j);
        plat::FileStamp n;
        plat::FileStamp t;
        const bool both = stamp(ndb, &n) && stamp(tix, &t);
        all.push_back(both ? n : plat::FileStamp());
        all.push_back(both ? t : plat::FileStamp());
        if (both && e.kind == "nametables") choices.push_back({n, t});
      }
      if (e.kind == "prefectures") choices.push_back(all);
    }
    return choices;
  }
  // The value of an entry got anew by a process of the entry's build, and
  // the stamps it answers for; "-" when it is gone (or none answers).
  static std::string ValueOf(const plat::detail::DerivedEntry& e, Sources* sources = nullptr) {
    plat::detail::ForgetDerivedStore();
    plat::detail::SetDerivedStoreBuild(e.build);
    std::string value = "-";
    for (const Sources& choice : SourcesOf(e)) {
      plat::DerivedBytes bytes;
      if (!plat::GetDerived(KeyOf(e), choice, bytes)) continue;
      value = std::string(bytes.bytes);
      if (sources) *sources = choice;
      break;
    }
    plat::detail::SetDerivedStoreBuild(0);
    return value;
  }
  // Keeps bytes as the entry's value for the stamps, as its build would
  // (a sound record of the store, whatever the bytes).
  static bool PutValue(const plat::detail::DerivedEntry& e, const Sources& sources,
                       const std::string& bytes) {
    plat::detail::ForgetDerivedStore();
    plat::detail::SetDerivedStoreBuild(e.build);
    const bool kept = plat::PutDerived(KeyOf(e), sources, bytes);
    plat::detail::SetDerivedStoreBuild(0);
    return kept;
  }
  // The store's last transaction, as a new process finds it.
  static std::uint64_t LastTransaction() {
    plat::detail::ForgetDerivedStore();
    return plat::detail::DerivedStoreLastTransaction();
  }
  std::string StorePath() const { return dir_.Native("cache/kort/store.mdb"); }
  // Makes the matching job and the cache folder (empty, the user's own)
  // ready for names that are refused; the status such a name gets.
  std::string ReadyForRefusals() {
    EXPECT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"千代田区丸の内一丁目"), "0", "1", "0",
                                                "1", "1", "1", "1", "1", "1", "8", "x"})));
    EXPECT_TRUE(MakeFolders(dir_.Native("cache/kort")));
    EXPECT_EQ(chmod(dir_.Native("cache/kort").c_str(), 0700), 0);
    return "0\r\n0\r\n" + Sjis(u8"検索結果ファイルにキャッシュのファイルは指定できません！") + "\r\n";
  }
};

TEST_F(KortCacheFile, AJobLeavesTheUsersFilesAndFilesNotItsOwnAlone) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  const std::string folder = dir_.Native("cache/kort");
  ASSERT_TRUE(MakeFolders(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  // 100 files of the user's, all written long ago, some named as the old
  // cache files of earlier builds were.
  struct timespec longAgo[2] = {{1000000, 0}, {1000000, 0}};
  std::vector<std::string> users;
  for (int i = 0; i < 100; ++i) {
    users.push_back(folder + "/" +
                    (i % 2 ? "notes" + std::to_string(i) + ".txt"
                           : "prefectures-" + std::to_string(i) + "-" + std::to_string(i)));
    ASSERT_TRUE(testutil::WriteBytes(users.back(), "the user's"));
    ASSERT_EQ(utimensat(AT_FDCWD, users.back().c_str(), longAgo, 0), 0);
  }
  EXPECT_EQ(Answers(), reference);
  for (const std::string& path : users) EXPECT_EQ(testutil::ReadBytes(path), "the user's") << path;
  // Beside them only the store's two files.
  EXPECT_EQ(testutil::FolderNames(folder).size(), users.size() + 2);
  ASSERT_EQ(Values("prefectures").size(), 1u);
  plat::detail::ForgetDerivedStore();
  // A damaged store that is not only the user's own: the same answers, and
  // the file is left as it is (neither read nor replaced); once it is the
  // user's own again, a job replaces it.
  const std::string whole = testutil::ReadBytes(StorePath());
  const std::string damaged = whole.substr(0, whole.size() / 3);
  ASSERT_TRUE(testutil::WriteBytes(StorePath(), damaged));
  ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(testutil::ReadBytes(StorePath()), damaged);
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(StorePath().c_str(), 12345, 12345), 0);
    EXPECT_EQ(Answers(), reference);
    EXPECT_EQ(testutil::ReadBytes(StorePath()), damaged);
    ASSERT_EQ(chown(StorePath().c_str(), 0, 0), 0);
  }
  EXPECT_EQ(Answers(), reference);
  EXPECT_NE(testutil::ReadBytes(StorePath()), damaged);
  EXPECT_EQ(Values("prefectures").size(), 1u);
  EXPECT_EQ(Answers(), reference);
  for (const std::string& path : users) EXPECT_EQ(testutil::ReadBytes(path), "the user's") << path;
}

TEST_F(KortCacheFile, LaterJobsReadTheValuesTheFirstWroteAndAnswerAlike) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  ASSERT_EQ(reference[1].substr(0, 6), Sjis(u8"京都府")) << testutil::Show(reference[1].c_str());
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  EXPECT_EQ(Answers(), reference);
  const std::vector<plat::detail::DerivedEntry> prefectures = Values("prefectures");
  ASSERT_EQ(prefectures.size(), 1u);
  Sources lookupSources;
  const std::string written = ValueOf(prefectures[0], &lookupSources);
  ASSERT_GT(written.size(), 1u);
  // The name tables the jobs met: a value each.
  const std::vector<plat::detail::DerivedEntry> tables = Values("nametables");
  ASSERT_GE(tables.size(), 2u);
  std::vector<std::string> wholeTables;
  std::vector<Sources> tableSources(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    wholeTables.push_back(ValueOf(tables[i], &tableSources[i]));
    ASSERT_GT(wholeTables.back().size(), 1u) << i;
  }
  // Read, nothing written again.
  const std::uint64_t transaction = LastTransaction();
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(LastTransaction(), transaction);
  // A value that does not decode: the same answers, and the value is whole
  // again.
  ASSERT_TRUE(PutValue(prefectures[0], lookupSources, written.substr(0, written.size() / 3)));
  ASSERT_EQ(ValueOf(prefectures[0]), written.substr(0, written.size() / 3));
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(ValueOf(prefectures[0]), written);
  // Likewise each name table, cut short.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string& whole = wholeTables[i];
    ASSERT_TRUE(PutValue(tables[i], tableSources[i], whole.substr(0, whole.size() / 3)));
  }
  EXPECT_EQ(Answers(), reference);
  for (std::size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(ValueOf(tables[i]), wholeTables[i]) << i;
  // The value's record damaged in the store's file (its checksum no longer
  // fits): not answered at all, the same answers, and the next job puts a
  // new store with the values in the damaged one's place.
  ASSERT_GE(testutil::DamageValueInStoreFile(StorePath(), written), 1);
  EXPECT_EQ(ValueOf(prefectures[0]), "-");
  EXPECT_TRUE(plat::detail::DerivedStoreFoundDamaged());
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(ValueOf(prefectures[0]), written);
  for (std::size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(ValueOf(tables[i]), wholeTables[i]) << i;
}

// The data folder's dictionaries: the first job writes their image, later
// jobs read it (without writing it again) and answer alike; an image that
// does not check, or whose record in the store's file is damaged, changes
// no answer and is whole again after the next job.
TEST_F(KortCacheFile, LaterJobsTakeTheDictionariesFromTheImageTheFirstWrote) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  EXPECT_EQ(Answers(), reference);
  const std::vector<plat::detail::DerivedEntry> images = Values("dictionaries");
  ASSERT_EQ(images.size(), 1u);
  Sources sources;
  const std::string written = ValueOf(images[0], &sources);
  ASSERT_GT(written.size(), 1000u);
  const std::uint64_t transaction = LastTransaction();
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(LastTransaction(), transaction) << "read, not written again";
  std::string magic = written;
  magic[0] ^= 0x01;
  for (const std::string& damaged : {written.substr(0, written.size() / 2), magic}) {
    ASSERT_TRUE(PutValue(images[0], sources, damaged));
    ASSERT_EQ(ValueOf(images[0]), damaged);
    EXPECT_EQ(Answers(), reference);
    EXPECT_EQ(ValueOf(images[0]), written);
  }
  ASSERT_GE(testutil::DamageValueInStoreFile(StorePath(), written), 1);
  EXPECT_EQ(ValueOf(images[0]), "-");
  EXPECT_TRUE(plat::detail::DerivedStoreFoundDamaged());
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(ValueOf(images[0]), written);
}

// Two builds of kort (two program files) sharing the store: each keeps
// values of its own for the same data folder, and neither rewrites the
// other's on its jobs.
TEST_F(KortCacheFile, TwoBuildsSharingTheStoreKeepValuesOfTheirOwn) {
  UseCopyBesideData();
  const std::string first = program_;
  const std::string second = program_ + "-other";
  ASSERT_TRUE(testutil::WriteBytes(second, testutil::ReadBytes(first)));
  ASSERT_EQ(chmod(second.c_str(), 0755), 0);
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  const std::vector<std::string> reference = Answers();
  ASSERT_EQ(reference[0].substr(0, 6), Sjis(u8"東京都")) << testutil::Show(reference[0].c_str());
  ASSERT_EQ(Values("prefectures").size(), 1u);
  const std::size_t values = plat::detail::DerivedStoreEntries().size();
  program_ = second;
  EXPECT_EQ(Answers(), reference);
  const std::vector<plat::detail::DerivedEntry> both = Values("prefectures");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0].build, both[1].build);
  EXPECT_EQ(both[0].folder, both[1].folder);
  EXPECT_EQ(plat::detail::DerivedStoreEntries().size(), 2 * values);
  // Each read, nothing written again, as the builds take turns.
  const std::uint64_t transaction = LastTransaction();
  program_ = first;
  EXPECT_EQ(Answers(), reference);
  program_ = second;
  EXPECT_EQ(Answers(), reference);
  EXPECT_EQ(LastTransaction(), transaction);
}

// 32 data folders (two programs beside each) by 2 builds, taking turns:
// the store keeps the values of all of them, so that once each has met its
// folder no job writes anything (a cache of 64 files rewrote one at every
// job).
TEST_F(KortCacheFile, ThirtyTwoFoldersByTwoBuildsInTurnStayWarm) {
  const std::string built = program_;
  const std::string build[2] = {dir_.Native("build-a"), dir_.Native("build-b")};
  for (const std::string& b : build) {
    ASSERT_TRUE(testutil::WriteBytes(b, testutil::ReadBytes(built)));
    ASSERT_EQ(chmod(b.c_str(), 0755), 0);
  }
  // The store knows a data folder by the folder itself (a link to one is
  // the same folder): each folder has a data folder of its own, whose files
  // are links to one copy of the data (made here, so that the links change
  // no stamp of the build tree's files).
  const std::string data = dir_.Native("data");
  std::error_code ec;
  std::filesystem::copy(std::string(std::getenv("KORT_BUILD_DIR")) + "/Database", data,
                        std::filesystem::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();
  // Each folder's programs are links to the two builds (one file each: one
  // stamp), beside a link to the folder's data.
  std::vector<std::string> programs;
  for (int f = 0; f < 32; ++f) {
    const std::string folder = dir_.Native("f" + std::to_string(f));
    ASSERT_TRUE(MakeFolders(folder + "/b0"));
    ASSERT_TRUE(MakeFolders(folder + "/b1"));
    std::filesystem::copy(
        data, folder + "/Database",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links,
        ec);
    ASSERT_FALSE(ec) << ec.message();
    for (int b = 0; b < 2; ++b) {
      const std::string home = folder + "/b" + std::to_string(b);
      ASSERT_EQ(link(build[b].c_str(), (home + "/kort").c_str()), 0);
      ASSERT_EQ(symlink((folder + "/Database").c_str(), (home + "/Database").c_str()), 0);
      programs.push_back(home + "/kort");
    }
  }
  // What is derived from the data files is kept only once their
  // status-change times, which the links moved to now, lie 2 s in the past.
  const struct timespec settle = {2, 100000000};
  nanosleep(&settle, nullptr);
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"千代田区丸の内一丁目"), "0", "1", "0",
                                              "1", "1", "1", "1", "1", "1", "8", "x"})));
  auto answer = [&](const std::string& program) {
    program_ = program;
    std::string out;
    Run({job_, result_, status_}, &out);
    return testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_);
  };
  const std::string reference = answer(programs[0]);
  ASSERT_EQ(reference.substr(0, 6), Sjis(u8"東京都")) << testutil::Show(reference.c_str());
  for (const std::string& program : programs) EXPECT_EQ(answer(program), reference) << program;
  const std::uint64_t transaction = LastTransaction();
  ASSERT_NE(transaction, 0u);
  EXPECT_EQ(Values("prefectures").size(), programs.size());
  for (int round = 0; round < 2; ++round) {
    for (const std::string& program : programs) EXPECT_EQ(answer(program), reference) << program;
  }
  EXPECT_EQ(LastTransaction(), transaction) << "a warm job wrote";
}

// The bound: KORT_CACHE_MAX_MB in the environment, else CacheMaxMB of the
// adrslib.ini beside kort, else 256 MiB. A store is made with the bound of
// the job that made it, and a quarter more (room beyond the values, which
// are held to three quarters of the bound), as the size of its map
// (recorded in the store's first page, where LMDB keeps it).
TEST_F(KortCacheFile, TheBoundIsTheEnvironmentsElseAdrslibInisElse256MiB) {
  UseCopyBesideData();
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"千代田区丸の内一丁目"), "0", "1", "0",
                                              "1", "1", "1", "1", "1", "1", "8", "x"})));
  auto boundOfNewStore = [&](const char* ini, const char* environment) -> std::uint64_t {
    std::error_code ec;
    std::filesystem::remove_all(dir_.Native("cache"), ec);
    if (ini)
      EXPECT_TRUE(testutil::WriteBytes(dir_.Native("adrslib.ini"), ini));
    else
      unlink(dir_.Native("adrslib.ini").c_str());
    const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
    const ScopedEnv bound("KORT_CACHE_MAX_MB", environment);
    std::string out;
    Run({job_, result_, status_}, &out);
    const std::string first = testutil::ReadBytes(StorePath()).substr(0, 40);
    std::uint64_t mapSize = 0;
    if (first.size() == 40) std::memcpy(&mapSize, first.data() + 32, sizeof mapSize);
    return mapSize;
  };
  // The map of a store of a bound of mib MiB.
  auto mapOf = [](std::uint64_t mib) {
    const std::uint64_t bound = mib << 20;
    return bound + bound / 4;
  };
  EXPECT_EQ(boundOfNewStore(nullptr, nullptr), mapOf(256));
  EXPECT_EQ(boundOfNewStore("[AdrsLib]\r\nCalc=0\r\nCacheMaxMB=3\r\n", nullptr), mapOf(3));
  EXPECT_EQ(boundOfNewStore("[AdrsLib]\r\nCacheMaxMB=3\r\n", "5"), mapOf(5));
  EXPECT_EQ(boundOfNewStore("[AdrsLib]\r\nCacheMaxMB=3\r\n", "none"), mapOf(3));
  EXPECT_EQ(boundOfNewStore("[Other]\r\nCacheMaxMB=3\r\n", nullptr), mapOf(256));
  EXPECT_EQ(boundOfNewStore("[AdrsLib]\r\nCacheMaxMB=0\r\n", nullptr), mapOf(256));
}

// kort in a large folder without adrslib.ini: the folder's names are read
// (looking for adrslib.ini) and kept in the store, and opening the store
// reads the bound from adrslib.ini beside kort. The store reads that file
// by itself rather than through the folder's listing, which is being read
// at that moment: the jobs finish, with the answers of a small folder.
TEST_F(KortCacheFile, AJobOfAProgramInALargeFolderReadsTheBoundWithoutWaitingOnItself) {
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"千代田区丸の内一丁目"), "0", "1", "0",
                                              "1", "1", "1", "1", "1", "1", "8", "x"})));
  std::string out;
  Run({job_, result_, status_}, &out);
  const std::string reference = testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_);
  ASSERT_EQ(reference.substr(0, 6), Sjis(u8"東京都")) << testutil::Show(reference.c_str());
  const std::string folder = dir_.Native("large");
  UseCopyBesideData(folder);
  for (int i = 0; i < 600; ++i)
    ASSERT_TRUE(
        testutil::WriteBytes(folder + "/filler_" + std::to_string(i) + "_of_a_large.dat", ""));
  struct timespec longAgo[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), longAgo, 0), 0);
  // The folder's names are kept only once its status-change time, which
  // setting its times moved to now, lies 2 s in the past.
  const struct timespec settle { 2, 100000000 };
  nanosleep(&settle, nullptr);
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  for (int round = 0; round < 3; ++round) {
    Run({job_, result_, status_}, &out);
    EXPECT_EQ(testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_), reference);
  }
  EXPECT_FALSE(Values("foldernames").empty()) << "the folder's names were not kept";
}

// A store grown past the bound of later jobs (values of about 1.4 MB: the
// names of a folder of 60,000 files, kept by a job named there in another
// case) is read by them without harm, and every job leaves its status:
// under a lowered bound in the environment and in adrslib.ini.
TEST_F(KortCacheFile, AStoreGrownPastTheBoundOfLaterJobsLeavesEveryStatus) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  ASSERT_NO_FATAL_FAILURE(UseCopyBesideData(dir_.Native("prog")));
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  // The job's folder: 60,000 empty files beside the job file.
  const std::string many = dir_.Native("many");
  ASSERT_EQ(mkdir(many.c_str(), 0755), 0);
  for (int i = 0; i < 60000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/a-file-of-the-user-%06d.dat", i);
    const int fd = open((many + name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  ASSERT_TRUE(
      testutil::WriteBytes(many + "/job.txt", Job({"3000", Sjis(u8"千代田区丸の内一丁目"), "0", "1",
                                                   "0", "1", "1", "1", "1", "1", "1", "8", "x"})));
  sleep(3);  // the folder's stamp settles: its names may be kept
  const std::string otherCase = many + "/JOB.TXT";
  std::string out;
  ASSERT_EQ(Run({otherCase, result_, status_}, &out), 0);
  const std::string answer = testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_);
  EXPECT_EQ(answer, reference[0]);
  ASSERT_GT(testutil::ReadBytes(StorePath()).size(), std::size_t{5} << 20 >> 2);
  ASSERT_FALSE(Values("foldernames").empty());
  for (const char* how : {"environment", "adrslib.ini"}) {
    const ScopedEnv bound("KORT_CACHE_MAX_MB", std::string(how) == "environment" ? "1" : nullptr);
    if (std::string(how) == "adrslib.ini") {
      ASSERT_TRUE(
          testutil::WriteBytes(dir_.Native("prog/adrslib.ini"), "[AdrsLib]\r\nCacheMaxMB=1\r\n"));
    }
    for (int i = 0; i < 3; ++i) {
      unlink(status_.c_str());
      EXPECT_EQ(Run({otherCase, result_, status_}, &out), 0) << how;
      EXPECT_EQ(testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_), reference[0])
          << how << " " << i;
    }
    EXPECT_EQ(Answers(), reference) << how;
  }
  // A job that wrote put a store within the bound in the large one's place.
  EXPECT_LE(testutil::ReadBytes(StorePath()).size(), (std::size_t{1} << 20) + (1u << 18));
}

// A result or status file named as one of the store's two files, whether
// they exist yet or not, is refused before anything is written: the store
// stays as it was.
TEST_F(KortCacheFile, AResultOrStatusNamedAsTheStoreIsRefused) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  const std::string refused = ReadyForRefusals();
  std::string out;
  // Before there is a store: nothing is made under the name.
  EXPECT_EQ(Run({job_, StorePath(), status_}, &out), 0);
  EXPECT_EQ(testutil::ReadBytes(status_), refused);
  EXPECT_FALSE(testutil::Exists(StorePath()));
  EXPECT_EQ(Answers(), reference);  // the store made by the jobs
  const std::string store = testutil::ReadBytes(StorePath());
  ASSERT_FALSE(store.empty());
  for (const std::string& name :
       {StorePath(), StorePath() + "-lock", dir_.Native("cache/./kort/store.mdb")}) {
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, name, status_}, &out), 0) << name;
    EXPECT_EQ(testutil::ReadBytes(status_), refused) << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath()), store) << name;
    // As the status name: nothing written, exit 1.
    EXPECT_EQ(Run({job_, result_, name}, &out), 1) << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath()), store) << name;
  }
  EXPECT_EQ(Answers(), reference);
}

// A result or status name that reaches the store's files another way (a
// link, a chain of links, a relative link, a link to the lock file, a hard
// link; a link to a store file not there yet) is refused before anything
// is written: the store, the link and what it leads to stay as they were.
TEST_F(KortCacheFile, AResultOrStatusReachingTheStoreThroughLinksIsRefused) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  const std::string refused = ReadyForRefusals();
  std::string out;
  // Before there is a store: a link to where it will be.
  const std::string early = folder_ + "/early.txt";
  ASSERT_EQ(symlink(StorePath().c_str(), early.c_str()), 0);
  EXPECT_EQ(Run({job_, early, status_}, &out), 0);
  EXPECT_EQ(testutil::ReadBytes(status_), refused);
  EXPECT_FALSE(testutil::Exists(StorePath()));
  EXPECT_EQ(Run({job_, result_, early}, &out), 1);
  EXPECT_FALSE(testutil::Exists(StorePath()));
  EXPECT_EQ(Answers(), reference);  // the store made by the jobs
  const std::string store = testutil::ReadBytes(StorePath());
  const std::string lock = testutil::ReadBytes(StorePath() + "-lock");
  ASSERT_FALSE(store.empty());
  const std::string link = folder_ + "/link.txt";
  const std::string chain = folder_ + "/chain.txt";
  const std::string relative = folder_ + "/relative.txt";
  const std::string toLock = folder_ + "/lock.txt";
  const std::string hard = dir_.Native("cache/hard.txt");
  ASSERT_EQ(symlink(StorePath().c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink("link.txt", chain.c_str()), 0);
  ASSERT_EQ(symlink("../cache/kort/store.mdb", relative.c_str()), 0);
  ASSERT_EQ(symlink((StorePath() + "-lock").c_str(), toLock.c_str()), 0);
  ASSERT_EQ(::link(StorePath().c_str(), hard.c_str()), 0);
  for (const std::string& name : {early, link, chain, relative, toLock, hard}) {
    char before[4096] = {};
    const ssize_t length = readlink(name.c_str(), before, sizeof before);
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, name, status_}, &out), 0) << name;
    EXPECT_EQ(testutil::ReadBytes(status_), refused) << name;
    // As the status name: nothing written, exit 1.
    EXPECT_EQ(Run({job_, result_, name}, &out), 1) << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath()), store) << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath() + "-lock").size(), lock.size()) << name;
    char after[4096] = {};
    EXPECT_EQ(readlink(name.c_str(), after, sizeof after), length) << name;
    EXPECT_STREQ(after, before) << name;
  }
  EXPECT_EQ(Answers(), reference);
}

// The stamp of every file of a folder (inode, size, times): a file
// replaced or written shows as another line.
std::string FolderStamps(const std::string& folder) {
  std::string stamps;
  for (const std::string& name : testutil::FolderNames(folder)) {
    struct stat st;
    if (lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    stamps += name + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
              std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
              std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + "\n";
  }
  return stamps;
}

// A result or status named among the files of processes (/proc/self/fd/N,
// /dev/fd/N, /dev/stdout, a link that leads there) would at the job's end
// name whatever the job has open as that descriptor: the store, its lock
// file, a data file. With the store warm (open at the end), each is
// refused before anything is written: the store, its lock file and every
// data file stay as they were. (kort runs from a copy with a copy of the
// data, which only it would damage.)
TEST_F(KortCacheFile, AResultOrStatusAmongTheFilesOfProcessesIsRefused) {
  ASSERT_NO_FATAL_FAILURE(UseCopyBesideData(dir_.Native("prog")));
  const std::string data = dir_.Native(reinterpret_cast<const char*>(u8"prog/Database/住所"));
  ASSERT_EQ(unlink(dir_.Native("prog/Database").c_str()), 0);
  ASSERT_TRUE(MakeFolders(data));
  const std::string from = std::string(std::getenv("KORT_BUILD_DIR")) +
                           reinterpret_cast<const char*>(u8"/Database/住所");
  for (const std::string& name : testutil::FolderNames(from))
    ASSERT_TRUE(testutil::WriteBytes(data + "/" + name, testutil::ReadBytes(from + "/" + name)));
  // Values are kept only from data files changed more than 2 s ago.
  sleep(3);
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  Answers();
  Answers();  // read from the store made by the first
  ReadyForRefusals();
  const std::string refused =
      "0\r\n0\r\n" + Sjis(u8"検索結果ファイルにプロセスのファイルは指定できません！") + "\r\n";
  const std::string store = testutil::ReadBytes(StorePath());
  const std::string lock = testutil::ReadBytes(StorePath() + "-lock");
  const std::string stamps = FolderStamps(data);
  ASSERT_FALSE(store.empty());
  ASSERT_GT(testutil::FolderNames(data).size(), 10u);
  std::vector<std::string> names;
  for (int n = 3; n <= 12; ++n) {
    names.push_back("/proc/self/fd/" + std::to_string(n));
    names.push_back("/dev/fd/" + std::to_string(n));
  }
  const std::string toFd = folder_ + "/fd.txt";
  const std::string fds = folder_ + "/fds";
  ASSERT_EQ(symlink("/proc/self/fd/5", toFd.c_str()), 0);
  ASSERT_EQ(symlink("/dev/fd", fds.c_str()), 0);
  for (const std::string& name :
       {std::string("/dev/stdout"), std::string("/dev/stderr"), toFd, fds + "/6"})
    names.push_back(name);
  std::string out;
  for (const std::string& name : names) {
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, name, status_}, &out), 0) << name;
    EXPECT_EQ(testutil::ReadBytes(status_), refused) << name;
    // As the status name: nothing written, exit 1.
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, result_, name}, &out), 1) << name;
    EXPECT_FALSE(testutil::Exists(result_)) << name;
    EXPECT_EQ(out, "") << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath()), store) << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath() + "-lock").size(), lock.size()) << name;
    EXPECT_EQ(FolderStamps(data), stamps) << name;
  }
  char to[64] = {};
  EXPECT_GT(readlink(toFd.c_str(), to, sizeof to - 1), 0);
  EXPECT_STREQ(to, "/proc/self/fd/5");
}

// A result or status named inside the cache folder (an aside of the
// store's, a file of the user's, through "..", through a link to the
// folder; the folder's own name before it exists) is refused before
// anything is written there: the next writer of the store would take or
// remove it.
TEST_F(KortCacheFile, AResultOrStatusInsideTheCacheFolderIsRefused) {
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  Answers();
  const std::string refused = ReadyForRefusals();
  const std::string store = testutil::ReadBytes(StorePath());
  ASSERT_FALSE(store.empty());
  const std::string notes = dir_.Native("cache/kort/notes.txt");
  ASSERT_TRUE(testutil::WriteBytes(notes, "the user's"));
  const std::string link = folder_ + "/cachelink";
  ASSERT_EQ(symlink(dir_.Native("cache/kort").c_str(), link.c_str()), 0);
  const std::string aside = dir_.Native("cache/kort/.store.mdb.tmp-999999-0");
  const std::string viaParent =
      folder_ + "/../cache/kort/" + reinterpret_cast<const char*>(u8"新規.txt");
  const std::string viaLink = link + "/.store.mdb.tmp-999999-1";
  std::string out;
  for (const std::string& name : {aside, notes, viaParent, viaLink}) {
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, name, status_}, &out), 0) << name;
    EXPECT_EQ(testutil::ReadBytes(status_), refused) << name;
    EXPECT_EQ(Run({job_, result_, name}, &out), 1) << name;
    EXPECT_EQ(testutil::ReadBytes(StorePath()), store) << name;
  }
  EXPECT_EQ(testutil::ReadBytes(notes), "the user's");
  std::vector<std::string> left = testutil::FolderNames(dir_.Native("cache/kort"));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "store.mdb", "store.mdb-lock"}));
  // No cache folder yet: a file under its name would stand in its place.
  const ScopedEnv fresh("XDG_CACHE_HOME", dir_.Native("fresh").c_str());
  ASSERT_EQ(mkdir(dir_.Native("fresh").c_str(), 0700), 0);
  unlink(status_.c_str());
  EXPECT_EQ(Run({job_, dir_.Native("fresh/kort"), status_}, &out), 0);
  EXPECT_EQ(testutil::ReadBytes(status_), refused);
  EXPECT_FALSE(testutil::Exists(dir_.Native("fresh/kort")));
  EXPECT_EQ(Run({job_, result_, dir_.Native("fresh/kort")}, &out), 1);
  EXPECT_FALSE(testutil::Exists(dir_.Native("fresh/kort")));
}

// Where the cache folder is not there, nor the folder that would hold it,
// a result named as the cache folder, or inside it, is refused all the
// same (rather than failing to be made), through a link too; a status
// named so is neither written nor anything removed. Names beside the
// missing folder are not refused.
TEST_F(KortCacheFile, AResultNamedAsACacheFolderWhoseParentIsMissingIsRefused) {
  const std::string refused = ReadyForRefusals();
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("gone/deeper").c_str());
  ASSERT_EQ(symlink(dir_.Native("gone/deeper/kort").c_str(), dir_.Native("to-cache").c_str()), 0);
  std::string out;
  for (const std::string& name :
       {dir_.Native("gone/deeper/kort"), dir_.Native("gone/deeper/kort/r.txt"),
        dir_.Native("gone/deeper/kort/sub/r.txt"), dir_.Native("to-cache"),
        dir_.Native("to-cache/r.txt")}) {
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, name, status_}, &out), 0) << name;
    EXPECT_EQ(testutil::ReadBytes(status_), refused) << name;
    ASSERT_TRUE(testutil::WriteBytes(result_, "old"));
    EXPECT_EQ(Run({job_, result_, name}, &out), 1) << name;
    EXPECT_EQ(testutil::ReadBytes(result_), "old") << name;
  }
  EXPECT_FALSE(testutil::Exists(dir_.Native("gone")));
  // The cache's parent there, the cache folder not: a name in a folder of
  // it is refused too.
  ASSERT_TRUE(MakeFolders(dir_.Native("gone/deeper")));
  unlink(status_.c_str());
  EXPECT_EQ(Run({job_, dir_.Native("gone/deeper/kort/sub/r.txt"), status_}, &out), 0);
  EXPECT_EQ(testutil::ReadBytes(status_), refused);
  // Beside it: the job runs and answers.
  for (const std::string& name :
       {dir_.Native("gone/deeper/kortx/r.txt"), dir_.Native("gone/r.txt")}) {
    unlink(status_.c_str());
    EXPECT_EQ(Run({job_, name, status_}, &out), 0) << name;
    EXPECT_NE(testutil::ReadBytes(status_), refused) << name;
  }
}

// In copies of a warmed store, each use record's size damaged and each bit
// of the user pair 紫の / 紫野 in the dictionaries' image flipped: every job
// leaves its status within 10 s and answers as with no cache.
TEST_F(KortCacheFile, DamagedUseRecordsAndBitsOfTheUserPairChangeNoAnswer) {
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"京都府京都市北区紫の大徳寺町"), "0",
                                              "1", "0", "1", "1", "1", "1", "1", "1", "8", "x"})));
  auto answer = [&]() {
    unlink(result_.c_str());
    unlink(status_.c_str());
    std::string out;
    const int code = RunWithin(10, {job_, result_, status_}, &out);
    return std::to_string(code) + "|" + testutil::ReadBytes(result_) + "|" +
           testutil::ReadBytes(status_);
  };
  std::string reference;
  {
    ASSERT_TRUE(testutil::WriteBytes(dir_.Native("plain"), "x"));
    const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("plain").c_str());
    reference = answer();
  }
  ASSERT_NE(reference.find(Sjis(u8"紫野")), std::string::npos) << testutil::Show(reference.c_str());
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  ASSERT_EQ(answer(), reference);
  ASSERT_EQ(answer(), reference);
  const std::string warm = testutil::ReadBytes(StorePath());
  std::vector<std::pair<std::string, std::string>> copies;
  for (const std::size_t at : testutil::UseRecordSizeOffsets(warm)) {
    std::string damaged = warm;
    damaged[at + 1] = static_cast<char>(damaged[at + 1] | 0x80);
    copies.emplace_back("use record size at " + std::to_string(at), damaged);
  }
  ASSERT_GE(copies.size(), 3u);
  // (Every third bit of each under a sanitizer, where a job takes a second
  // or so; which third turns with the pair's place.)
  const std::size_t step = testutil::kUnderASanitizer ? 3 : 1;
  std::size_t pairs = 0;
  for (const std::string& text : {Sjis(u8"紫の"), Sjis(u8"紫野")}) {
    for (std::size_t at = warm.find(text); at != std::string::npos; at = warm.find(text, at + 1)) {
      ++pairs;
      for (std::size_t bit = at % step; bit < text.size() * 8; bit += step) {
        std::string damaged = warm;
        damaged[at + bit / 8] = static_cast<char>(damaged[at + bit / 8] ^ (1 << (bit % 8)));
        copies.emplace_back("bit " + std::to_string(bit) + " at " + std::to_string(at), damaged);
      }
    }
  }
  ASSERT_GE(pairs, 2u);
  // Each damaged store is read beside the store's own lock file (beside
  // another it would not be read at all), though a job before put a new
  // store in place.
  const std::string lock = StorePath() + "-lock";
  ASSERT_EQ(link(lock.c_str(), dir_.Native("kept-lock").c_str()), 0);
  for (const auto& [what, damaged] : copies) {
    ASSERT_TRUE(testutil::WriteBytes(StorePath(), damaged));
    ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
    unlink(lock.c_str());
    ASSERT_EQ(link(dir_.Native("kept-lock").c_str(), lock.c_str()), 0);
    EXPECT_EQ(answer(), reference) << what;
    // And again, from the store the job left.
    EXPECT_EQ(answer(), reference) << what;
  }
}

// Eight jobs at once on an empty cache folder: one store is made and none
// is replaced, so the store holds every value the jobs derived (as many as
// the same jobs one after another leave), and every job answers as
// without a cache.
TEST_F(KortCacheFile, EightJobsAtOnceOnAnEmptyCacheKeepEveryValue) {
  const std::vector<std::u8string_view> addresses = {u8"千代田区丸の内一丁目",
                                                     u8"中京区亀屋町",
                                                     u8"無い市無い町１",
                                                     u8"千代田区丸の内二丁目",
                                                     u8"京都府京都市北区紫の大徳寺町",
                                                     u8"千代田区",
                                                     u8"中京区",
                                                     u8"東京都千代田区丸の内三丁目"};
  const int jobs = static_cast<int>(addresses.size());
  auto folderOf = [&](int i) { return dir_.Native("job" + std::to_string(i)); };
  for (int i = 0; i < jobs; ++i) {
    ASSERT_EQ(mkdir(folderOf(i).c_str(), 0755), 0);
    ASSERT_TRUE(testutil::WriteBytes(folderOf(i) + "/job.txt",
                                     Job({"3000", Sjis(addresses[static_cast<std::size_t>(i)]), "0",
                                          "1", "0", "1", "1", "1", "1", "1", "1", "8", "x"})));
  }
  // Runs the jobs (at once, or one after another) with the cache home
  // given; their answers.
  auto run = [&](const std::string& cache, bool atOnce) {
    const ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
    std::vector<pid_t> children;
    for (int i = 0; i < jobs; ++i) {
      const std::string f = folderOf(i);
      unlink((f + "/result.txt").c_str());
      unlink((f + "/status.txt").c_str());
      const pid_t pid = fork();
      if (pid == 0) {
        const std::string job = f + "/job.txt", result = f + "/result.txt",
                          status = f + "/status.txt";
        execl(program_.c_str(), program_.c_str(), job.c_str(), result.c_str(), status.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      children.push_back(pid);
      if (!atOnce) waitpid(pid, nullptr, 0);
    }
    if (atOnce)
      for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    std::vector<std::string> answers;
    for (int i = 0; i < jobs; ++i)
      answers.push_back(testutil::ReadBytes(folderOf(i) + "/result.txt") + "|" +
                        testutil::ReadBytes(folderOf(i) + "/status.txt"));
    return answers;
  };
  auto entries = [&](const std::string& cache) {
    const ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
    plat::detail::ForgetDerivedStore();
    const std::size_t n = plat::detail::DerivedStoreEntries().size();
    plat::detail::ForgetDerivedStore();
    return n;
  };
  ASSERT_TRUE(testutil::WriteBytes(dir_.Native("plain"), "x"));
  const std::vector<std::string> reference = run(dir_.Native("plain"), false);
  ASSERT_EQ(run(dir_.Native("one-after-another"), false), reference);
  const std::size_t all = entries(dir_.Native("one-after-another"));
  ASSERT_GE(all, 3u);
  for (int round = 0; round < 6; ++round) {
    const std::string cache = dir_.Native("at-once" + std::to_string(round));
    EXPECT_EQ(run(cache, true), reference) << round;
    EXPECT_EQ(entries(cache), all) << "round " << round << ": a store replaced";
    EXPECT_EQ(testutil::FolderNames(cache + "/kort").size(), 2u) << round;
  }
}

// A job stopped (Ctrl-Z) while it holds the cache folder's lock (between
// the renames that put a new store in place) or inside its write holds no
// later job up past the lock's time limit: each ends within 5 s with the
// answer and status of a job without a cache. Once it is gone, jobs keep
// their values again and its aside is removed.
TEST_F(KortCacheFile, AStoppedJobHoldsNoLaterJobUp) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"中京区亀屋町"), "0", "1", "0", "1",
                                              "1", "1", "1", "1", "1", "8", "x"})));
  const std::string& answer = reference[1];
  for (const bool inWrite : {false, true}) {
    SCOPED_TRACE(inWrite ? "stopped inside its write" : "stopped putting a store in place");
    const std::string cache = dir_.Native(inWrite ? "cache-write" : "cache-place");
    const ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
    {
      const testutil::StoppedChild stopped([&] {
        plat::detail::ForgetDerivedStore();
        if (inWrite)
          plat::detail::SetDerivedStoreWritingHook([] { raise(SIGSTOP); });
        else
          plat::detail::SetDerivedStorePlacingHook([] { raise(SIGSTOP); });
        const plat::DerivedKey key{"stopped", plat::DerivedFolderAt(dir_.path()), 1, ""};
        plat::PutDerived(key, {}, "s");
      });
      ASSERT_TRUE(stopped.Stopped());
      for (int job = 0; job < 2; ++job) {
        std::string out;
        struct timespec start {}, end {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        EXPECT_EQ(RunWithin(5, {job_, result_, status_}, &out), 0) << job;
        clock_gettime(CLOCK_MONOTONIC, &end);
        EXPECT_LT(end.tv_sec - start.tv_sec, 5) << job;
        EXPECT_EQ(testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_), answer) << job;
      }
    }
    std::string out;
    EXPECT_EQ(RunWithin(5, {job_, result_, status_}, &out), 0);
    EXPECT_EQ(testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_), answer);
    EXPECT_FALSE(Values("nametables").empty());
    EXPECT_EQ(testutil::FolderNames(cache + "/kort"),
              (std::vector<std::string>{"store.mdb", "store.mdb-lock"}));
  }
}

// A job that reads the store and then writes what it derived opens the
// store once: while it waits to write (a process stopped inside its write
// holds the store file's lock), it has the lock file open twice (LMDB's
// descriptor and its own look at the reader table), as one environment
// takes it, never four.
TEST_F(KortCacheFile, AJobOpensTheStoreOnceForItsReadsAndItsWrites) {
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"中京区亀屋町"), "0", "1", "0", "1",
                                              "1", "1", "1", "1", "1", "8", "x"})));
  const std::string cache = dir_.Native("cache");
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
  const testutil::StoppedChild stopped([&] {
    plat::detail::ForgetDerivedStore();
    plat::detail::SetDerivedStoreWritingHook([] { raise(SIGSTOP); });
    const plat::DerivedKey key{"stopped", plat::DerivedFolderAt(dir_.path()), 1, ""};
    plat::PutDerived(key, {}, "s");
  });
  ASSERT_TRUE(stopped.Stopped());
  const std::string lock = cache + "/kort/store.mdb-lock";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program_.c_str(), program_.c_str(), job_.c_str(), result_.c_str(), status_.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // The most descriptors of the lock file the job had at once.
  std::size_t most = 0;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int waited = 0; waited < 10000 && waitpid(pid, nullptr, WNOHANG) == 0; waited += 2) {
    std::size_t open = 0;
    for (const std::string& name : testutil::FolderNames(fds)) {
      char to[4096];
      const ssize_t n = readlink((fds + "/" + name).c_str(), to, sizeof to);
      open += n > 0 && std::string(to, static_cast<std::size_t>(n)) == lock ? 1 : 0;
    }
    most = std::max(most, open);
    usleep(2000);
  }
  EXPECT_NE(testutil::ReapWithin(pid, 0), testutil::kStillRunning);
  EXPECT_EQ(most, 2u);
  EXPECT_EQ(testutil::ReadBytes(status_).substr(0, 1), "1");
}

// Jobs on a cache whose file system is full (an empty cache, and a cache
// with a damaged store to replace): each answers as a job without a cache
// and exits 0 (no signal), and neither a store nor an aside is left.
TEST_F(KortCacheFile, JobsOnAFullCacheFileSystemAnswerAlikeAndEndNormally) {
  std::vector<std::string> reference;
  ASSERT_NO_FATAL_FAILURE(AnswersWithoutCache(&reference));
  ASSERT_TRUE(testutil::WriteBytes(job_, Job({"3000", Sjis(u8"中京区亀屋町"), "0", "1", "0", "1",
                                              "1", "1", "1", "1", "1", "8", "x"})));
  const std::string home = dir_.Native("full");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const ScopedEnv xdg("XDG_CACHE_HOME", home.c_str());
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "a damaged store to replace" : "an empty cache");
    const int answer = testutil::RunOnAFullFileSystem(
        home,
        [&] {
          if (!damaged) return true;
          std::string out;
          return RunWithin(30, {job_, result_, status_}, &out) == 0 &&
                 truncate((home + "/kort/store.mdb").c_str(), 4096) == 0;
        },
        [&] {
          const std::vector<std::string> before = testutil::FolderNames(home + "/kort");
          for (int job = 0; job < 3; ++job) {
            std::string out;
            if (RunWithin(30, {job_, result_, status_}, &out) != 0) return 10 + job;
            if (testutil::ReadBytes(result_) + "|" + testutil::ReadBytes(status_) != reference[1])
              return 20 + job;
          }
          return testutil::FolderNames(home + "/kort") == before ? 0 : 30;
        });
    if (answer == testutil::kCannotMount) GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(answer, 0);
  }
}

// Two program folders, each with a data folder of its own, sharing one
// cache: jobs of both, and the data of one touched three times (its values
// derived again and put over the old ones): the store is never replaced.
TEST_F(KortCacheFile, TwoProgramFoldersSharingTheCacheNeverReplaceTheStore) {
  const std::string data = std::string(std::getenv("KORT_BUILD_DIR")) + "/Database";
  std::string programs[2];
  for (int f = 0; f < 2; ++f) {
    const std::string folder = dir_.Native(f == 0 ? "A" : "B");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::error_code ec;
    std::filesystem::copy(data, folder + "/Database", std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    programs[f] = folder + "/kort";
    ASSERT_TRUE(testutil::WriteBytes(programs[f], testutil::ReadBytes(program_)));
    ASSERT_EQ(chmod(programs[f].c_str(), 0755), 0);
  }
  const ScopedEnv xdg("XDG_CACHE_HOME", dir_.Native("cache").c_str());
  // A value of this process's own: gone if the store is replaced.
  const plat::DerivedKey mark{"mark", {1, 2, "/mark"}, 1, "mark"};
  auto marked = [&] {
    plat::detail::ForgetDerivedStore();
    plat::DerivedBytes value;
    const bool found = plat::GetDerived(mark, {}, value) && value.bytes == "kept";
    plat::detail::ForgetDerivedStore();
    return found;
  };
  std::vector<std::string> reference[2];
  for (int touch = 0; touch <= 3; ++touch) {
    // The data copied (or touched) just now: settled before the jobs.
    usleep(2300000);
    for (int f = 0; f < 2; ++f) {
      program_ = programs[f];
      const std::vector<std::string> answers = Answers();
      if (touch == 0) reference[f] = answers;
      EXPECT_EQ(answers, reference[f]) << touch;
    }
    if (touch == 0) {
      ASSERT_TRUE(plat::PutDerived(mark, {}, "kept"));
    }
    EXPECT_TRUE(marked()) << "the store replaced after " << touch << " touches";
    for (const auto& e : std::filesystem::directory_iterator(dir_.Native("A/Database"))) {
      for (const auto& file : std::filesystem::directory_iterator(e.path()))
        ASSERT_EQ(utimensat(AT_FDCWD, file.path().c_str(), nullptr, 0), 0);
    }
  }
  EXPECT_GE(Values("prefectures").size(), 2u);
}

}  // namespace
