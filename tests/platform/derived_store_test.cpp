#include "plat/derived_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <lmdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "plat/kept_memory.h"
#include "platform/src/clocks.h"
#include "platform/src/derived_store_detail.h"
#include "platform/src/open_again.h"
#include "support/store_damage.h"
#include "support/test_util.h"

namespace {

using testutil::ScopedEnv;
using testutil::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A data folder with one source file.
class DataFolder {
 public:
  DataFolder() {
    testutil::WriteBytes(dir_.Native("data.bin"), "data");
    plat::StampOfNative(dir_.Native("data.bin"), source_);
  }
  plat::DerivedFolder Folder() const { return plat::DerivedFolderAt(dir_.path()); }
  const plat::FileStamp& Source() const { return source_; }
  plat::DerivedSources Sources() const { return plat::DerivedSources(&source_, 1); }
  const std::string& Path() const { return dir_.path(); }

 private:
  TempDir dir_;
  plat::FileStamp source_;
};

plat::DerivedKey Key(const plat::DerivedFolder& folder, std::string_view item = "item",
                     std::uint32_t format = 1, std::string_view kind = "tables") {
  return {kind, folder, format, item};
}

// The value kept under the key for the sources, or "-" when there is none.
std::string Got(const plat::DerivedKey& key, plat::DerivedSources sources) {
  plat::DerivedBytes value;
  return plat::GetDerived(key, sources, value) ? std::string(value.bytes) : std::string("-");
}

// Runs fn in a forked child; its answer (0..255), or -1 - the signal that
// ended it.
int InChild(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1000;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

// Forks a process that, afresh when forget says so, runs read inside a
// call (its read transaction stands until the call ends) and then waits to
// be killed. Its id (-1 when it could not be started or said nothing), and
// in got read's answer.
pid_t HoldingReader(const std::function<bool()>& read, bool forget, bool* got) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (forget) plat::detail::ForgetDerivedStore();
    const plat::StampScope call;
    const char c = read() ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  const bool heard = pid > 0 && ::read(ready[0], &c, 1) == 1;
  close(ready[0]);
  close(ready[1]);
  *got = c == 'y';
  return heard ? pid : -1;
}

// A test with a cache folder of its own, as a new process finds it, and
// files that count as settled.
class DerivedStoreTest : public ::testing::Test {
 protected:
  DerivedStoreTest() { plat::detail::ForgetDerivedStore(); }
  ~DerivedStoreTest() override {
    plat::detail::ForgetDerivedStore();
    plat::detail::SetDerivedStoreBuild(0);
    plat::detail::SetCacheFileSystemType(0);
    plat::detail::SetDerivedStoreBootIdentity(0);
    plat::detail::SetDerivedStoreCheckForkFails(false);
    plat::detail::SetDerivedStoreReadersLockWait(0);
  }
  // The time of day as the store sees it, in seconds: seconds past the
  // test's own start of the clock (an hour ahead of when it began, so that
  // every file counts as settled).
  std::int64_t Clock(std::int64_t seconds) const { return clockStart_ + seconds; }
  void SetClock(std::int64_t seconds) const {
    plat::detail::SetClockForTests(Clock(seconds) * 1'000'000'000);
  }
  std::string Folder() const { return cache_.path() + "/kort"; }
  std::string StorePath() const { return Folder() + "/store.mdb"; }
  std::string LockPath() const { return StorePath() + "-lock"; }
  bool Put(const plat::DerivedKey& key, std::string_view value) {
    return plat::PutDerived(key, data_.Sources(), value);
  }
  std::string Get(const plat::DerivedKey& key) { return Got(key, data_.Sources()); }
  // A child that puts a value stopped (SIGSTOP) at a hook of the store,
  // and meanwhile another child: 0 when it reads `expected` under the
  // folder's key and its own write (of the item as its value) is given up
  // at the lock's time limit, and said so; 1 when not, -1 when the first never
  // stopped. The stopped child is killed on return.
  int OtherWhileOneIsStopped(void (*setHook)(void (*)()), const plat::DerivedFolder& folder,
                             const std::string& expected, const std::string& item) {
    const testutil::StoppedChild stopped([&] {
      plat::detail::ForgetDerivedStore();
      setHook([] { raise(SIGSTOP); });
      Put(Key(folder, "stopped"), "s");
    });
    if (!stopped.Stopped()) return -1;
    return testutil::RunInChildWithin(5000, [&] {
      plat::detail::ForgetDerivedStore();
      const bool read = Get(Key(folder)) == expected;
      const std::uint64_t waitsGivenUp = plat::detail::DerivedStoreLockWaitsGivenUp();
      const bool wrote = Put(Key(folder, item), item);
      return read && !wrote && plat::detail::DerivedStoreLockWaitsGivenUp() == waitsGivenUp + 1 ? 0
                                                                                                : 1;
    });
  }
  // A process of its own (20 s at most) reads "value" under the folder's
  // key (else 1) and puts "later" (else 2): 0 when it does both.
  int ReadsAndWritesInAChild(const plat::DerivedFolder& folder) {
    return testutil::RunInChildWithin(20000, [&] {
      plat::detail::ForgetDerivedStore();
      if (Get(Key(folder)) != "value") return 1;
      return Put(Key(folder, "later"), "later") ? 0 : 2;
    });
  }
  ino_t StoreInode() const {
    struct stat st {};
    return lstat(StorePath().c_str(), &st) == 0 ? st.st_ino : 0;
  }

  const testutil::SettledClock settled_;
  const std::int64_t clockStart_ = plat::detail::RealtimeNs() / 1'000'000'000;
  TempDir cache_;
  const ScopedEnv xdg_{"XDG_CACHE_HOME", cache_.path().c_str()};
  const ScopedEnv bound_{"KORT_CACHE_MAX_MB", nullptr};
  DataFolder data_;
};

TEST(DerivedStoreFolder, IsXdgCacheHomeElseHomeElseNone) {
  TempDir dir;
  {
    const ScopedEnv xdg("XDG_CACHE_HOME", dir.path().c_str());
    EXPECT_EQ(plat::CacheFolder(), dir.path() + "/kort");
  }
  const ScopedEnv home("HOME", dir.path().c_str());
  {
    // A relative XDG_CACHE_HOME is not used.
    const ScopedEnv xdg("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(plat::CacheFolder(), dir.path() + "/.cache/kort");
  }
  const ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(plat::CacheFolder(), dir.path() + "/.cache/kort");
  const ScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(plat::CacheFolder(), "");
  plat::detail::ForgetDerivedStore();
  const testutil::SettledClock settled;
  DataFolder data;
  EXPECT_FALSE(plat::PutDerived(Key(data.Folder()), data.Sources(), "value"));
  EXPECT_EQ(Got(Key(data.Folder()), data.Sources()), "-");
}

TEST(DerivedStoreBound, IsTheEnvironmentsWholeMebibytesElseTheDefault) {
  {
    const ScopedEnv bound("KORT_CACHE_MAX_MB", "3");
    EXPECT_EQ(plat::CacheBoundBytes(), 3 * kMiB);
  }
  // Not a number of MiB from 1 to 65536: the default (no adrslib.ini key
  // beside the tests).
  for (const char* bad : {"", "0", "-5", "12x", "0x10", "65537", "99999999999999999999"}) {
    const ScopedEnv bound("KORT_CACHE_MAX_MB", bad);
    EXPECT_EQ(plat::CacheBoundBytes(), 256 * kMiB) << bad;
  }
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "65536");
  EXPECT_EQ(plat::CacheBoundBytes(), 65536 * kMiB);
}

TEST_F(DerivedStoreTest, AReaderFindsNothingAndMakesNothingBeforeTheFirstPut) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(folder.Known());
  EXPECT_EQ(Get(Key(folder)), "-");
  EXPECT_FALSE(testutil::Exists(Folder()));
  ASSERT_TRUE(Put(Key(folder), std::string("first\0value", 11)));
  EXPECT_EQ(Get(Key(folder)), std::string("first\0value", 11));
  struct stat st {};
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(StorePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // Replaced by a later put, empty values included.
  ASSERT_TRUE(Put(Key(folder), "2nd"));
  EXPECT_EQ(Get(Key(folder)), "2nd");
  ASSERT_TRUE(Put(Key(folder), ""));
  EXPECT_EQ(Get(Key(folder)), "");
  // A kind the key scheme does not take, a folder that is none.
  for (const char* kind : {"", "Upper", "with-dash", "seventeen-letters"}) {
    EXPECT_FALSE(Put(Key(folder, "item", 1, kind), "x")) << kind;
    EXPECT_EQ(Get(Key(folder, "item", 1, kind)), "-") << kind;
  }
  EXPECT_FALSE(Put(Key(plat::DerivedFolderAt(data_.Path() + "/data.bin")), "x"));
  EXPECT_FALSE(Put(Key(plat::DerivedFolderAt(data_.Path() + "/missing")), "x"));
}

TEST_F(DerivedStoreTest, ValuesOfOtherKindsFoldersBuildsFormatsAndItemsStandSideBySide) {
  DataFolder other;
  const plat::DerivedFolder folder = data_.Folder();
  const std::vector<plat::DerivedKey> keys = {
      Key(folder),     Key(other.Folder()),    Key(folder, "other item"),
      Key(folder, ""), Key(folder, "item", 2), Key(folder, "item", 1, "other"),
  };
  for (const std::uint64_t build : {1, 2}) {
    plat::detail::SetDerivedStoreBuild(build);
    for (std::size_t i = 0; i < keys.size(); ++i)
      ASSERT_TRUE(Put(keys[i], "value " + std::to_string(i) + " of " + std::to_string(build)));
  }
  for (const std::uint64_t build : {1, 2}) {
    plat::detail::SetDerivedStoreBuild(build);
    plat::detail::ForgetDerivedStore();  // as a later process
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(Get(keys[i]), "value " + std::to_string(i) + " of " + std::to_string(build)) << i;
  }
  EXPECT_EQ(plat::detail::DerivedStoreEntries().size(), 2 * keys.size());
}

// A value answers only while its files have the stamps it was derived
// from, and only what the files' settled stamps tell is kept at all.
TEST_F(DerivedStoreTest, AValueAnswersOnlyForTheStampsOfItsSources) {
  const plat::DerivedFolder folder = data_.Folder();
  plat::FileStamp sources[2] = {data_.Source(), plat::FileStamp()};  // the second file missing
  ASSERT_TRUE(plat::PutDerived(Key(folder), sources, "v"));
  EXPECT_EQ(Got(Key(folder), sources), "v");
  plat::FileStamp changed[2] = {data_.Source(), plat::FileStamp()};
  changed[0].size += 1;
  EXPECT_EQ(Got(Key(folder), changed), "-");
  changed[0] = data_.Source();
  changed[1] = data_.Source();  // the missing file made
  EXPECT_EQ(Got(Key(folder), changed), "-");
  EXPECT_EQ(Got(Key(folder), plat::DerivedSources(sources, 1)), "-");
  // A file changed within the last 2 s: neither kept nor answered (its
  // stamp cannot tell a change within the second).
  plat::FileStamp fresh = data_.Source();
  fresh.modifiedNs = plat::NowRealtimeNs();
  EXPECT_FALSE(plat::PutDerived(Key(folder, "fresh"), plat::DerivedSources(&fresh, 1), "x"));
  EXPECT_EQ(Got(Key(folder, "fresh"), plat::DerivedSources(&fresh, 1)), "-");
}

// One folder is one identity, however it is named: through a link, by
// another path to it.
TEST_F(DerivedStoreTest, AFolderIsOneFolderUnderEverySpelling) {
  TempDir links;
  ASSERT_EQ(symlink(data_.Path().c_str(), links.Native("link").c_str()), 0);
  const std::string dotted = data_.Path() + "/./";
  ASSERT_TRUE(Put(Key(data_.Folder()), "one"));
  EXPECT_EQ(Get(Key(plat::DerivedFolderAt(links.Native("link")))), "one");
  EXPECT_EQ(Get(Key(plat::DerivedFolderAt(dotted))), "one");
  ASSERT_TRUE(Put(Key(plat::DerivedFolderAt(links.Native("link"))), "two"));
  EXPECT_EQ(Get(Key(data_.Folder())), "two");
  EXPECT_EQ(plat::detail::DerivedStoreEntries().size(), 1u);
}

// What a call puts is written when the call ends, in one transaction; a
// put outside any call at once.
TEST_F(DerivedStoreTest, TheValuesOfACallAreWrittenInOneTransactionWhenItEnds) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "first"), "1"));
  const std::uint64_t before = plat::detail::DerivedStoreLastTransaction();
  {
    const plat::StampScope call;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Put(Key(folder, std::to_string(i)), "v"));
    // Nothing yet: not even the call's own reads see them.
    EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before);
    EXPECT_EQ(Get(Key(folder, "3")), "-");
  }
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before + 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Get(Key(folder, std::to_string(i))), "v") << i;
}

// Bytes put as held are read where they stand when the call's values are
// written: the put's hold keeps them after the caller has let go of its
// own, and what is kept is those bytes. Without a hold they are copied.
TEST_F(DerivedStoreTest, HeldBytesAreKeptAsTheyStandWhenTheCallEnds) {
  const plat::DerivedFolder folder = data_.Folder();
  std::weak_ptr<std::string> gone;
  {
    const plat::StampScope call;
    auto bytes = std::make_shared<std::string>(40000, 'h');
    (*bytes)[12345] = 'x';
    gone = bytes;
    ASSERT_TRUE(
        plat::PutDerived(Key(folder, "held"), data_.Sources(), plat::DerivedBytes{*bytes, bytes}));
    std::string copied = "copied";
    ASSERT_TRUE(
        plat::PutDerived(Key(folder, "bare"), data_.Sources(), plat::DerivedBytes{copied, {}}));
    copied = "CHANGED";
    bytes.reset();
    EXPECT_FALSE(gone.expired()) << "held until written";
  }
  EXPECT_TRUE(gone.expired()) << "let go once written";
  std::string expected(40000, 'h');
  expected[12345] = 'x';
  EXPECT_EQ(Get(Key(folder, "held")), expected);
  EXPECT_EQ(Get(Key(folder, "bare")), "copied");
}

// Within a call every read sees one state of the store; a value got stays
// as it was while it is held.
TEST_F(DerivedStoreTest, ACallReadsOneStateAndAValueHeldStaysAsItWas) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), std::string(100000, 'a')));
  plat::DerivedBytes held;
  {
    const plat::StampScope call;
    ASSERT_TRUE(plat::GetDerived(Key(folder), data_.Sources(), held));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held.bytes.data()) % 8, 0u);
    // Written anew by another process meanwhile: this call still sees what
    // it saw.
    // (The child's puts are its own; the call it inherited is not.)
    ASSERT_EQ(InChild([&] {
                plat::detail::ForgetDerivedStore();
                if (!Put(Key(folder), std::string(100000, 'b'))) return 1;
                plat::WriteDerivedValues();
                return 0;
              }),
              0);
    EXPECT_TRUE(Get(Key(folder)) == std::string(100000, 'a'));
  }
  EXPECT_TRUE(Get(Key(folder)) == std::string(100000, 'b'));
  EXPECT_TRUE(held.bytes == std::string(100000, 'a'));
}

// A read notes the value's use at most once in ten minutes: reads within
// them write nothing.
TEST_F(DerivedStoreTest, AUseIsWrittenAtMostOnceInItsInterval) {
  const plat::DerivedFolder folder = data_.Folder();
  SetClock(1000000);
  ASSERT_TRUE(Put(Key(folder), "value"));
  const std::uint64_t written = plat::detail::DerivedStoreLastTransaction();
  ASSERT_NE(written, 0u);
  for (const std::int64_t t : {1000000, 1000100, 1000599}) {
    SetClock(t);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(Key(folder)), "value");
    EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), written) << t;
  }
  SetClock(1000600);
  {
    const plat::StampScope call;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(Key(folder)), "value");
  }
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), written + 1);
  ASSERT_EQ(plat::detail::DerivedStoreEntries().size(), 1u);
  EXPECT_EQ(plat::detail::DerivedStoreEntries()[0].used, Clock(1000600));
  EXPECT_EQ(Get(Key(folder)), "value");
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), written + 1);
}

// A write too large for the pages LMDB keeps in memory for its transaction
// (2^17; a value is counted twice) has it write out early the pages the
// transaction made before, to the file past the state the transaction
// began from. A value put in the call stands there when the same
// transaction reads it again to note its use: it is the writer's own, and
// the write keeps both values in the same store.
TEST_F(DerivedStoreTest, AValueOnPagesItsTransactionWroteOutEarlyIsTheWritersOwn) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (page != 4096) GTEST_SKIP() << "a value of 2^16 pages of " << page << " bytes";
  const std::size_t largeSize = (std::size_t{1} << 16) * page;
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1024");
  const plat::DerivedFolder folder = data_.Folder();
  SetClock(1000000);
  ASSERT_TRUE(Put(Key(folder, "small"), "old"));
  const ino_t inode = StoreInode();
  SetClock(1000600);  // its use due at the next read
  // On pages of its own.
  const std::string small(20000, 's');
  // The call in a process of its own (this LMDB does not free its list of
  // the pages written out early when the transaction ends).
  const auto call = [&] {
    plat::detail::ForgetDerivedStore();
    const plat::StampScope scope;
    if (Get(Key(folder, "small")) != "old") return 1;
    if (!Put(Key(folder, "small"), small)) return 2;
    const bool put =
        plat::PutDerived(Key(folder, "large"), data_.Sources(), std::string(largeSize, 'l'));
    return put ? 0 : 3;
  };
  ASSERT_EQ(testutil::RunInChildWithin(60000, call), 0);
  EXPECT_TRUE(Get(Key(folder, "small")) == small);
  plat::DerivedBytes large;
  ASSERT_TRUE(plat::GetDerived(Key(folder, "large"), data_.Sources(), large));
  EXPECT_EQ(large.bytes.size(), largeSize);
  EXPECT_EQ(StoreInode(), inode);
}

// Under the bound, what goes first: values of other builds (a group at a
// time, the least recently used group first), then of other data folders,
// then the least recently used of the folder being written.
TEST_F(DerivedStoreTest, LetsGoOfOtherBuildsThenOtherFoldersThenTheLeastRecentlyUsed) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  DataFolder other;
  const plat::DerivedFolder folder = data_.Folder();
  const std::string value(40000, 'v');
  std::int64_t now = 1000000;
  auto put = [&](const plat::DerivedKey& key, std::uint64_t build = 1) {
    SetClock(++now);
    plat::detail::SetDerivedStoreBuild(build);
    const bool ok = Put(key, value);
    plat::detail::SetDerivedStoreBuild(1);
    return ok;
  };
  // The other builds' and the other folder's values are written last; s0
  // is read again after n0..n2 were written.
  for (const char* item : {"s0", "s1", "s2", "s3"}) ASSERT_TRUE(put(Key(folder, item)));
  ASSERT_TRUE(put(Key(other.Folder(), "f")));
  ASSERT_TRUE(put(Key(folder, "b"), 2));
  ASSERT_TRUE(put(Key(folder, "c"), 3));
  const std::vector<std::string> order = {"b", "c", "f", "s1", "s2", "s3", "n0", "n1", "n2", "s0"};
  std::map<std::string, int> goneAt;
  for (int n = 0; n < 80 && goneAt.size() < order.size(); ++n) {
    ASSERT_TRUE(put(Key(folder, "n" + std::to_string(n))));
    if (n == 2) {
      now += 1000;
      SetClock(now);
      EXPECT_EQ(Get(Key(folder, "s0")), value);
    }
    ASSERT_LE(plat::detail::DerivedStoreBytesInUse(), kMiB);
    std::vector<std::string> present;
    for (const auto& e : plat::detail::DerivedStoreEntries()) present.push_back(e.item);
    for (const std::string& w : order) {
      if (w[0] == 'n' && std::stoi(w.substr(1)) > n) continue;  // not written yet
      if (!goneAt.count(w) && std::find(present.begin(), present.end(), w) == present.end())
        goneAt[w] = n;
    }
    // The newest value is always there.
    EXPECT_EQ(Get(Key(folder, "n" + std::to_string(n))), value) << n;
  }
  ASSERT_EQ(goneAt.size(), order.size()) << "the bound let go of too little";
  for (std::size_t i = 1; i < order.size(); ++i)
    EXPECT_LE(goneAt[order[i - 1]], goneAt[order[i]]) << order[i - 1] << " before " << order[i];
  // Not all at once: the bound lets go of some at a time.
  EXPECT_LT(goneAt["b"], goneAt["s0"]);
  EXPECT_LE(testutil::ReadBytes(StorePath()).size(), kMiB + kMiB / 4);
}

// Letting go takes one tier at a time, in order, and no more than the room
// wanted: another build's values, then another data folder's, then the
// least recently used of the folder being written. Each new value is sized
// so that the room wanted is more than nothing and less than any group, so
// exactly one group must go each time.
TEST_F(DerivedStoreTest, LettingGoTakesOneTierAtATimeInItsOrder) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const std::uint64_t budget = kMiB / 4 * 3;
  DataFolder otherData;
  // (Paths of one length: the values' sizes do not depend on where the
  // scratch folders lie.)
  plat::DerivedFolder folder = data_.Folder();
  folder.path = "/data/this";
  plat::DerivedFolder other = otherData.Folder();
  other.path = "/data/that";
  std::int64_t now = 7000000;
  auto put = [&](const plat::DerivedFolder& f, const std::string& item, std::size_t size,
                 std::uint64_t build = 1) {
    SetClock(++now);
    plat::detail::SetDerivedStoreBuild(build);
    const bool ok = Put(Key(f, item), std::string(size, 'v'));
    plat::detail::SetDerivedStoreBuild(1);
    return ok;
  };
  plat::detail::SetDerivedStoreBuild(1);
  for (const char* item : {"a0", "a1", "a2", "a3"}) ASSERT_TRUE(put(folder, item, 110000));
  for (const char* item : {"b0", "b1"}) ASSERT_TRUE(put(folder, item, 70000, 2));
  for (const char* item : {"f0", "f1"}) ASSERT_TRUE(put(other, item, 70000));
  // a0 and a1 read since: a2 is the least recently used, then a3.
  now += 1000;
  for (const char* item : {"a0", "a1"}) {
    SetClock(++now);
    ASSERT_EQ(Get(Key(folder, item)), std::string(110000, 'v'));
  }
  auto present = [] {
    std::vector<std::string> items;
    for (const auto& e : plat::detail::DerivedStoreEntries()) items.push_back(e.item);
    std::sort(items.begin(), items.end());
    return items;
  };
  ASSERT_EQ(present().size(), 8u);
  // A value of this folder a page larger than the budget leaves room for.
  auto over = [&](const std::string& item) {
    const std::uint64_t inUse = plat::detail::DerivedStoreBytesInUse();
    EXPECT_LE(inUse, budget);
    return put(folder, item, static_cast<std::size_t>(budget - inUse + 4096));
  };
  using Items = std::vector<std::string>;
  ASSERT_TRUE(over("n1"));
  EXPECT_EQ(present(), (Items{"a0", "a1", "a2", "a3", "f0", "f1", "n1"})) << "another build's";
  ASSERT_TRUE(over("n2"));
  EXPECT_EQ(present(), (Items{"a0", "a1", "a2", "a3", "n1", "n2"})) << "another folder's";
  ASSERT_TRUE(over("n3"));
  EXPECT_EQ(present(), (Items{"a0", "a1", "a3", "n1", "n2", "n3"})) << "the least recently used";
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
}

// Small values let go of one here and one there free no page at first:
// their pages stay in use, partly empty. Letting go goes on, in rounds,
// until their pages are freed, and a large value written into a store
// full of them leaves the tables within the budget.
TEST_F(DerivedStoreTest, LettingGoOfScatteredSmallValuesGoesOnUntilTheirPagesAreFreed) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "4");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  const std::uint64_t budget = 4 * kMiB / 4 * 3;
  std::int64_t now = 4000000;
  // Jobs of 40 values of 600 bytes (several to a page, in the order of
  // their keys' hashes, not of their uses) until the budget is nearly
  // reached.
  for (int job = 0; plat::detail::DerivedStoreBytesInUse() < budget - 20000; ++job) {
    ASSERT_LT(job, 200);
    SetClock(++now);
    const plat::StampScope call;
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(Put(Key(folder, std::to_string(job) + "/" + std::to_string(i)),
                      std::string(600, static_cast<char>('a' + i % 26))));
  }
  const ino_t store = StoreInode();
  const std::size_t before = plat::detail::DerivedStoreEntries().size();
  SetClock(++now);
  const std::string large(100000, 'L');
  ASSERT_TRUE(Put(Key(folder, "large"), large));
  EXPECT_EQ(Get(Key(folder, "large")), large);
  EXPECT_LE(plat::detail::DerivedStoreBytesInUse(), budget);
  EXPECT_LT(plat::detail::DerivedStoreEntries().size(), before);
  EXPECT_EQ(StoreInode(), store);
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
}

// A large value needs its pages in one run, and the pages a transaction
// lets go of come back only once a later one is committed. Values of a few
// KB and large ones that take the room left in the budget, written one by
// one at the bound: each large one is kept, after more rounds of letting go
// where the first leaves no run long enough.
TEST_F(DerivedStoreTest, ALargeValueIsKeptWhenThePagesLetGoOfComeBackOnlyAfterAnotherRound) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  const std::int64_t budget = kMiB / 4 * 3;
  std::mt19937 random(5);
  std::int64_t now = 5000000;
  for (int n = 0; n < 400; ++n) {
    SetClock(++now);
    const bool large = n % 7 == 6;
    const std::int64_t room =
        budget - static_cast<std::int64_t>(plat::detail::DerivedStoreBytesInUse()) - 2000;
    // (A large one stays below half the bound, the most a value may be.)
    const std::size_t size =
        large ? static_cast<std::size_t>(std::clamp<std::int64_t>(room, 20000, 500000))
              : 2000 + random() % 30000;
    const std::string value(size, static_cast<char>('a' + n % 26));
    ASSERT_TRUE(Put(Key(folder, std::to_string(n)), value)) << n << ": " << size << " bytes";
    if (large) {
      EXPECT_EQ(Get(Key(folder, std::to_string(n))), value) << n;
    }
  }
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
}

// Small values fill the bound like large ones: letting go always makes
// room, every new value is kept, and the file stays within the bound.
TEST_F(DerivedStoreTest, ABoundFullOfSmallValuesKeepsEveryNewValueWithinItsSize) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  std::mt19937 random(7);
  std::int64_t now = 2000000;
  for (int job = 0; job < 600; ++job) {
    SetClock(++now);
    std::vector<std::string> items;
    {
      // A job of a few values of a few hundred bytes to a few KB.
      const plat::StampScope call;
      const int n = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < n; ++i) {
        items.push_back(std::to_string(job) + "/" + std::to_string(i));
        ASSERT_TRUE(Put(Key(folder, items.back()),
                        std::string(200 + random() % 4000, static_cast<char>('a' + i))));
      }
    }
    for (const std::string& item : items)
      ASSERT_NE(Get(Key(folder, item)), "-") << "job " << job << " lost " << item;
  }
  EXPECT_LE(testutil::ReadBytes(StorePath()).size(), kMiB + kMiB / 4);
  EXPECT_LE(plat::detail::DerivedStoreBytesInUse(), kMiB);
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
}

// Letting go of many small values scattered over their pages copies every
// page it touches, and the pages it frees come back only after its commit:
// at the bound, in one transaction that would take more room than the
// store has left. A store full of small values still makes room for a
// large one, by letting go in smaller transactions, and is not replaced,
// whatever the size of its records: each value's head keeps the data
// folder's path, so paths of every length from 1 to 64 characters fill the
// pages each in their own way and leave their own runs of free pages (the
// folder itself is known by its device and inode, so the path is the
// test's own, not the scratch folder's).
TEST_F(DerivedStoreTest, AStoreFullOfSmallValuesOfAnySizeMakesRoomForALargeOne) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  const std::uint64_t budget = kMiB / 4 * 3;
  // One case: a cache of its own, 28 jobs of 40 small values, then the
  // large value.
  const auto fillAndPutLarge = [&](std::size_t length, std::size_t size) {
    SCOPED_TRACE("path of " + std::to_string(length) + ", value of " + std::to_string(size));
    const std::string path = "/" + std::string(length - 1, 'p');
    plat::DerivedFolder folder = data_.Folder();
    folder.path = path;
    const TempDir cache;
    const ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
    plat::detail::ForgetDerivedStore();
    std::int64_t now = 6000000;
    for (int job = 0; job < 28; ++job) {
      SetClock(++now);
      const plat::StampScope call;
      for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(Put(Key(folder, std::to_string(job) + "/" + std::to_string(i)),
                        std::string(150, static_cast<char>('a' + i % 26))));
    }
    const std::string store = cache.path() + "/kort/store.mdb";
    struct stat st {};
    ASSERT_EQ(lstat(store.c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    // The store is full: the large value does not fit beside the small
    // ones. (With the longer paths the small values alone pass
    // the budget, and the last jobs let go of some of them.)
    const std::size_t before = plat::detail::DerivedStoreEntries().size();
    ASSERT_LE(before, 28u * 40u);
    ASSERT_GT(before, 28u * 40u / 2);
    ASSERT_GT(plat::detail::DerivedStoreBytesInUse() + size, budget);
    SetClock(++now);
    const std::string large(size, 'L');
    EXPECT_TRUE(Put(Key(folder, "large"), large));
    EXPECT_EQ(Get(Key(folder, "large")), large);
    ASSERT_EQ(lstat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the store was replaced";
    const std::size_t after = plat::detail::DerivedStoreEntries().size();
    EXPECT_LT(after, before);
    EXPECT_LE(plat::detail::DerivedStoreBytesInUse(), budget);
    EXPECT_LE(static_cast<std::uint64_t>(st.st_size), kMiB + kMiB / 4);
    EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
    // The same for the next process.
    plat::detail::ForgetDerivedStore();
    EXPECT_EQ(Get(Key(folder, "large")), large);
  };
  // Every length, with the two large values in turn (each over the
  // lengths' whole range); every third length under a sanitizer, where a
  // case takes a second and more.
  const std::size_t step = testutil::kUnderASanitizer ? 3 : 1;
  for (std::size_t length = 1; length <= 64; length += step)
    fillAndPutLarge(length, length % 2 == 1 ? 100000 : 300000);
}

TEST_F(DerivedStoreTest, AValueLargerThanHalfTheBoundIsNotKept) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "small"), "x"));
  EXPECT_FALSE(Put(Key(folder), std::string(kMiB / 2 + 1, 'x')));
  EXPECT_EQ(Get(Key(folder)), "-");
  EXPECT_EQ(Get(Key(folder, "small")), "x");
}

// A store grown past the bound of a later process (by one with a larger
// bound, or a bound lowered since) is read by it without harm, and its
// first write puts a new store within the bound in its place.
TEST_F(DerivedStoreTest, AStoreGrownPastTheBoundIsReadAndReplacedByTheNextWriter) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              setenv("KORT_CACHE_MAX_MB", "8", 1);
              bool ok = true;
              for (int i = 0; i < 12; ++i)
                ok = Put(Key(folder, "large" + std::to_string(i)),
                         std::string(400000, static_cast<char>('a' + i))) &&
                     ok;
              return ok ? 0 : 1;
            }),
            0);
  ASSERT_GT(testutil::ReadBytes(StorePath()).size(), 4 * kMiB);
  for (const char* mib : {"1", "4"}) {
    const ScopedEnv bound("KORT_CACHE_MAX_MB", mib);
    // Read by a new process, in a child first: nothing faults.
    EXPECT_EQ(InChild([&] {
                plat::detail::ForgetDerivedStore();
                return Get(Key(folder, "large11")) == std::string(400000, 'l') ? 0 : 1;
              }),
              0)
        << mib;
  }
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "large3")), std::string(400000, 'd'));
  const ino_t before = StoreInode();
  ASSERT_TRUE(Put(Key(folder, "later"), "y"));
  EXPECT_EQ(Get(Key(folder, "later")), "y");
  EXPECT_NE(StoreInode(), before);
  EXPECT_LE(testutil::ReadBytes(StorePath()).size(), kMiB + kMiB / 4);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "later")), "y");
}

// A store file that is no store (another kind of file, cut short, of
// nothing but zeros) is never read; a writer replaces it with a new store.
TEST_F(DerivedStoreTest, AStoreFileThatIsNoStoreIsNotReadAndAWriterReplacesIt) {
  const plat::DerivedFolder folder = data_.Folder();
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(Put(Key(folder, std::to_string(i)), std::string(5000, 'x')));
  plat::detail::ForgetDerivedStore();
  const std::string whole = testutil::ReadBytes(StorePath());
  ASSERT_GT(whole.size(), 100000u);
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"another kind of file", std::string(whole.size(), 'x')},
      {"cut to a third", whole.substr(0, whole.size() / 3)},
      {"cut to its first page", whole.substr(0, 4096)},
      {"zeros", std::string(whole.size(), '\0')},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : damaged) {
    ASSERT_TRUE(testutil::WriteBytes(StorePath(), bytes));
    ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
    EXPECT_EQ(InChild([&] {
                plat::detail::ForgetDerivedStore();
                return Get(Key(folder, "7")) == "-" ? 0 : 1;
              }),
              0)
        << what;
    ASSERT_TRUE(Put(Key(folder, "new"), "new")) << what;
    EXPECT_EQ(Get(Key(folder, "new")), "new") << what;
    plat::detail::ForgetDerivedStore();
    EXPECT_EQ(Get(Key(folder, "new")), "new") << what;
    plat::detail::ForgetDerivedStore();
  }
}

// Whatever the store file holds, a process neither crashes nor hangs nor
// answers from damaged bytes: every use record's size damaged, every use
// record's time changed (its checksum no longer fits), every bit of a
// value's record flipped where the reads meet it. A reader finds nothing;
// the next writer puts a new store in its place.
TEST_F(DerivedStoreTest, DamagedRecordsAreNeverUsedAndTheStoreIsReplaced) {
  const plat::DerivedFolder folder = data_.Folder();
  const std::string pair = "\x8e\x87\x82\xcc\x81\x43\x8e\x87\x96\xec";  // a dictionary pair
  ASSERT_TRUE(Put(Key(folder, "pair"), pair));
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(Put(Key(folder, std::to_string(i)), std::string(3000 + 100 * i, 'z')));
  plat::detail::ForgetDerivedStore();
  const std::string whole = testutil::ReadBytes(StorePath());
  const std::vector<std::size_t> sizes = testutil::UseRecordSizeOffsets(whole);
  // The live records and the copies in pages of earlier states.
  ASSERT_GE(sizes.size(), 31u);
  // The store's own lock file, kept under a second name: each damaged
  // store is read beside it (a store beside another lock file is not read
  // at all), though the writer of the check before put a new one in place.
  const std::string lock = Folder() + "/kept-lock";
  ASSERT_EQ(link(LockPath().c_str(), lock.c_str()), 0);
  // met: the damage lies where the reads of the pair meet it: they find
  // nothing, and the store is found damaged.
  auto check = [&](const std::string& damaged, const std::string& what, bool met) {
    ASSERT_TRUE(testutil::WriteBytes(StorePath(), damaged));
    ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
    unlink(LockPath().c_str());
    ASSERT_EQ(link(lock.c_str(), LockPath().c_str()), 0);
    // In a child: a crash or a hang shows as its end (alarm: 10 s, more
    // under a sanitizer).
    const int answer = InChild([&] {
      alarm(testutil::SlowAlarm(10));
      plat::detail::ForgetDerivedStore();
      for (int i = 0; i < 30; ++i) {
        const std::string got = Get(Key(folder, std::to_string(i)));
        if (got != "-" && got != std::string(3000 + 100 * i, 'z')) return 2;
      }
      const std::string got = Get(Key(folder, "pair"));
      if (got != "-" && got != pair) return 3;
      if (met && (got != "-" || !plat::detail::DerivedStoreFoundDamaged())) return 6;
      // A writer puts a sound store in place and keeps its value.
      if (!Put(Key(folder, "after"), "after") || Get(Key(folder, "after")) != "after") return 4;
      plat::detail::ForgetDerivedStore();
      if (Get(Key(folder, "after")) != "after") return 5;
      return 0;
    });
    EXPECT_EQ(answer, 0) << what;
  };
  for (const std::size_t p : sizes) {
    std::string damaged = whole;
    damaged[p + 1] = static_cast<char>(damaged[p + 1] | 0x80);  // 16 becomes 32784
    check(damaged, "use record size at " + std::to_string(p), false);
  }
  {
    // The time of every use record one second on: size and form as they
    // were, the checksum wrong.
    std::string damaged = whole;
    for (const std::size_t p : sizes)
      damaged[p + 8 + 48] = static_cast<char>(damaged[p + 8 + 48] ^ 1);
    check(damaged, "the use records' times", true);
  }
  // Every copy of the pair in the file: the record a read meets among them.
  std::vector<std::size_t> copies;
  for (std::size_t at = whole.find(pair); at != std::string::npos; at = whole.find(pair, at + 1))
    copies.push_back(at);
  ASSERT_FALSE(copies.empty());
  for (std::size_t bit = 0; bit < pair.size() * 8; ++bit) {
    std::string damaged = whole;
    for (const std::size_t at : copies)
      damaged[at + bit / 8] = static_cast<char>(damaged[at + bit / 8] ^ (1 << (bit % 8)));
    check(damaged, "bit " + std::to_string(bit) + " of the pair", true);
  }
}

// A value found damaged marks the store: the process reads nothing more
// from it, and a process that still holds a value of the old store reads
// it whole after the store was replaced.
TEST_F(DerivedStoreTest, AReaderOfTheReplacedStoreFinishesOnIt) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "kept"), std::string(50000, 'k')));
  ASSERT_TRUE(Put(Key(folder, "broken"), std::string(50000, 'b')));
  plat::detail::ForgetDerivedStore();
  plat::UseDerivedValuesInPlace();
  plat::DerivedBytes held;
  ASSERT_TRUE(plat::GetDerived(Key(folder, "kept"), data_.Sources(), held));
  // Another process finds the store damaged and replaces it.
  std::string whole = testutil::ReadBytes(StorePath());
  const std::size_t at = whole.find(std::string(50000, 'b'));
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              // (Damaged in the child's view only after it opened: written
              // through the file, as a failing disk would.)
              FILE* f = fopen(StorePath().c_str(), "r+b");
              if (!f || fseek(f, static_cast<long>(at + 100), SEEK_SET) != 0 || fputc('X', f) < 0)
                return 9;
              fclose(f);
              if (Get(Key(folder, "broken")) != "-") return 1;
              if (!plat::detail::DerivedStoreFoundDamaged()) return 2;
              if (Get(Key(folder, "kept")) != "-") return 3;  // nothing more is read
              return Put(Key(folder, "new"), "n") ? 0 : 4;
            }),
            0);
  EXPECT_EQ(held.bytes, std::string(50000, 'k'));
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "new")), "n");
  EXPECT_EQ(Get(Key(folder, "kept")), "-");
}

// Readers that died inside a read transaction hold slots of the store's
// reader table: they are cleared when a process opens the store, and when
// a process that has it open runs out of slots.
TEST_F(DerivedStoreTest, ReadersThatDiedInsideATransactionDoNotShutTheStore) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  // This process holds the store open throughout.
  ASSERT_EQ(Get(Key(folder)), "value");
  constexpr int kDead = 130;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kDead; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      plat::detail::ForgetDerivedStore();
      const plat::StampScope call;  // the read transaction stands until the scope ends
      plat::DerivedBytes value;
      const char got = plat::GetDerived(Key(folder), data_.Sources(), value) ? 'y' : 'n';
      if (write(ready[1], &got, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    children.push_back(pid);
  }
  for (int i = 0; i < kDead; ++i) {
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
  }
  for (const pid_t pid : children) kill(pid, SIGKILL);
  for (const pid_t pid : children) waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // This process, its store still open, and new processes read on.
  EXPECT_EQ(Get(Key(folder)), "value");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(InChild([&] {
                plat::detail::ForgetDerivedStore();
                return Get(Key(folder)) == "value" ? 0 : 1;
              }),
              0);
  }
  EXPECT_TRUE(Put(Key(folder, "later"), "later"));
  EXPECT_EQ(Get(Key(folder, "later")), "later");
}

// A process killed while it reads leaves its slot: the next process
// checks the store in a child before it reads, finds a sound store sound
// and keeps it (once: the slot is cleared); a normal end leaves none.
TEST_F(DerivedStoreTest, AStoreLeftByAKilledReaderIsCheckedOnceAndKept) {
  const plat::DerivedFolder folder = data_.Folder();
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(Put(Key(folder, std::to_string(i)), std::string(64 + i * 300, 'a' + i % 26)));
  // Pages freed and reused: letting go, and values put over.
  for (int i = 0; i < 40; i += 3) ASSERT_TRUE(Put(Key(folder, std::to_string(i)), "again"));
  plat::detail::ForgetDerivedStore();
  const ino_t inode = StoreInode();
  bool got = false;
  const pid_t reader = HoldingReader([&] { return Get(Key(folder, "1")) != "-"; }, false, &got);
  ASSERT_GT(reader, 0);
  EXPECT_TRUE(got);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  const std::uint64_t before = plat::SystemCallCount();
  EXPECT_EQ(Get(Key(folder, "1")), std::string(364, 'b'));
  const std::uint64_t checked = plat::SystemCallCount() - before;
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
  EXPECT_EQ(StoreInode(), inode);
  // The next process finds no slot left (it does not fork a check).
  plat::detail::ForgetDerivedStore();
  const std::uint64_t again = plat::SystemCallCount();
  EXPECT_EQ(Get(Key(folder, "2")), std::string(664, 'c'));
  EXPECT_LT(plat::SystemCallCount() - again, checked);
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              return Get(Key(folder, "3")) == "again" ? 0 : 1;
            }),
            0);
  EXPECT_EQ(StoreInode(), inode);
}

// Every bit of every branch, leaf and overflow-head page head of a small
// warmed store flipped in place, each flip met by processes one after the
// other as jobs meet the store (each reads every value, puts again those
// it does not find and writes once when done): no flip ends more than one
// of them without finishing, none reads a wrong value, after a death
// processes that only read are not ended by it, and within a few jobs the
// store serves its values again.
TEST_F(DerivedStoreTest, AFaultInsideTheStoreEndsOneProcessAtMost) {
  const plat::DerivedFolder folder = data_.Folder();
  std::vector<std::string> values;
  for (int i = 0; i < 40; ++i) values.push_back(std::string(40 + i * 7, 'a' + i % 26));
  values.push_back(std::string(9000, 'x'));  // on pages of its own
  const int count = static_cast<int>(values.size());
  // A job: the values found, or 200 for a wrong one; one that only reads
  // (values copied, nothing put) with writes false.
  auto job = [&](bool writes) -> int {
    plat::detail::ForgetDerivedStore();
    if (writes) plat::UseDerivedValuesInPlace();
    int found = 0;
    for (int i = 0; i < count; ++i) {
      const std::string got = Get(Key(folder, std::to_string(i)));
      if (got == "-") {
        if (writes) Put(Key(folder, std::to_string(i)), values[static_cast<std::size_t>(i)]);
      } else if (got != values[static_cast<std::size_t>(i)]) {
        return 200;
      } else {
        ++found;
      }
    }
    if (writes) plat::WriteDerivedValues();
    return found;
  };
  // A job in a child of its own, quiet (LMDB's assertions), no core.
  auto run = [&](bool writes = true) {
    return InChild([&] {
      const struct rlimit none {};
      setrlimit(RLIMIT_CORE, &none);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      alarm(testutil::SlowAlarm(20));
      return job(writes);
    });
  };
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(run(), count);
  plat::detail::ForgetDerivedStore();
  // The warm store, kept under other names to be put back for every flip.
  const std::string warm = testutil::ReadBytes(StorePath());
  const std::vector<testutil::StorePage> pages = testutil::StorePageHeads(warm);
  std::string kinds;
  for (const auto& p : pages) kinds += p.kind;
  ASSERT_GE(std::count(kinds.begin(), kinds.end(), 'b'), 1) << kinds;
  ASSERT_GE(std::count(kinds.begin(), kinds.end(), 'l'), 3) << kinds;
  ASSERT_GE(std::count(kinds.begin(), kinds.end(), 'o'), 1) << kinds;
  const std::string keptStore = cache_.path() + "/kept-store";
  const std::string keptLock = cache_.path() + "/kept-lock";
  ASSERT_EQ(link(StorePath().c_str(), keptStore.c_str()), 0);
  ASSERT_EQ(link(LockPath().c_str(), keptLock.c_str()), 0);
  auto flip = [&](std::size_t at, int bit) {
    unlink(StorePath().c_str());
    unlink(LockPath().c_str());
    if (link(keptStore.c_str(), StorePath().c_str()) != 0 ||
        link(keptLock.c_str(), LockPath().c_str()) != 0)
      return false;
    const int fd = open(StorePath().c_str(), O_WRONLY);
    std::string bytes = warm;
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    const bool written =
        fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
        pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    // A reader table no process holds (as after a machine's restart).
    return written && truncate(LockPath().c_str(), 0) == 0;
  };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int kEvery = 7;  // bits sampled: processes are slow to start here
#else
  constexpr int kEvery = 1;
#endif
  int deaths = 0;
  int flips = 0;
  for (const auto& page : pages) {
    for (int bit = 0; bit < 128; ++bit) {
      // (Sampled, the bits of the page's kind and of its records' count
      // always flipped: those are the ones LMDB faults on.)
      const bool kindOrCount = bit >= 80 && bit < 112;
      if (!kindOrCount && bit % kEvery != static_cast<int>(page.offset % 5 % kEvery)) continue;
      const std::size_t at = page.offset + static_cast<std::size_t>(bit / 8);
      ASSERT_TRUE(flip(at, bit % 8));
      ++flips;
      const std::string what = std::string(1, page.kind) + " page at " +
                               std::to_string(page.offset) + " bit " + std::to_string(bit);
      // Jobs one after the other until one finds every value again: at
      // most one of them ends without finishing (a job that meets the
      // damage unknowing may write on it, and the next one die of it); none
      // reads a wrong value; after a death, processes that only read are
      // not ended by it (the store checked first: one found unsound is read
      // by none, one found sound is read as it is), and a later job puts a
      // new store in place where one is needed.
      int died = 0;
      std::string seen;
      int got = run();
      for (int r = 0; r < 6 && got != count; ++r) {
        seen += std::to_string(got) + " ";
        EXPECT_NE(got, 200) << what << " (" << seen << ")";
        if (got < 0) {
          ++died;
          for (int reader = 0; reader < 2; ++reader) {
            const int read = run(false);
            EXPECT_GE(read, 0) << what << " (" << seen << ")";
            EXPECT_NE(read, 200) << what;
          }
        }
        got = run();
      }
      deaths += died;
      EXPECT_LE(died, 1) << what << " (" << seen << ")";
      // The cache works again (a flip that LMDB reports as an error when
      // the tables are opened leaves no store that nobody replaces). A
      // page whose head miscounts its records and that no check meets may
      // hide a few of them for good: those are derived again by each job.
      EXPECT_GE(got, 0) << what << " (" << seen << ")";
      EXPECT_GT(got, count / 2) << what << " (" << seen << ")";
    }
  }
  EXPECT_GE(flips, 128 * 5 / kEvery);
  // Some flips do end the process that meets them first.
  EXPECT_GT(deaths, 0);
}

// A process that has the store open notices within a second that another
// died inside it, and checks it before it reads on: a page that misnames
// itself (which no read of LMDB's meets) makes it answer as with no store.
TEST_F(DerivedStoreTest, AProcessWithTheStoreOpenChecksItAfterAnotherDiedInside) {
  const plat::DerivedFolder folder = data_.Folder();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Put(Key(folder, std::to_string(i)), "value"));
  plat::detail::ForgetDerivedStore();
  ASSERT_EQ(Get(Key(folder, "1")), "value");  // open from here on
  bool got = false;
  const pid_t reader = HoldingReader([&] { return Get(Key(folder, "2")) == "value"; }, false, &got);
  ASSERT_GT(reader, 0);
  EXPECT_TRUE(got);
  const std::vector<testutil::StorePage> pages =
      testutil::StorePageHeads(testutil::ReadBytes(StorePath()));
  const auto leaf = std::find_if(pages.begin(), pages.end(),
                                 [](const testutil::StorePage& p) { return p.kind == 'l'; });
  ASSERT_NE(leaf, pages.end());
  const int fd = open(StorePath().c_str(), O_WRONLY);
  const char high = 0x40;  // the page number's last byte
  ASSERT_EQ(pwrite(fd, &high, 1, static_cast<off_t>(leaf->offset + 7)), 1);
  close(fd);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  // Past the second within which the process looks at its store again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Get(Key(folder, "1")), "-");
  EXPECT_TRUE(plat::detail::DerivedStoreFoundDamaged());
  // The next process that writes puts a new store in place.
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              return Put(Key(folder, "0"), "again") && Get(Key(folder, "0")) == "again" ? 0 : 1;
            }),
            0);
}

// A thread that runs work and is held where the store calls the hook that
// setHook sets (inside the store, or between the steps of putting a store
// in place) until Release; the hook is cleared when the object goes.
class ThreadHeldInHook {
 public:
  ThreadHeldInHook(void (*setHook)(void (*)()), std::function<void()> work) : setHook_(setHook) {
    stage.store(0);
    setHook_([] {
      stage.store(1);
      while (stage.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    thread_ = std::thread(std::move(work));
    while (stage.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ThreadHeldInHook() { Release(); }
  void Release() {
    stage.store(2);
    if (thread_.joinable()) thread_.join();
    setHook_(nullptr);
  }

 private:
  static inline std::atomic<int> stage{0};
  void (*setHook_)(void (*)());
  std::thread thread_;
};

// A child forked while another thread of the process is inside the store
// (holding the process's locks of it) reads and writes the store and ends.
TEST_F(DerivedStoreTest, AChildForkedWhileAnotherThreadHoldsTheStoreUsesItAndEnds) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  ThreadHeldInHook writer(plat::detail::SetDerivedStoreInsideHook,
                          [&] { Put(Key(folder, "writer"), "writer"); });
  const pid_t pid = fork();
  if (pid == 0) {
    plat::detail::SetDerivedStoreInsideHook(nullptr);
    _exit(Get(Key(folder)) == "value" && Put(Key(folder, "child"), "child") ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  // A bounded wait: a child that hangs is ended, and the test fails.
  EXPECT_EQ(testutil::ReapWithin(pid, 10000), 0) << "the child hangs or fails";
  writer.Release();
  EXPECT_EQ(Get(Key(folder, "child")), "child");
  EXPECT_EQ(Get(Key(folder, "writer")), "writer");
}

// A process stopped (Ctrl-Z) while it holds the cache folder's lock,
// between the two renames that put a new store in place, holds no other
// up past the lock's time limit: a writer leaves its values unwritten, a
// reader answers from the data. Once it is gone, the next writer makes the
// store and removes its aside.
TEST_F(DerivedStoreTest, AProcessStoppedWhilePuttingAStoreInPlaceHoldsNoOtherUp) {
  const plat::DerivedFolder folder = data_.Folder();
  EXPECT_EQ(OtherWhileOneIsStopped(plat::detail::SetDerivedStorePlacingHook, folder, "-", "item"),
            0);
  ASSERT_TRUE(Put(Key(folder), "v"));
  EXPECT_EQ(Get(Key(folder)), "v");
  EXPECT_EQ(Get(Key(folder, "stopped")), "-");
  EXPECT_EQ(testutil::FolderNames(Folder()),
            (std::vector<std::string>{"store.mdb", "store.mdb-lock"}));
}

// A process stopped inside its write transaction (holding the store file's
// lock and LMDB's writer lock) holds no other up past the lock's time
// limit: readers read on, a writer leaves its values unwritten. Once it is
// gone, writers write again (its transaction was never committed).
TEST_F(DerivedStoreTest, AProcessStoppedInsideItsWriteHoldsNoOtherUp) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "v"));
  EXPECT_EQ(OtherWhileOneIsStopped(plat::detail::SetDerivedStoreWritingHook, folder, "v", "w"), 0);
  ASSERT_TRUE(Put(Key(folder, "later"), "later"));
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "later")), "later");
  EXPECT_EQ(Get(Key(folder)), "v");
  EXPECT_EQ(Get(Key(folder, "w")), "-");
  EXPECT_EQ(Get(Key(folder, "stopped")), "-");
}

// Children forked while eight threads make and use the store (its files
// removed again and again, so that a thread often holds the cache folder's
// lock while it puts a new store in place): a child that takes the store
// never waits on a lock its parent's thread held. Each ends within 5 s.
TEST_F(DerivedStoreTest, ChildrenForkedWhileThreadsPutAStoreInPlaceNeverWaitOnTheirParent) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own allocators are not ready for a fork while other
  // threads allocate: a child may wait on their lock for good whatever the
  // store does.
  GTEST_SKIP() << "the sanitizers' allocators are not fork-safe while threads allocate";
#endif
  const int children = 1000;
  const plat::DerivedFolder folder = data_.Folder();
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; !done.load(); ++n) {
        const std::string item = std::to_string(t) + "/" + std::to_string(n % 20);
        Put(Key(folder, item), item);
        Get(Key(folder, item));
      }
    });
  }
  std::vector<pid_t> live;
  int hung = 0;
  // Reaps the children that ended; those running for 5 s are killed.
  auto reap = [&](std::size_t most) {
    while (live.size() > most) {
      hung += testutil::ReapWithin(live.front(), 5000) == testutil::kStillRunning ? 1 : 0;
      live.erase(live.begin());
    }
  };
  for (int c = 0; c < children; ++c) {
    if (c % 4 == 0) {
      unlink(StorePath().c_str());
      unlink(LockPath().c_str());
    }
    const pid_t pid = fork();
    if (pid == 0) _exit(Put(Key(folder, "child"), "c") ? 0 : 1);
    if (pid > 0) live.push_back(pid);
    reap(8);
  }
  reap(0);
  done.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(hung, 0) << "of " << children << " children";
}

// Children forked while eight threads of a new process first use the
// store (its holder, the build, the boot and the user made by the first
// that asks): none waits for a value another thread of its parent was
// making (a guard of a function-local static, taken for good in a child).
// Each round is a new process of this program, children forked back to
// back as its threads start together; every child ends within 5 s.
TEST(DerivedStoreFirstUse, ChildrenForkedWhileThreadsFirstUseTheStoreNeverWait) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators are not fork-safe while threads allocate";
#endif
  constexpr int kChildren = 25;
  if (const char* data = std::getenv("KORT_FIRST_USE_DATA")) {
    // A round, in its new process.
    plat::FileStamp stamp;
    if (!plat::StampOfNative(data, stamp)) _exit(1);
    const plat::DerivedFolder folder = plat::DerivedFolderOf(stamp, data);
    // The threads start using the store at once, as the children are forked.
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) {
        }
        for (int n = 0; !done.load(); ++n) {
          const std::string item = std::to_string(t) + "/" + std::to_string(n % 4);
          plat::PutDerived(Key(folder, item), {}, item);
          Got(Key(folder, item), {});
        }
      });
    }
    go.store(true);
    std::vector<std::pair<pid_t, std::chrono::steady_clock::time_point>> children;
    for (int c = 0; c < kChildren; ++c) {
      const pid_t pid = fork();
      if (pid == 0) {
        Got(Key(folder, "0/0"), {});
        _exit(0);
      }
      if (pid > 0) children.emplace_back(pid, std::chrono::steady_clock::now());
    }
    int hung = 0;
    for (const auto& [pid, forked] : children) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - forked);
      const int left = std::max(0, 5000 - static_cast<int>(waited.count()));
      hung += testutil::ReapWithin(pid, left) == testutil::kStillRunning ? 1 : 0;
    }
    done.store(true);
    for (std::thread& t : threads) t.join();
    _exit(hung == 0 ? testutil::kCheckedAlone : std::min(hung, 98));
  }
  const TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path().c_str());
  const DataFolder data;
  for (int round = 0; round < 20; ++round) {
    const int ended = testutil::RunTestAlone(
        "DerivedStoreFirstUse.ChildrenForkedWhileThreadsFirstUseTheStoreNeverWait",
        "KORT_FIRST_USE_DATA=" + data.Path(), 60000);
    ASSERT_EQ(ended, testutil::kCheckedAlone) << "round " << round << " (children that hung)";
  }
}

// A child forked while a thread of its parent puts a new store in place
// (holding the cache folder's lock) waits for that lock only until the
// thread is done with it: the child's copy of the parent's descriptor does
// not keep it held. The child then uses the store the thread put there.
TEST_F(DerivedStoreTest, AChildForkedWhileAThreadPutsTheStoreInPlaceGetsTheFolderLockAfterIt) {
  const plat::DerivedFolder folder = data_.Folder();
  ThreadHeldInHook maker(plat::detail::SetDerivedStorePlacingHook,
                         [&] { Put(Key(folder, "maker"), "m"); });
  const pid_t pid = fork();
  if (pid == 0) {
    plat::detail::SetDerivedStorePlacingHook(nullptr);
    _exit(Put(Key(folder, "child"), "c") ? 0 : 1);
  }
  // (The child meanwhile finds no store file and waits for the lock.)
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  maker.Release();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(testutil::ReapWithin(pid, 5000), 0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "maker")), "m");
  EXPECT_EQ(Get(Key(folder, "child")), "c");
}

// A cache on a full file system: no store is made (nothing is mapped
// before the store's files have their blocks), no aside is left, and the
// process answers from the data and goes on; with room again the next
// writer makes the store.
TEST_F(DerivedStoreTest, NoStoreIsMadeWithoutRoomAndNothingFaults) {
  const plat::DerivedFolder folder = data_.Folder();
  const std::string home = cache_.path() + "/full";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const std::string kort = home + "/kort";
  const ScopedEnv xdg("XDG_CACHE_HOME", home.c_str());
  auto names = [&] { return testutil::FolderNames(kort); };
  const std::vector<std::string> both = {"store.mdb", "store.mdb-lock"};
  // On an empty cache.
  int answer = testutil::RunOnAFullFileSystem(
      home, [] { return true; },
      [&] {
        plat::detail::ForgetDerivedStore();
        if (Put(Key(folder), "v") || Get(Key(folder)) != "-") return 10;
        if (!names().empty()) return 11;
        unlink((home + "/filler").c_str());
        if (!Put(Key(folder), "v") || Get(Key(folder)) != "v") return 12;
        return names() == both ? 0 : 13;
      });
  if (answer == testutil::kCannotMount) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(answer, 0) << "on an empty cache";
  // A damaged store to replace: it stays as it was.
  std::string damaged;
  answer = testutil::RunOnAFullFileSystem(
      home,
      [&] {
        plat::detail::ForgetDerivedStore();
        const bool made = Put(Key(folder), "v");
        plat::detail::ForgetDerivedStore();
        return made && truncate((kort + "/store.mdb").c_str(), 4096) == 0;
      },
      [&] {
        const std::string before = testutil::ReadBytes(kort + "/store.mdb");
        if (Put(Key(folder, "new"), "n") || Get(Key(folder)) != "-") return 20;
        return names() == both && testutil::ReadBytes(kort + "/store.mdb") == before ? 0 : 21;
      });
  EXPECT_EQ(answer, 0) << "with a damaged store to replace";
  // A store whose lock file is missing: none is made beside it.
  answer = testutil::RunOnAFullFileSystem(
      home,
      [&] {
        plat::detail::ForgetDerivedStore();
        const bool made = Put(Key(folder), "v");
        plat::detail::ForgetDerivedStore();
        return made && unlink((kort + "/store.mdb-lock").c_str()) == 0;
      },
      [&] {
        if (Get(Key(folder)) != "-" || Put(Key(folder, "new"), "n")) return 30;
        return names() == std::vector<std::string>{"store.mdb"} ? 0 : 31;
      });
  EXPECT_EQ(answer, 0) << "beside a missing lock file";
}

// A folder or store file that anyone but the user could have placed or
// changed is neither read nor written, and is left as it is.
TEST_F(DerivedStoreTest, AFolderOrStoreFileNotOnlyTheUsersOwnIsNeitherReadNorTouched) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "theirs"));
  plat::detail::ForgetDerivedStore();
  const std::string bytes = testutil::ReadBytes(StorePath());
  auto untouched = [&](const char* what) {
    plat::detail::ForgetDerivedStore();
    EXPECT_EQ(Get(Key(folder)), "-") << what;
    EXPECT_FALSE(Put(Key(folder), "mine")) << what;
    EXPECT_FALSE(Put(Key(folder, "new"), "mine")) << what;
    EXPECT_EQ(testutil::ReadBytes(StorePath()), bytes) << what;
    plat::detail::ForgetDerivedStore();
  };
  ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
  untouched("a folder anyone can write to");
  ASSERT_EQ(chmod(Folder().c_str(), 0720), 0);
  untouched("a folder the group can write to");
  ASSERT_EQ(chmod(Folder().c_str(), 0700), 0);
  ASSERT_EQ(chmod(StorePath().c_str(), 0620), 0);
  untouched("a store file the group can write to");
  ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
  ASSERT_EQ(chmod(LockPath().c_str(), 0666), 0);
  untouched("a lock file anyone can write to");
  ASSERT_EQ(chmod(LockPath().c_str(), 0600), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(StorePath().c_str(), 12345, 12345), 0);
    untouched("a store file of another user");
    ASSERT_EQ(chown(StorePath().c_str(), 0, 0), 0);
    ASSERT_EQ(chown(LockPath().c_str(), 12345, 12345), 0);
    untouched("a lock file of another user");
    ASSERT_EQ(chown(LockPath().c_str(), 0, 0), 0);
    ASSERT_EQ(chown(Folder().c_str(), 12345, 12345), 0);
    untouched("a folder of another user");
    ASSERT_EQ(chown(Folder().c_str(), 0, 0), 0);
  }
  // A link in the store file's place, to a store of the user's own.
  TempDir elsewhere;
  ASSERT_EQ(rename(StorePath().c_str(), elsewhere.Native("store.mdb").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.Native("store.mdb").c_str(), StorePath().c_str()), 0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder)), "-");
  EXPECT_FALSE(Put(Key(folder), "mine"));
  EXPECT_EQ(testutil::ReadBytes(elsewhere.Native("store.mdb")), bytes);
  // The user's own again: read and written.
  ASSERT_EQ(unlink(StorePath().c_str()), 0);
  ASSERT_EQ(rename(elsewhere.Native("store.mdb").c_str(), StorePath().c_str()), 0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder)), "theirs");
  EXPECT_TRUE(Put(Key(folder), "mine"));
  EXPECT_EQ(Get(Key(folder)), "mine");
}

// A cache folder that cannot be made: no store, nothing made.
TEST(DerivedStoreNoFolder, AFolderThatCannotBeMadeMeansNoStore) {
  TempDir dir;
  ASSERT_TRUE(testutil::WriteBytes(dir.Native("file"), "x"));
  const ScopedEnv xdg("XDG_CACHE_HOME", dir.Native("file").c_str());
  plat::detail::ForgetDerivedStore();
  const testutil::SettledClock settled;
  DataFolder data;
  EXPECT_FALSE(plat::PutDerived(Key(data.Folder()), data.Sources(), "bytes"));
  EXPECT_EQ(Got(Key(data.Folder()), data.Sources()), "-");
  EXPECT_EQ(testutil::ReadBytes(dir.Native("file")), "x");
}

// A cache folder on a file system of another machine (NFS, SMB, FUSE...)
// holds no store: LMDB's locks and shared map need one kernel.
TEST_F(DerivedStoreTest, NoStoreOnANetworkFileSystem) {
  for (const std::int64_t type :
       {0x6969ll, 0x517Bll, 0xFF534D42ll, 0xFE534D42ll, 0x65735546ll, 0x01021997ll})
    EXPECT_FALSE(plat::detail::StoreAllowedOnFileSystem(type)) << std::hex << type;
  for (const std::int64_t type : {0xEF53ll, 0x01021994ll, 0x58465342ll, 0x9123683Ell, 0x794C7630ll})
    EXPECT_TRUE(plat::detail::StoreAllowedOnFileSystem(type)) << std::hex << type;
  const plat::DerivedFolder folder = data_.Folder();
  plat::detail::SetCacheFileSystemType(0x6969);
  EXPECT_FALSE(Put(Key(folder), "x"));
  EXPECT_FALSE(testutil::Exists(StorePath()));
  plat::detail::SetCacheFileSystemType(0);
  plat::detail::ForgetDerivedStore();
  ASSERT_TRUE(Put(Key(folder), "x"));
  plat::detail::ForgetDerivedStore();
  plat::detail::SetCacheFileSystemType(0x65735546);
  EXPECT_EQ(Get(Key(folder)), "-");
}

// What stands in the store file's place and is no file (a pipe nobody
// writes to, a folder) is neither read nor waited for, nor replaced.
TEST_F(DerivedStoreTest, NoFileInTheStoresPlaceIsReadWaitedForOrReplaced) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(StorePath().c_str(), 0600), 0);
  EXPECT_EQ(Get(Key(folder)), "-");
  EXPECT_FALSE(Put(Key(folder), "x"));
  struct stat st {};
  ASSERT_EQ(lstat(StorePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(unlink(StorePath().c_str()), 0);
  ASSERT_EQ(mkdir(StorePath().c_str(), 0700), 0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder)), "-");
  EXPECT_FALSE(Put(Key(folder), "x"));
  ASSERT_EQ(lstat(StorePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The names of the store's two files, in the cache folder, whether or not
// they exist yet and in any case: a result written there would be taken
// for the store.
TEST_F(DerivedStoreTest, TheStoresFilesAreKnownByName) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  const std::string folder = Folder();
  EXPECT_TRUE(plat::NamesDerivedStoreFile((folder + "/store.mdb").c_str()));
  EXPECT_TRUE(plat::NamesDerivedStoreFile((folder + "\\store.mdb-lock").c_str()));
  // Another case names the store file once there is one (the file layer
  // finds it), else a file of its own.
  EXPECT_FALSE(plat::NamesDerivedStoreFile((folder + "/./STORE.MDB").c_str()));
  ASSERT_TRUE(testutil::WriteBytes(StorePath(), ""));
  EXPECT_TRUE(plat::NamesDerivedStoreFile((folder + "/./STORE.MDB").c_str()));
  EXPECT_FALSE(plat::NamesDerivedStoreFile((folder + "/store.mdb.txt").c_str()));
  EXPECT_FALSE(plat::NamesDerivedStoreFile((data_.Path() + "/store.mdb").c_str()));
  TempDir links;
  ASSERT_EQ(symlink(folder.c_str(), links.Native("cache").c_str()), 0);
  EXPECT_TRUE(plat::NamesDerivedStoreFile((links.Native("cache") + "/store.mdb").c_str()));
  const ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  const ScopedEnv home("HOME", nullptr);
  EXPECT_FALSE(plat::NamesDerivedStoreFile((folder + "/store.mdb").c_str()));
}

TEST(DerivedStoreBuild, ModuleStampIsThatOfTheProgramFile) {
  plat::FileStamp module;
  plat::FileStamp program;
  ASSERT_TRUE(plat::StampOfModule(reinterpret_cast<const void*>(&Got), module));
  ASSERT_TRUE(plat::StampOfNative("/proc/self/exe", program));
  EXPECT_EQ(module, program);
  EXPECT_GT(module.size, 0u);
  EXPECT_NE(plat::DerivedBuild(), 0u);
  // The program's name is known by now: its stamp is one status call.
  const uint64_t before = plat::SystemCallCount();
  ASSERT_TRUE(plat::StampOfModule(reinterpret_cast<const void*>(&Got), module));
  EXPECT_EQ(plat::SystemCallCount() - before, 1u);
  EXPECT_EQ(module, program);
}

// The bytes a writer of number w puts under item i: every byte tells both,
// so a reader can tell a value whole.
std::string ValueOf(int w, int i) {
  return std::string(static_cast<std::size_t>(1000 + (i % 7) * 3000),
                     static_cast<char>('A' + (w * 7 + i) % 26));
}

// How a value read looks in a message: its size and its first bytes.
std::string Shown(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes \"" + bytes.substr(0, 8) +
         (bytes.size() > 8 ? "...\"" : "\"");
}

// What a writer and reader of the writers' keys met: the first value read
// other than the one written ("<key> got <value>"), the puts whose values
// were not kept, and those put again because a lock of the store was held
// elsewhere past its bound.
struct Seen {
  std::string wrong;
  int notKept = 0;
  int putAgain = 0;
};

// Checks every value present under the writers' keys: whole, as written.
void AllWhole(const plat::DerivedFolder& folder, plat::DerivedSources sources, int writers,
              int items, Seen& seen) {
  const plat::StampScope call;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < items; ++i) {
      const std::string item = std::to_string(w) + "/" + std::to_string(i);
      const std::string got = Got(Key(folder, item), sources);
      if (got != "-" && got != ValueOf(w, i) && seen.wrong.empty())
        seen.wrong = item + " got " + Shown(got) + ", not " + Shown(ValueOf(w, i));
    }
  }
}

// Writes items (each its own transaction) and reads all the others'
// between them. With putAgain, a put given up because the other writers
// held a lock of the store past its bound (as they may on a machine loaded
// far past its cores) is made again, a few times at most; a put not kept
// for any other reason is not.
Seen WriteAndRead(const plat::DerivedFolder& folder, plat::DerivedSources sources, int w,
                  int writers, int items, bool putAgain = true) {
  Seen seen;
  for (int i = 0; i < items; ++i) {
    const std::string item = std::to_string(w) + "/" + std::to_string(i);
    std::uint64_t waitsGivenUp = plat::detail::DerivedStoreLockWaitsGivenUp();
    bool kept = plat::PutDerived(Key(folder, item), sources, ValueOf(w, i));
    for (int again = 0; putAgain && !kept && again < 5 &&
                        plat::detail::DerivedStoreLockWaitsGivenUp() > waitsGivenUp;
         ++again) {
      ++seen.putAgain;
      waitsGivenUp = plat::detail::DerivedStoreLockWaitsGivenUp();
      kept = plat::PutDerived(Key(folder, item), sources, ValueOf(w, i));
    }
    if (!kept) ++seen.notKept;
    AllWhole(folder, sources, writers, items, seen);
  }
  return seen;
}

// A child's answer for what it saw, told on its standard error: 0 when
// all was well, 2 for a value read other than the one written, 3 for a
// value not kept.
int Told(const Seen& seen) {
  if (!seen.wrong.empty()) {
    std::fprintf(stderr, "read a value other than the one written: %s\n", seen.wrong.c_str());
    return 2;
  }
  if (seen.notKept > 0) {
    std::fprintf(stderr, "%d values were not kept (%d puts made again after a lock's bound)\n",
                 seen.notKept, seen.putAgain);
    return 3;
  }
  return 0;
}

// What a child's status tells.
std::string StatusTold(int status) {
  if (WIFSIGNALED(status)) return "a process ended by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status)) return "a process ended oddly";
  switch (WEXITSTATUS(status)) {
    case 0:
      return "";
    case 2:
      return "a process read a value other than the one written";
    case 3:
      return "a value a process put was not kept";
    default:
      return "a process ended with " + std::to_string(WEXITSTATUS(status));
  }
}

TEST_F(DerivedStoreTest, ProcessesAndThreadsReadAndWriteAtOnceAndSeeWholeValues) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 4;
  constexpr int kItems = 40;
  const plat::DerivedFolder folder = data_.Folder();
  // Made before the children start, so that each opens it as it is.
  ASSERT_TRUE(Put(Key(folder, "start"), "x"));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
      _exit(Told(WriteAndRead(folder, data_.Sources(), p, kProcesses + kThreads, kItems)));
    children.push_back(pid);
  }
  std::vector<Seen> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      seen[t] =
          WriteAndRead(folder, data_.Sources(), kProcesses + t, kProcesses + kThreads, kItems);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(StatusTold(status), "");
  }
  for (const Seen& s : seen) {
    EXPECT_EQ(s.wrong, "") << "read a value other than the one written";
    EXPECT_EQ(s.notKept, 0) << "values were not kept (" << s.putAgain
                            << " puts made again after a lock's bound)";
  }
  // Every value of every writer is there and whole.
  plat::detail::ForgetDerivedStore();
  for (int w = 0; w < kProcesses + kThreads; ++w) {
    for (int i = 0; i < kItems; ++i) {
      const std::string item = std::to_string(w) + "/" + std::to_string(i);
      const std::string got = Get(Key(folder, item));
      EXPECT_TRUE(got == ValueOf(w, i)) << item << " got " << Shown(got);
    }
  }
}

// Eight processes read and write a store at its bound while its lock file
// is removed again and again: none crashes or reads a torn value, and the
// store serves on afterwards.
TEST_F(DerivedStoreTest, TheLockFileRemovedUnderProcessesAtTheBoundBreaksNothing) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "start"), "x"));
  constexpr int kProcesses = 8;
  // Rounds of every item written and every other read: three under a
  // sanitizer still see the lock file removed a hundred times and more.
  constexpr int kRounds = testutil::kUnderASanitizer ? 3 : 6;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(testutil::SlowAlarm(60));
      plat::detail::ForgetDerivedStore();
      Seen seen;
      for (int round = 0; round < kRounds && seen.wrong.empty(); ++round)
        seen = WriteAndRead(folder, data_.Sources(), p, kProcesses, 40, false);
      // (Values put at the bound are not all kept.)
      seen.notKept = 0;
      _exit(Told(seen));
    }
    children.push_back(pid);
  }
  std::mt19937 random(3);
  int running = kProcesses;
  std::vector<int> statuses;
  while (running > 0) {
    usleep(static_cast<useconds_t>(5000 + random() % 45000));
    unlink(LockPath().c_str());
    for (auto it = children.begin(); it != children.end();) {
      int status = 0;
      if (waitpid(*it, &status, WNOHANG) == *it) {
        statuses.push_back(status);
        it = children.erase(it);
        --running;
      } else {
        ++it;
      }
    }
  }
  for (const int status : statuses) EXPECT_EQ(StatusTold(status), "");
  plat::detail::ForgetDerivedStore();
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(Put(Key(folder, "after/" + std::to_string(i)), ValueOf(1, i)));
    EXPECT_EQ(Get(Key(folder, "after/" + std::to_string(i))), ValueOf(1, i));
  }
}

// A writer killed at any point (within a transaction, holding the write
// lock) leaves a store that reads what was committed and takes new values.
TEST_F(DerivedStoreTest, AWriterKilledMidWayLeavesAUsableStore) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "before"), "kept"));
  for (int round = 0; round < 5; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      plat::detail::ForgetDerivedStore();
      for (int i = 0;; ++i)
        Put(Key(folder, "loop" + std::to_string(i % 50)),
            std::string(static_cast<std::size_t>(20000 + i % 5000), 'k'));
    }
    usleep(static_cast<useconds_t>(20000 + round * 7000));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(Get(Key(folder, "before")), "kept") << round;
    for (const auto& e : plat::detail::DerivedStoreEntries()) {
      if (e.item.rfind("loop", 0) == 0) {
        EXPECT_EQ(Get(Key(folder, e.item)).find_first_not_of('k'), std::string::npos);
      }
    }
    const std::string item = "after" + std::to_string(round);
    ASSERT_TRUE(Put(Key(folder, item), "new")) << round;
    EXPECT_EQ(Get(Key(folder, item)), "new");
  }
}

// A job (one call, and the process ends) reads the values where they stand
// and writes what it put once, when it is done, in one transaction; what
// it read stays readable after, and a later process finds both.
TEST_F(DerivedStoreTest, AJobReadsInPlaceAndWritesOnceWhenItIsDone) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "old"), std::string(5000, 'o')));
  const std::uint64_t before = plat::detail::DerivedStoreLastTransaction();
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              plat::UseDerivedValuesInPlace();
              plat::DerivedBytes old;
              if (!plat::GetDerived(Key(folder, "old"), data_.Sources(), old)) return 1;
              if (reinterpret_cast<std::uintptr_t>(old.bytes.data()) % 8 != 0) return 2;
              for (int i = 0; i < 3; ++i)
                if (!Put(Key(folder, "new" + std::to_string(i)), std::string(3000, 'n'))) return 3;
              // Nothing written while the job runs.
              plat::detail::ForgetDerivedStore();  // (a look as another process takes it)
              return 0;
            }),
            0);
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before) << "a job that did not end";
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              plat::UseDerivedValuesInPlace();
              plat::DerivedBytes old;
              if (!plat::GetDerived(Key(folder, "old"), data_.Sources(), old)) return 1;
              for (int i = 0; i < 3; ++i)
                if (!Put(Key(folder, "new" + std::to_string(i)), std::string(3000, 'n'))) return 3;
              plat::WriteDerivedValues();
              return old.bytes == std::string(5000, 'o') ? 0 : 4;
            }),
            0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before + 1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Get(Key(folder, "new" + std::to_string(i))), std::string(3000, 'n')) << i;
  EXPECT_EQ(Get(Key(folder, "old")), std::string(5000, 'o'));
}

// Whether another process finds this one holding LMDB's lock of its
// process id in the lock file at path (what tells the others it has the
// store open and is alive).
bool HoldsItsLockIn(const std::string& path) {
  const pid_t self = getpid();
  return testutil::RunInChildWithin(5000, [&] {
           const int fd = open(path.c_str(), O_RDONLY);
           struct flock lock {};
           lock.l_type = F_WRLCK;
           lock.l_whence = SEEK_SET;
           lock.l_start = self;
           lock.l_len = 1;
           return fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1;
         }) == 0;
}

// A process that only reads opens the store for reading (none of a
// writer's buffers), and for writing when a write comes: a job that read
// values in place, put values and writes the uses it is due opens one of
// each; so does a long-lived process that reads and writes, and then
// opens no more. While values read from the first are held it stays open
// beside the second, and neither is closed before the other: closing
// either would let go of every lock the process holds on the lock file
// (other processes would take it for gone) and clear its reader slots.
TEST_F(DerivedStoreTest, AReaderOpensTheStoreForReadingAndKeepsItsLocksWhileItWrites) {
  const plat::DerivedFolder folder = data_.Folder();
  SetClock(1000000);
  // (On pages of its own: read in place, its hold that of the store.)
  const std::string large(5000, 'o');
  ASSERT_TRUE(Put(Key(folder, "old"), large));
  // The use of "old" is due when it is read.
  SetClock(1000000 + 3600);
  plat::detail::ForgetDerivedStore();
  std::uint64_t before = plat::detail::DerivedStoreEnvironmentsOpened();
  std::uint64_t beforeWriting = plat::detail::DerivedStoreEnvironmentsOpenedForWriting();
  plat::UseDerivedValuesInPlace();
  {
    plat::DerivedBytes old;
    ASSERT_TRUE(plat::GetDerived(Key(folder, "old"), data_.Sources(), old));
    EXPECT_EQ(old.bytes, large);
    EXPECT_EQ(plat::detail::DerivedStoreEnvironmentsOpened() - before, 1u) << "a job's reads";
    EXPECT_EQ(plat::detail::DerivedStoreEnvironmentsOpenedForWriting(), beforeWriting);
    ASSERT_TRUE(Put(Key(folder, "new"), "new"));
    plat::WriteDerivedValues();
    EXPECT_EQ(plat::detail::DerivedStoreEnvironmentsOpened() - before, 2u) << "a job";
    EXPECT_EQ(plat::detail::DerivedStoreEnvironmentsOpenedForWriting() - beforeWriting, 1u);
    // The environment for writing let go of, the one for reading still in
    // use: the process's locks stay.
    plat::detail::ForgetDerivedStore();
    EXPECT_TRUE(HoldsItsLockIn(LockPath()));
    EXPECT_EQ(old.bytes, large);
  }
  EXPECT_FALSE(HoldsItsLockIn(LockPath()));
  // A long-lived process: a read, a put written at once, a call's.
  plat::detail::ForgetDerivedStore();
  before = plat::detail::DerivedStoreEnvironmentsOpened();
  beforeWriting = plat::detail::DerivedStoreEnvironmentsOpenedForWriting();
  EXPECT_EQ(Get(Key(folder, "new")), "new");
  ASSERT_TRUE(Put(Key(folder, "at-once"), "a"));
  {
    const plat::StampScope call;
    ASSERT_TRUE(Put(Key(folder, "in-a-call"), "c"));
    EXPECT_EQ(Get(Key(folder, "old")), large);
  }
  EXPECT_EQ(Get(Key(folder, "in-a-call")), "c");
  EXPECT_EQ(plat::detail::DerivedStoreEnvironmentsOpened() - before, 2u) << "a long-lived process";
  EXPECT_EQ(plat::detail::DerivedStoreEnvironmentsOpenedForWriting() - beforeWriting, 1u);
  // What the job wrote: its value and the use it was due.
  for (const auto& e : plat::detail::DerivedStoreEntries()) {
    if (e.item == "old") {
      EXPECT_EQ(e.used, Clock(1000000 + 3600));
    }
  }
}

// A process short of descriptors with the store open: when an open of the
// layer finds none to spare (and no image holds any to give back), the
// store gives its own back and the open is made: at once where no call
// uses the store, and within a call that read from it (its read let go
// of, the call reading nothing more from the store). The store is opened
// again later.
TEST_F(DerivedStoreTest, TheStoreGivesBackItsDescriptorsWhenAnOpenFindsNone) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  const std::string file = data_.Path() + "/data.bin";
  EXPECT_EQ(
      testutil::RunInChildWithin(20000,
                                 [&] {
                                   plat::detail::ForgetDerivedStore();
                                   std::vector<int> held;
                                   // Every descriptor taken but n.
                                   auto takeAllBut = [&](std::size_t n) {
                                     for (;;) {
                                       const int fd = open("/dev/null", O_RDONLY);
                                       if (fd < 0) break;
                                       held.push_back(fd);
                                     }
                                     for (; n > 0 && !held.empty(); --n) {
                                       close(held.back());
                                       held.pop_back();
                                     }
                                   };
                                   auto opens = [&] {
                                     const int fd = plat::detail::OpenRetrying(
                                         file.c_str(), O_RDONLY | O_CLOEXEC, 0);
                                     if (fd >= 0) close(fd);
                                     return fd >= 0;
                                   };
                                   if (Get(Key(folder)) != "value") return 1;
                                   takeAllBut(0);
                                   if (!opens()) return 2;
                                   // Within a call that read from it.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                                   takeAllBut(8);
                                   {
                                     const plat::StampScope call;
                                     if (Get(Key(folder)) != "value") return 3;
                                     takeAllBut(0);
                                     if (!opens()) return 4;
                                     if (Get(Key(folder)) != "-") return 5;
                                   }
                                   // Opened again later.
                                   takeAllBut(8);
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                                   return Get(Key(folder)) == "value" ? 0 : 6;
                                 }),
      0);
}

// When memory runs out (an allocation fails and nothing of the first rank
// has memory to let go), the store lets go of its map: at once where no
// call uses it, and within a call that read from it (its read let go of,
// the call reading nothing more from the store); a thread inside the
// store (holding its locks) lets go of nothing. The store is opened again
// later.
TEST_F(DerivedStoreTest, TheStoreLetsGoOfItsMapWhenMemoryRunsOut) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  plat::detail::ForgetDerivedStore();
  ASSERT_EQ(Get(Key(folder)), "value");
  EXPECT_GT(plat::GiveBackKeptMemory(), 0u);
  EXPECT_EQ(plat::GiveBackKeptMemory(), 0u) << "nothing left to let go";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  {
    const plat::StampScope call;
    ASSERT_EQ(Get(Key(folder)), "value");
    EXPECT_GT(plat::GiveBackKeptMemory(), 0u);
    EXPECT_EQ(Get(Key(folder)), "-");
  }
  static std::size_t fromInside;
  fromInside = 1;
  plat::detail::SetDerivedStoreInsideHook([] { fromInside = plat::GiveBackKeptMemory(); });
  EXPECT_TRUE(Put(Key(folder, "inside"), "i"));
  plat::detail::SetDerivedStoreInsideHook(nullptr);
  EXPECT_EQ(fromInside, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Get(Key(folder)), "value");
  EXPECT_EQ(Get(Key(folder, "inside")), "i");
}

// A store whose file the process may not write (its mode, read only for
// the user) is opened once, for reading: its values answer, and nothing is
// written into it.
TEST_F(DerivedStoreTest, AStoreTheProcessMayNotWriteIsReadThroughOneEnvironment) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "v"));
  plat::detail::ForgetDerivedStore();
  ASSERT_EQ(chmod(StorePath().c_str(), 0400), 0);
  EXPECT_EQ(InChild([&] {
              // (Root writes any file: the right to is given up here.)
              __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
              __user_cap_data_struct caps[2]{};
              if (geteuid() == 0 && (syscall(SYS_capget, &head, caps) != 0 ||
                                     (caps[0].effective &= ~(1u << CAP_DAC_OVERRIDE),
                                      syscall(SYS_capset, &head, caps) != 0)))
                return 1;
              plat::detail::ForgetDerivedStore();
              const std::uint64_t before = plat::detail::DerivedStoreEnvironmentsOpened();
              if (Get(Key(folder)) != "v") return 2;
              if (Put(Key(folder, "new"), "n")) return 3;
              if (Get(Key(folder)) != "v" || Get(Key(folder, "new")) != "-") return 4;
              return plat::detail::DerivedStoreEnvironmentsOpened() - before == 1 ? 0 : 5;
            }),
            0);
  ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
  EXPECT_EQ(Get(Key(folder)), "v");
}

// A call that stands when the process forks is its parent's: the child
// ending it neither writes what the parent put nor ends the parent's read
// of the store.
TEST_F(DerivedStoreTest, ACallInheritedAcrossForkDoesNothingInTheChild) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "a"), "a"));
  ASSERT_TRUE(Put(Key(folder, "b"), "b"));
  const std::uint64_t before = plat::detail::DerivedStoreLastTransaction();
  auto call = std::make_unique<plat::StampScope>();
  ASSERT_EQ(Get(Key(folder, "a")), "a");
  ASSERT_TRUE(Put(Key(folder, "pending"), "p"));
  EXPECT_EQ(InChild([&] {
              call.reset();  // the call ends in the child
              plat::WriteDerivedValues();
              return 0;
            }),
            0);
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before);
  // The parent's read goes on, and its values are written once, by it.
  EXPECT_EQ(Get(Key(folder, "b")), "b");
  call.reset();
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before + 1);
  EXPECT_EQ(Get(Key(folder, "pending")), "p");
}

// A write that changes a page and then meets another record on it (LMDB
// hands that record from its own copy of the page, outside the store's
// map) finds the store sound: small values read with their uses due, some
// put again and new ones put, all in one write; and values derived again
// after their data changed, while another folder sharing the store is
// read in the same call.
TEST_F(DerivedStoreTest, ASoundStoreIsKeptWhenAWriteMeetsRecordsOnPagesItChanged) {
  DataFolder other;
  const plat::DerivedFolder folder = data_.Folder();
  const plat::DerivedFolder second = other.Folder();
  SetClock(1000000);
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(Put(Key(folder, std::to_string(i)), "small " + std::to_string(i)));
    ASSERT_TRUE(plat::PutDerived(Key(second, std::to_string(i)), other.Sources(),
                                 "other " + std::to_string(i)));
  }
  const ino_t inode = StoreInode();
  SetClock(1000000 + 700);
  {
    const plat::StampScope call;
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(Get(Key(folder, std::to_string(i))), "small " + std::to_string(i));
      ASSERT_EQ(Got(Key(second, std::to_string(i)), other.Sources()), "other " + std::to_string(i));
      if (i % 3 == 0) {
        ASSERT_TRUE(Put(Key(folder, std::to_string(i)), "again " + std::to_string(i)));
      }
      if (i % 5 == 0) {
        ASSERT_TRUE(Put(Key(folder, "new " + std::to_string(i)), "new"));
      }
    }
  }
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
  EXPECT_EQ(StoreInode(), inode);
  plat::detail::ForgetDerivedStore();
  for (const auto& e : plat::detail::DerivedStoreEntries())
    EXPECT_EQ(e.used, Clock(1000700)) << e.item;
  EXPECT_EQ(plat::detail::DerivedStoreEntries().size(), 132u);
  // The data changed: every value of the folder derived again.
  plat::FileStamp changed = data_.Source();
  changed.size += 1;
  const plat::DerivedSources now(&changed, 1);
  {
    const plat::StampScope call;
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(Got(Key(folder, std::to_string(i)), now), "-");
      ASSERT_EQ(Got(Key(second, std::to_string(i)), other.Sources()), "other " + std::to_string(i));
      ASSERT_TRUE(plat::PutDerived(Key(folder, std::to_string(i)), now, "derived again"));
    }
  }
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
  EXPECT_EQ(StoreInode(), inode);
  plat::detail::ForgetDerivedStore();
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(Got(Key(folder, std::to_string(i)), now), "derived again") << i;
    EXPECT_EQ(Got(Key(second, std::to_string(i)), other.Sources()), "other " + std::to_string(i));
  }
}

// Runs fn in n processes that start at once (each told its number); how
// many of them answered true.
int AtOnce(int n, const std::function<bool(int)>& fn) {
  int go[2];
  if (pipe(go) != 0) return -1;
  std::vector<pid_t> children;
  for (int p = 0; p < n; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char c;
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(fn(p) ? 0 : 1);
    }
    if (pid > 0) children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // all start
  int answered = 0;
  for (const pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      ++answered;
  }
  return answered;
}

// A job as kort runs one: values read in place, and what it derived and
// the uses it is due written once, when it is done.
template <typename Fn>
bool Job(Fn&& fn) {
  plat::detail::ForgetDerivedStore();
  plat::UseDerivedValuesInPlace();
  const bool ok = fn();
  plat::WriteDerivedValues();
  return ok;
}

// Eight jobs on an empty cache at once: one store is made, none replaced
// (a store being made is never taken for an old one, nor a new one
// replaced again), and every value each job kept is there.
TEST_F(DerivedStoreTest, EightJobsOnAnEmptyCacheAtOnceMakeOneStoreAndKeepEveryValue) {
  const plat::DerivedFolder folder = data_.Folder();
  const int rounds = 12;
  for (int round = 0; round < rounds; ++round) {
    const std::string cache = cache_.path() + "/round" + std::to_string(round);
    const ScopedEnv xdg("XDG_CACHE_HOME", cache.c_str());
    plat::detail::ForgetDerivedStore();
    ASSERT_EQ(AtOnce(8,
                     [&](int p) {
                       return Job([&] {
                         const std::string shared = Get(Key(folder, "shared"));
                         bool ok = shared == "-" || shared == "shared";
                         for (int i = 0; i < 3; ++i)
                           ok = Put(Key(folder, std::to_string(p) + "/" + std::to_string(i)),
                                    ValueOf(p, i)) &&
                                ok;
                         return Put(Key(folder, "shared"), "shared") && ok;
                       });
                     }),
              8);
    plat::detail::ForgetDerivedStore();
    for (int p = 0; p < 8; ++p) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Get(Key(folder, std::to_string(p) + "/" + std::to_string(i))), ValueOf(p, i))
            << "round " << round << ": a store replaced";
      }
    }
    EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
    // Nothing beside the store's two files (no aside left).
    EXPECT_EQ(testutil::FolderNames(cache + "/kort").size(), 2u) << round;
  }
}

// Two builds sharing a cache at a bound of 1 MiB, four processes of each
// at a time, each job reading values of earlier ones (their uses due) and
// keeping a few in one write: none finds the store damaged, and it is not
// replaced (letting go makes room).
TEST_F(DerivedStoreTest, TwoBuildsAtASmallBoundShareTheStoreWithoutReplacingIt) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "start"), "x"));
  // The store file the jobs last met, how often one met another, and the
  // jobs that found the store damaged.
  struct Seen {
    std::atomic<ino_t> inode;
    std::atomic<int> replaced;
    std::atomic<int> damaged;
  };
  void* shared =
      mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Seen* seen = new (shared) Seen{{StoreInode()}, {0}, {0}};
  constexpr int kJobs = 30;
  EXPECT_EQ(AtOnce(8,
                   [&](int p) {
                     std::mt19937 random(static_cast<unsigned>(p));
                     plat::detail::SetDerivedStoreBuild(1 + static_cast<std::uint64_t>(p % 2));
                     for (int job = 0; job < kJobs; ++job) {
                       // Ten minutes on at each job: every value read is due.
                       SetClock(1000000 + 600 * job);
                       Job([&] {
                         for (int earlier = std::max(0, job - 3); earlier < job; ++earlier)
                           Get(Key(folder, std::to_string(p) + "/" + std::to_string(earlier)));
                         for (int i = 0; i < 1 + static_cast<int>(random() % 3); ++i)
                           Put(Key(folder, std::to_string(p) + "/" + std::to_string(job) +
                                               (i == 0 ? "" : "/" + std::to_string(i))),
                               ValueOf(p, job * 3 + i) + std::string(random() % 30000, 'p'));
                         return true;
                       });
                       if (plat::detail::DerivedStoreFoundDamaged()) seen->damaged.fetch_add(1);
                       ino_t was = seen->inode.load();
                       const ino_t now = StoreInode();
                       if (now != was && seen->inode.compare_exchange_strong(was, now))
                         seen->replaced.fetch_add(1);
                     }
                     return true;
                   }),
            8);
  EXPECT_EQ(seen->damaged.load(), 0);
  EXPECT_LE(seen->replaced.load(), 1) << "in " << 8 * kJobs << " jobs";
  munmap(shared, sizeof(Seen));
  EXPECT_LE(testutil::ReadBytes(StorePath()).size(), kMiB + kMiB / 4);
}

// A job that reads values whose use is due writes their uses when it is
// done, with what it derived in the same write; a read-only job (values in
// place, nothing new) writes them as well, and a job with nothing due
// writes nothing. Letting go goes by those uses.
TEST_F(DerivedStoreTest, EveryJobWritesTheUsesItIsDue) {
  const plat::DerivedFolder folder = data_.Folder();
  SetClock(1000000);
  ASSERT_TRUE(Put(Key(folder, "read"), std::string(5000, 'r')));
  ASSERT_TRUE(Put(Key(folder, "unread"), "u"));
  const ino_t inode = StoreInode();
  auto usedOf = [&](const std::string& item) {
    plat::detail::ForgetDerivedStore();
    for (const auto& e : plat::detail::DerivedStoreEntries())
      if (e.item == item) return e.used;
    return std::int64_t{-1};
  };
  const std::uint64_t before = plat::detail::DerivedStoreLastTransaction();
  // Due (ten minutes on), and a new small value.
  SetClock(1000000 + 600);
  ASSERT_EQ(InChild([&] {
              return Job([&] {
                return Get(Key(folder, "read")) == std::string(5000, 'r') &&
                       Put(Key(folder, "small"), "s");
              })
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(usedOf("read"), Clock(1000600));
  EXPECT_EQ(usedOf("unread"), Clock(1000000));
  EXPECT_EQ(Get(Key(folder, "small")), "s");
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before + 1);
  // Read only, due again.
  SetClock(1000000 + 1300);
  ASSERT_EQ(InChild([&] { return Job([&] { return Get(Key(folder, "read")) != "-"; }) ? 0 : 1; }),
            0);
  EXPECT_EQ(usedOf("read"), Clock(1001300));
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before + 2);
  // Nothing due: nothing written.
  ASSERT_EQ(InChild([&] { return Job([&] { return Get(Key(folder, "read")) != "-"; }) ? 0 : 1; }),
            0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(plat::detail::DerivedStoreLastTransaction(), before + 2);
  EXPECT_EQ(StoreInode(), inode);
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
}

// Adds a table of another format (as an earlier build names its tables)
// to the store file, holding bytes bytes; false when LMDB refuses.
bool AddForeignTable(const std::string& store, const char* name, std::size_t bytes) {
  MDB_env* env = nullptr;
  if (mdb_env_create(&env) != MDB_SUCCESS) return false;
  MDB_txn* txn = nullptr;
  MDB_dbi table = 0;
  bool ok = mdb_env_set_maxdbs(env, 8) == MDB_SUCCESS &&
            mdb_env_set_mapsize(env, 8 * kMiB) == MDB_SUCCESS &&
            mdb_env_open(env, store.c_str(), MDB_NOSUBDIR, 0600) == MDB_SUCCESS &&
            mdb_txn_begin(env, nullptr, 0, &txn) == MDB_SUCCESS;
  ok = ok && mdb_dbi_open(txn, name, MDB_CREATE, &table) == MDB_SUCCESS;
  std::string value(1000, 'f');
  for (std::size_t i = 0; ok && i * value.size() < bytes; ++i) {
    const std::string key = std::to_string(i);
    MDB_val k{key.size(), const_cast<char*>(key.data())};
    MDB_val v{value.size(), value.data()};
    ok = mdb_put(txn, table, &k, &v, 0) == MDB_SUCCESS;
  }
  if (txn) ok = ok ? mdb_txn_commit(txn) == MDB_SUCCESS : (mdb_txn_abort(txn), false);
  mdb_env_close(env);
  return ok;
}

// Whether the store file holds a table of that name.
bool HasTable(const std::string& store, const char* name) {
  MDB_env* env = nullptr;
  if (mdb_env_create(&env) != MDB_SUCCESS) return false;
  MDB_txn* txn = nullptr;
  MDB_dbi table = 0;
  const bool has =
      mdb_env_set_maxdbs(env, 8) == MDB_SUCCESS &&
      mdb_env_open(env, store.c_str(), MDB_NOSUBDIR | MDB_RDONLY, 0600) == MDB_SUCCESS &&
      mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) == MDB_SUCCESS &&
      mdb_dbi_open(txn, name, 0, &table) == MDB_SUCCESS;
  if (txn) mdb_txn_abort(txn);
  mdb_env_close(env);
  return has;
}

// Tables another format left in the store (an earlier build's, sharing
// it) count against the bound and are let go of first, before the values
// of other builds.
TEST_F(DerivedStoreTest, OtherFormatsTablesAreLetGoOfFirst) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  const std::string value(40000, 'v');
  plat::detail::SetDerivedStoreBuild(2);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Put(Key(folder, "b" + std::to_string(i)), value));
  plat::detail::ForgetDerivedStore();
  // (In a child: the test's own process keeps no handle on the files.)
  ASSERT_EQ(InChild([&] { return AddForeignTable(StorePath(), "kort-values-1", 300000) ? 0 : 1; }),
            0);
  ASSERT_TRUE(HasTable(StorePath(), "kort-values-1"));
  const ino_t inode = StoreInode();
  plat::detail::SetDerivedStoreBuild(1);
  int goneAt = -1;
  for (int n = 0; n < 20 && goneAt < 0; ++n) {
    ASSERT_TRUE(Put(Key(folder, "n" + std::to_string(n)), value));
    plat::detail::ForgetDerivedStore();
    if (!HasTable(StorePath(), "kort-values-1")) goneAt = n;
    plat::detail::SetDerivedStoreBuild(2);
    for (int i = 0; i < 3 && goneAt < 0; ++i)
      EXPECT_EQ(Get(Key(folder, "b" + std::to_string(i))), value) << "before the other format's";
    plat::detail::SetDerivedStoreBuild(1);
  }
  EXPECT_GE(goneAt, 0) << "the other format's table was never let go of";
  EXPECT_LT(goneAt, 12) << "not counted against the bound";
  EXPECT_EQ(StoreInode(), inode);
  EXPECT_LE(plat::detail::DerivedStoreBytesInUse(), kMiB);
}

// A process killed while it made a new store leaves its aside folder: the
// next process that writes removes it (and leaves others' names alone).
TEST_F(DerivedStoreTest, AnAbandonedAsideIsRemovedByTheNextWriter) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "v"));
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string aside = Folder() + "/.store.mdb.tmp-" + std::to_string(gone) + "-0";
  ASSERT_EQ(mkdir(aside.c_str(), 0700), 0);
  ASSERT_TRUE(testutil::WriteBytes(aside + "/store.mdb", "half made"));
  ASSERT_TRUE(testutil::WriteBytes(aside + "/store.mdb-lock", ""));
  ASSERT_TRUE(testutil::WriteBytes(Folder() + "/notes.txt", "the user's"));
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder)), "v");
  EXPECT_TRUE(testutil::Exists(aside)) << "a reader touches nothing";
  ASSERT_TRUE(Put(Key(folder, "later"), "w"));
  EXPECT_FALSE(testutil::Exists(aside));
  EXPECT_EQ(testutil::ReadBytes(Folder() + "/notes.txt"), "the user's");
  EXPECT_EQ(Get(Key(folder)), "v");
}

// A new store is put in place lock file first and store file last: between
// the two renames there is no store file, so no process finds one beside
// a lock file not its own, and the lock file in place then is the one the
// store keeps. So on an empty cache and in place of a damaged store.
TEST_F(DerivedStoreTest, ANewStoreIsPutInPlaceLockFileFirst) {
  const plat::DerivedFolder folder = data_.Folder();
  static std::string storePath, lockPath;
  static std::atomic<int> storeSeen{-1};
  static std::atomic<ino_t> lockSeen{0};
  storePath = StorePath();
  lockPath = LockPath();
  plat::detail::SetDerivedStorePlacingHook([] {
    struct stat st {};
    storeSeen.store(lstat(storePath.c_str(), &st) == 0 ? 1 : 0);
    lockSeen.store(lstat(lockPath.c_str(), &st) == 0 ? st.st_ino : 0);
  });
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "in place of a damaged store" : "on an empty cache");
    if (replacing) {
      ASSERT_EQ(truncate(StorePath().c_str(), 4096), 0);
      plat::detail::ForgetDerivedStore();
    }
    storeSeen.store(-1);
    lockSeen.store(0);
    const std::string item = replacing ? "second" : "first";
    ASSERT_TRUE(Put(Key(folder, item), item));
    EXPECT_EQ(storeSeen.load(), 0) << "a store file between the renames";
    struct stat st {};
    ASSERT_EQ(lstat(LockPath().c_str(), &st), 0);
    EXPECT_NE(lockSeen.load(), 0u);
    EXPECT_EQ(st.st_ino, lockSeen.load()) << "the lock file was put in place after the store";
    plat::detail::ForgetDerivedStore();
    EXPECT_EQ(Get(Key(folder, item)), item);
  }
  plat::detail::SetDerivedStorePlacingHook(nullptr);
}

// The store names the lock file it was made with: beside another one (its
// own removed while a process holds it, and LMDB made a new one) it is
// read by no process, since processes under the two would not see each
// other's readers; the next writer puts a new store in its place.
TEST_F(DerivedStoreTest, AStoreBesideAnotherLockFileIsNotReadAndIsReplaced) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "old"));
  // This process holds the store and its lock file open.
  ASSERT_EQ(Get(Key(folder)), "old");
  ASSERT_EQ(unlink(LockPath().c_str()), 0);
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              return Get(Key(folder)) == "-" ? 0 : 1;
            }),
            0);
  ASSERT_TRUE(Put(Key(folder, "new"), "new"));
  EXPECT_EQ(Get(Key(folder)), "-") << "not replaced";
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "new")), "new");
  EXPECT_EQ(Get(Key(folder)), "-");
}

// A process that opens the store clears the reader slots of processes that
// died inside a read: the pages those slots held are used again, and the
// store file does not grow by every write.
TEST_F(DerivedStoreTest, ReadersThatDiedInsideAReadAreClearedWhenAProcessOpensTheStore) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "8");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), std::string(100000, 'a')));
  // This process holds the store open throughout (a later one opening it
  // alone would make its lock file anew).
  ASSERT_EQ(Get(Key(folder)), std::string(100000, 'a'));
  bool got = false;
  const pid_t reader = HoldingReader([&] { return Get(Key(folder)) != "-"; }, true, &got);
  ASSERT_GT(reader, 0);
  EXPECT_TRUE(got);
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  const std::size_t before = testutil::ReadBytes(StorePath()).size();
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              for (int i = 0; i < 30; ++i)
                if (!Put(Key(folder), std::string(100000, static_cast<char>('b' + i)))) return 1;
              return 0;
            }),
            0);
  EXPECT_LE(testutil::ReadBytes(StorePath()).size(), before + 5 * 100000)
      << "the dead reader's pages were never used again";
  EXPECT_EQ(Get(Key(folder)), std::string(100000, static_cast<char>('b' + 29)));
}

// Another build's values go as one group: once letting go takes one of
// them, it takes them all, and the values of the folder being written
// stay.
TEST_F(DerivedStoreTest, AnotherBuildsValuesAreLetGoOfAsAWholeGroup) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  const std::string value(30000, 'v');
  plat::detail::SetDerivedStoreBuild(2);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Put(Key(folder, "b" + std::to_string(i)), value));
  plat::detail::SetDerivedStoreBuild(1);
  auto others = [&] {
    plat::detail::SetDerivedStoreBuild(2);
    int left = 0;
    for (int i = 0; i < 8; ++i) left += Get(Key(folder, "b" + std::to_string(i))) == value;
    plat::detail::SetDerivedStoreBuild(1);
    return left;
  };
  int n = 0;
  for (; n < 40 && others() == 8; ++n)
    ASSERT_TRUE(Put(Key(folder, "n" + std::to_string(n)), value));
  EXPECT_EQ(others(), 0) << "part of the group was let go of";
  for (int i = 0; i < n; ++i) EXPECT_EQ(Get(Key(folder, "n" + std::to_string(i))), value) << i;
}

// A value on pages of its own whose size, as its node in the store, its
// own head and its first page all tell it, reaches past the store's pages:
// not read (its
// checksum would be read past the end of the file), and the store is found
// damaged.
TEST_F(DerivedStoreTest, AValueWhoseSizeReachesPastTheStoresPagesIsNotRead) {
  const plat::DerivedFolder folder = data_.Folder();
  const std::string value(20000, 'q');
  ASSERT_TRUE(Put(Key(folder, "first"), "1"));
  ASSERT_TRUE(Put(Key(folder), value));
  plat::detail::ForgetDerivedStore();
  std::string bytes = testutil::ReadBytes(StorePath());
  constexpr std::size_t kPage = 4096, kPageHead = 16;
  // The record: just past the head of its first page, "KDV2", its size.
  std::size_t record = std::string::npos;
  std::uint64_t size = 0;
  for (std::size_t at = kPageHead; at + 16 <= bytes.size(); at += kPage) {
    if (bytes.compare(at, 4, "KDV2") != 0) continue;
    std::memcpy(&size, &bytes[at + 8], 8);
    if (size > value.size() && size < value.size() + 1000) record = at;
  }
  ASSERT_NE(record, std::string::npos);
  const std::uint64_t page = record / kPage;
  // Its node: the size in two halves, the flag of a value on pages of its
  // own, a key of 48 bytes, then the page's number.
  constexpr std::uint32_t kHuge = 0x7ff00000;
  int nodes = 0;
  for (std::size_t at = 0; at + 8 + 48 + 8 <= bytes.size(); at += 2) {
    std::uint16_t lo, hi, flags, keySize;
    std::uint64_t number;
    std::memcpy(&lo, &bytes[at], 2);
    std::memcpy(&hi, &bytes[at + 2], 2);
    std::memcpy(&flags, &bytes[at + 4], 2);
    std::memcpy(&keySize, &bytes[at + 6], 2);
    std::memcpy(&number, &bytes[at + 8 + 48], 8);
    if ((lo | std::uint64_t{hi} << 16) != size || flags != 1 || keySize != 48 || number != page)
      continue;
    const std::uint16_t halves[2] = {kHuge & 0xffff, kHuge >> 16};
    std::memcpy(&bytes[at], halves, 4);
    ++nodes;
  }
  ASSERT_GE(nodes, 1);
  const std::uint64_t huge = kHuge;
  std::memcpy(&bytes[record + 8], &huge, 8);
  // And its first page's head counts the pages such a size takes.
  const std::uint32_t pages = (kPageHead - 1 + kHuge) / kPage + 1;
  std::memcpy(&bytes[record - kPageHead + 12], &pages, 4);
  ASSERT_TRUE(testutil::WriteBytes(StorePath(), bytes));
  ASSERT_EQ(chmod(StorePath().c_str(), 0600), 0);
  EXPECT_EQ(InChild([&] {
              alarm(testutil::SlowAlarm(10));
              plat::detail::ForgetDerivedStore();
              if (Get(Key(folder)) != "-") return 1;
              return plat::detail::DerivedStoreFoundDamaged() ? 0 : 2;
            }),
            0);
}

// A write whose commit fails (the disk full) is given up, and the
// transaction is not touched again: the process writes on once there is
// room, and the store holds what was committed.
TEST_F(DerivedStoreTest, AWriteWhoseCommitFailsIsGivenUpAndTheProcessWritesOn) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder, "before"), "kept"));
  const std::size_t size = testutil::ReadBytes(StorePath()).size();
  EXPECT_EQ(InChild([&] {
              plat::detail::ForgetDerivedStore();
              {
                const testutil::FileSizeLimit full(size);
                if (Put(Key(folder, "large"), std::string(400000, 'l'))) return 1;
              }
              for (int i = 0; i < 3; ++i)
                if (!Put(Key(folder, "after" + std::to_string(i)), "after")) return 2;
              if (Get(Key(folder, "large")) != "-" || Get(Key(folder, "after2")) != "after")
                return 3;
              return plat::detail::DerivedStoreFoundDamaged() ? 4 : 0;
            }),
            0);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder, "before")), "kept");
  EXPECT_EQ(Get(Key(folder, "after0")), "after");
}

// Other builds' groups go in the order of their latest use: a group one
// of whose values was used last goes after one used less recently as a
// whole, even when it also holds the value used least recently of all.
TEST_F(DerivedStoreTest, OtherBuildsGroupsGoInTheOrderOfTheirLatestUse) {
  const ScopedEnv bound("KORT_CACHE_MAX_MB", "1");
  plat::detail::ForgetDerivedStore();
  const plat::DerivedFolder folder = data_.Folder();
  const std::string value(40000, 'v');
  std::int64_t now = 1000000;
  auto put = [&](std::uint64_t build, const std::string& item) {
    SetClock(++now);
    plat::detail::SetDerivedStoreBuild(build);
    return Put(Key(folder, item), value);
  };
  ASSERT_TRUE(put(2, "x0"));  // the value used least recently of all
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(put(3, "y" + std::to_string(i)));
  ASSERT_TRUE(put(2, "x1"));
  ASSERT_TRUE(put(2, "x2"));  // build 2's group used last
  auto left = [&](std::uint64_t build, const char* prefix, int count) {
    plat::detail::SetDerivedStoreBuild(build);
    int n = 0;
    for (int i = 0; i < count; ++i) n += Get(Key(folder, prefix + std::to_string(i))) == value;
    return n;
  };
  int n = 0;
  for (; n < 40 && left(3, "y", 4) == 4 && left(2, "x", 3) == 3; ++n)
    ASSERT_TRUE(put(1, "n" + std::to_string(n)));
  EXPECT_EQ(left(3, "y", 4), 0) << "after " << n << " puts";
  EXPECT_EQ(left(2, "x", 3), 3) << "after " << n << " puts";
}

// ---- A lock file as a fault or a crash left it ----

// Writes bytes over the file in place (the same file, as the system and
// every process that maps it know it).
bool WriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  const bool done = fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                    pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  return done;
}

// A store with a value, and beside it a reader slot of a process killed
// while it read: the bytes of both files then, kept under other names
// (hard links) to be put back as they were.
class DeadReaderStoreTest : public DerivedStoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Put(Key(data_.Folder()), "value"));
    plat::detail::ForgetDerivedStore();
    bool got = false;
    const pid_t reader =
        HoldingReader([&] { return Get(Key(data_.Folder())) == "value"; }, false, &got);
    ASSERT_GT(reader, 0);
    ASSERT_TRUE(got);
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    plat::detail::ForgetDerivedStore();
    store_ = testutil::ReadBytes(StorePath());
    lock_ = testutil::ReadBytes(LockPath());
    inode_ = StoreInode();
    ASSERT_EQ(link(StorePath().c_str(), (cache_.path() + "/kept-store").c_str()), 0);
    ASSERT_EQ(link(LockPath().c_str(), (cache_.path() + "/kept-lock").c_str()), 0);
  }
  // The store as it was, its lock file's bytes lock.
  bool PutBack(const std::string& lock) {
    unlink(StorePath().c_str());
    unlink(LockPath().c_str());
    return link((cache_.path() + "/kept-store").c_str(), StorePath().c_str()) == 0 &&
           link((cache_.path() + "/kept-lock").c_str(), LockPath().c_str()) == 0 &&
           WriteInPlace(StorePath(), store_) && WriteInPlace(LockPath(), lock);
  }
  // A new process: the value it finds (0), none (1) or another (2).
  int Reads() {
    return testutil::RunInChildWithin(20000, [&] {
      plat::detail::ForgetDerivedStore();
      const std::string got = Get(Key(data_.Folder()));
      return got == "value" ? 0 : got == "-" ? 1 : 2;
    });
  }

  std::string store_;
  std::string lock_;
  ino_t inode_ = 0;
};

// Every bit of the lock file's count of reader slots flipped beside the
// slot of a dead reader: no job ends by it; a count the file has no room
// for marks the store damaged and the next writer replaces both files;
// any other is read as it stands, the store checked and kept.
TEST_F(DeadReaderStoreTest, AFlippedReaderCountEndsNoJobAndAnUnsoundOneIsReplaced) {
  const plat::DerivedFolder folder = data_.Folder();
  std::uint32_t count = 0;
  std::memcpy(&count, lock_.data() + 56, 4);
  const std::size_t room = (lock_.size() - 128) / 64;
  ASSERT_GE(count, 1u);
  for (int bit = 0; bit < 32; ++bit) {
    std::string lock = lock_;
    lock[56 + bit / 8] = static_cast<char>(lock[56 + bit / 8] ^ (1 << (bit % 8)));
    ASSERT_TRUE(PutBack(lock)) << bit;
    // A job as kort runs one: reads in place, puts, writes once at the end.
    const int job = testutil::RunInChildWithin(20000, [&] {
      plat::detail::ForgetDerivedStore();
      plat::UseDerivedValuesInPlace();
      const std::string got = Get(Key(folder));
      Put(Key(folder, "job"), "job");
      plat::WriteDerivedValues();
      return got == "value" ? 0 : got == "-" ? 1 : 2;
    });
    const bool unsound = (count ^ (1u << bit)) > room;
    EXPECT_EQ(job, unsound ? 1 : 0) << bit;
    EXPECT_EQ(StoreInode() != inode_, unsound) << bit;
    // Either way the store serves the next jobs.
    EXPECT_EQ(testutil::RunInChildWithin(20000,
                                         [&] {
                                           plat::detail::ForgetDerivedStore();
                                           return Get(Key(folder, "job")) == "job" ? 0 : 1;
                                         }),
              0)
        << bit;
  }
}

// LMDB's lock of the reader table (the first word of its mutex, beside the
// slot of a dead reader) with a bit flipped, as a fault on the disk might:
// a word that stays taken (a thread of no process owns it, or threads are
// said to wait for it) is waited for by the first job only, within its
// bound; that job marks the lock file damaged and starts it afresh, the
// store checked and kept, and reads the value. The lock file then lets
// every job take its locks: the next reads at once, as one whose bound is
// a minute. ("Owner died" is LMDB's own to recover.)
TEST_F(DeadReaderStoreTest, AFlippedReadersLockHoldsUpOneJobAtMostAndTheStoreIsKept) {
  const plat::DerivedFolder folder = data_.Folder();
  for (const int bit : {0, 1, 7, 13, 22, 29, 30, 31}) {
    std::string lock = lock_;
    lock[8 + bit / 8] = static_cast<char>(lock[8 + bit / 8] ^ (1 << (bit % 8)));
    ASSERT_TRUE(PutBack(lock)) << bit;
    // A job as kort runs one, its bound 200 ms.
    EXPECT_EQ(testutil::RunInChildWithin(20000,
                                         [&] {
                                           plat::detail::ForgetDerivedStore();
                                           plat::detail::SetDerivedStoreReadersLockWait(200);
                                           plat::UseDerivedValuesInPlace();
                                           const std::string got = Get(Key(folder));
                                           Put(Key(folder, "job"), "job");
                                           plat::WriteDerivedValues();
                                           return got == "value" ? 0 : got == "-" ? 1 : 2;
                                         }),
              0)
        << bit;
    EXPECT_EQ(StoreInode(), inode_) << bit;
    const std::string now = testutil::ReadBytes(LockPath());
    ASSERT_GE(now.size(), 12u) << bit;
    std::uint32_t magic = 0, word = 0;
    std::memcpy(&magic, now.data(), 4);
    std::memcpy(&word, now.data() + 8, 4);
    EXPECT_EQ(magic, 0xBEEFC0DEu) << bit;
    EXPECT_EQ(word & 0x3fffffffu, 0u) << bit;
    EXPECT_EQ(testutil::RunInChildWithin(
                  20000,
                  [&] {
                    plat::detail::ForgetDerivedStore();
                    plat::detail::SetDerivedStoreReadersLockWait(60000);
                    return Get(Key(folder)) == "value" && Get(Key(folder, "job")) == "job" ? 0 : 1;
                  }),
              0)
        << bit;
  }
}

// A check that cannot run (no process for it, few descriptors to spare)
// leaves the store as it is: the process reads nothing from it and writes
// nothing into it, and the next process checks it and reads it.
TEST_F(DeadReaderStoreTest, ACheckThatCannotRunLeavesTheStoreAsItIs) {
  const plat::DerivedFolder folder = data_.Folder();
  auto job = [&] {
    plat::detail::ForgetDerivedStore();
    const std::string got = Get(Key(folder));
    Put(Key(folder, "new"), "new");
    return got == "value" ? 0 : got == "-" ? 1 : 2;
  };
  ASSERT_TRUE(PutBack(lock_));
  EXPECT_EQ(testutil::RunInChildWithin(20000,
                                       [&] {
                                         plat::detail::SetDerivedStoreCheckForkFails(true);
                                         return job();
                                       }),
            1);
  EXPECT_EQ(StoreInode(), inode_);
  EXPECT_EQ(Reads(), 0);
  EXPECT_EQ(testutil::RunInChildWithin(20000,
                                       [&] {
                                         plat::detail::ForgetDerivedStore();
                                         return Get(Key(folder, "new")) == "-" ? 0 : 1;
                                       }),
            0);
  // 5 to 7 descriptors to spare when the job starts.
  for (int spare = 5; spare <= 7; ++spare) {
    ASSERT_TRUE(PutBack(lock_));
    const int ended = testutil::RunInChildWithin(20000, [&] {
      int highest = 2;
      for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) >= 0) highest = fd;
      const struct rlimit few {
        static_cast<rlim_t>(highest + 1 + spare), static_cast<rlim_t>(highest + 1 + spare)
      };
      if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 9;
      return job();
    });
    EXPECT_TRUE(ended == 0 || ended == 1) << spare << ": " << ended;
    EXPECT_EQ(StoreInode(), inode_) << spare;
    EXPECT_EQ(Reads(), 0) << spare;
  }
}

// A check that could not run is not begun again for a few seconds: a
// process that writes at every call (and so looks at the store each time)
// goes on without the store meanwhile, without a child for every call.
TEST_F(DeadReaderStoreTest, ACheckThatCouldNotRunIsNotBegunAgainForAWhile) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(PutBack(lock_));
  EXPECT_EQ(testutil::RunInChildWithin(
                20000,
                [&] {
                  plat::detail::ForgetDerivedStore();
                  plat::detail::SetDerivedStoreCheckForkFails(true);
                  const std::uint64_t before = plat::detail::DerivedStoreChecksBegun();
                  for (int call = 0; call < 4; ++call) {
                    if (Put(Key(folder, "new"), "n")) return 1;
                  }
                  return plat::detail::DerivedStoreChecksBegun() - before == 1 ? 0 : 2;
                }),
            0);
  EXPECT_EQ(StoreInode(), inode_);
}

// How the process handles SIGCHLD does not change the check's verdict: a
// process that ignores it, or whose handler reaps every child, reads the
// sound store and keeps it.
void ReapEveryChild(int) {
  const int saved = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved;
}

TEST_F(DeadReaderStoreTest, TheChecksVerdictStandsWhateverTheProcessDoesWithChildren) {
  const plat::DerivedFolder folder = data_.Folder();
  for (int round = 0; round < 20; ++round) {
    const bool ignore = round % 2 == 0;
    ASSERT_TRUE(PutBack(lock_));
    EXPECT_EQ(testutil::RunInChildWithin(20000,
                                         [&] {
                                           if (ignore) {
                                             signal(SIGCHLD, SIG_IGN);
                                           } else {
                                             struct sigaction reap {};
                                             reap.sa_handler = ReapEveryChild;
                                             sigemptyset(&reap.sa_mask);
                                             sigaction(SIGCHLD, &reap, nullptr);
                                           }
                                           plat::detail::ForgetDerivedStore();
                                           return Get(Key(folder)) == "value" ? 0 : 1;
                                         }),
              0)
        << round;
    EXPECT_EQ(StoreInode(), inode_) << round;
  }
}

// The lock file of a process that was inside a write (LMDB's writer lock
// taken by its thread) and a read when the system went down, as it was
// then.
std::string LockFileOfACrash(const std::string& storePath) {
  int ready[2];
  if (pipe(ready) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    MDB_env* env = nullptr;
    MDB_txn* read = nullptr;
    MDB_txn* write = nullptr;
    const char c = mdb_env_create(&env) == MDB_SUCCESS &&
                           mdb_env_set_maxdbs(env, 4) == MDB_SUCCESS &&
                           mdb_env_open(env, storePath.c_str(), MDB_NOSUBDIR | MDB_NOTLS, 0600) ==
                               MDB_SUCCESS &&
                           mdb_txn_begin(env, nullptr, MDB_RDONLY, &read) == MDB_SUCCESS &&
                           mdb_txn_begin(env, nullptr, 0, &write) == MDB_SUCCESS
                       ? 'y'
                       : 'n';
    if (::write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  const bool inside = pid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
  const std::string bytes = inside ? testutil::ReadBytes(storePath + "-lock") : "";
  close(ready[0]);
  close(ready[1]);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return bytes;
}

// Such a lock file written back under a long-lived process: its next write
// ends within 5 s (LMDB's writer lock, found taken while the process holds
// the store file's own, is not waited for), and the store stays.
TEST_F(DerivedStoreTest, ALockFileAsACrashLeftItDoesNotHangTheNextWrite) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  plat::detail::ForgetDerivedStore();
  const std::string crashed = LockFileOfACrash(StorePath());
  ASSERT_FALSE(crashed.empty());
  const ino_t inode = StoreInode();
  int opened[2], written[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(written), 0);
  const pid_t host = fork();
  if (host == 0) {
    plat::detail::ForgetDerivedStore();
    char c = Get(Key(folder)) == "value" ? 'y' : 'n';
    if (write(opened[1], &c, 1) != 1 || read(written[0], &c, 1) != 1) _exit(2);
    const auto start = std::chrono::steady_clock::now();
    Put(Key(folder, "later"), "later");
    _exit(std::chrono::steady_clock::now() - start < std::chrono::seconds(5) ? 0 : 3);
  }
  ASSERT_GT(host, 0);
  // (The child's ends closed here: a child that dies is seen at once, and
  // one that hangs within the bound.)
  close(opened[1]);
  close(written[0]);
  char c = 0;
  struct pollfd answer = {opened[0], POLLIN, 0};
  const bool hostRead = poll(&answer, 1, 30000) == 1 && read(opened[0], &c, 1) == 1;
  EXPECT_EQ(c, 'y');
  const bool put = hostRead && WriteInPlace(LockPath(), crashed);
  if (put) {
    EXPECT_EQ(write(written[1], "w", 1), 1);
  }
  close(written[1]);
  close(opened[0]);
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; waited < 3000 && ended == 0; ++waited) {
    ended = waitpid(host, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(host, SIGKILL);
    waitpid(host, &status, 0);
  }
  ASSERT_TRUE(hostRead) << "the host did not read the store";
  ASSERT_TRUE(put);
  ASSERT_EQ(ended, host) << "the write waits for good";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(StoreInode(), inode);
}

// Such a lock file written back, in three rounds, under a long-lived
// process that keeps the store open and puts a value every 20 ms: the
// lock file is started afresh as soon as no process has it open (the host
// notices at its next write and lets go of its environment), and in every
// round a job beside it keeps its value within a few seconds, and so does
// the host; the store and its values stay.
TEST_F(DerivedStoreTest, ALockFileWrittenBackUnderAHostIsStartedAfreshAndValuesAreKept) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  plat::detail::ForgetDerivedStore();
  const std::string crashed = LockFileOfACrash(StorePath());
  ASSERT_FALSE(crashed.empty());
  const ino_t inode = StoreInode();
  // The host says 'y' once it has read the store, then 'k' for each value
  // it kept.
  int said[2];
  ASSERT_EQ(pipe2(said, O_NONBLOCK), 0);
  const pid_t host = fork();
  if (host == 0) {
    close(said[0]);
    plat::detail::ForgetDerivedStore();
    const char c = Get(Key(folder)) == "value" ? 'y' : 'n';
    if (write(said[1], &c, 1) != 1) _exit(2);
    for (int n = 0;; ++n) {
      if (Put(Key(folder, "host " + std::to_string(n % 50)), "h")) {
        [[maybe_unused]] const ssize_t told = write(said[1], "k", 1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_GT(host, 0);
  close(said[1]);
  // The next thing the host says within ms ('-' for nothing), what it said
  // before dropped when drop says so.
  auto heard = [&](int ms, bool drop) {
    char c = 0;
    while (drop && read(said[0], &c, 1) == 1) {
    }
    struct pollfd answer = {said[0], POLLIN, 0};
    return poll(&answer, 1, ms) == 1 && read(said[0], &c, 1) == 1 ? c : '-';
  };
  const bool hostRead = heard(30000, false) == 'y';
  for (int round = 0; hostRead && round < 3; ++round) {
    ASSERT_TRUE(WriteInPlace(LockPath(), crashed)) << round;
    const std::string item = "job " + std::to_string(round);
    bool kept = false;
    const auto start = std::chrono::steady_clock::now();
    while (!kept && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
      kept = testutil::RunInChildWithin(10000, [&] {
               plat::detail::ForgetDerivedStore();
               return Put(Key(folder, item), item) ? 0 : 1;
             }) == 0;
      if (!kept) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(kept) << "round " << round;
    EXPECT_EQ(heard(5000, true), 'k') << "round " << round;
  }
  kill(host, SIGKILL);
  waitpid(host, nullptr, 0);
  close(said[0]);
  ASSERT_TRUE(hostRead) << "the host did not read the store";
  EXPECT_EQ(StoreInode(), inode);
  plat::detail::ForgetDerivedStore();
  EXPECT_EQ(Get(Key(folder)), "value");
  for (int round = 0; round < 3; ++round) {
    const std::string item = "job " + std::to_string(round);
    EXPECT_EQ(Get(Key(folder, item)), item);
  }
}

// A lock file from another boot of the system (as a crash in a write left
// it) is started afresh before use: the store keeps its values and takes
// new ones at once.
TEST_F(DerivedStoreTest, ALockFileOfAnotherBootIsStartedAfreshAndTheValuesKept) {
  const plat::DerivedFolder folder = data_.Folder();
  plat::detail::SetDerivedStoreBootIdentity(1111);
  ASSERT_TRUE(Put(Key(folder), "value"));
  plat::detail::ForgetDerivedStore();
  const std::string crashed = LockFileOfACrash(StorePath());
  ASSERT_FALSE(crashed.empty());
  ASSERT_TRUE(WriteInPlace(LockPath(), crashed));
  const ino_t inode = StoreInode();
  plat::detail::SetDerivedStoreBootIdentity(2222);
  EXPECT_EQ(ReadsAndWritesInAChild(folder), 0);
  EXPECT_EQ(StoreInode(), inode);
  // LMDB's writer lock is free again, and processes of this boot use the
  // store as it is now.
  const std::string lock = testutil::ReadBytes(LockPath());
  ASSERT_GE(lock.size(), 68u);
  std::uint32_t writer = 0;
  std::memcpy(&writer, lock.data() + 64, 4);
  EXPECT_EQ(writer, 0u);
  EXPECT_EQ(Get(Key(folder, "later")), "later");
  EXPECT_EQ(Get(Key(folder)), "value");
  EXPECT_FALSE(plat::detail::DerivedStoreFoundDamaged());
}

// A store whose record of its lock file names no boot (as the version
// before wrote it) is taken over with its values: its lock file is started
// afresh once, as one of another boot.
TEST_F(DerivedStoreTest, AStoreWhoseLockRecordNamesNoBootKeepsItsValues) {
  const plat::DerivedFolder folder = data_.Folder();
  ASSERT_TRUE(Put(Key(folder), "value"));
  plat::detail::ForgetDerivedStore();
  struct stat lockSt {};
  ASSERT_EQ(stat(LockPath().c_str(), &lockSt), 0);
  // The record as that version wrote it: device, inode, size 32, "KDL1",
  // the checksum of the 24 bytes before.
  char record[32];
  const std::uint64_t device = lockSt.st_dev, inode = lockSt.st_ino;
  const std::uint32_t size = 32, magic = 0x314c444b;
  std::memcpy(record, &device, 8);
  std::memcpy(record + 8, &inode, 8);
  std::memcpy(record + 16, &size, 4);
  std::memcpy(record + 20, &magic, 4);
  const std::uint64_t sum = XXH3_64bits(record, 24);
  std::memcpy(record + 24, &sum, 8);
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  MDB_dbi uses = 0;
  ASSERT_EQ(mdb_env_create(&env), MDB_SUCCESS);
  ASSERT_EQ(mdb_env_set_maxdbs(env, 4), MDB_SUCCESS);
  ASSERT_EQ(mdb_env_open(env, StorePath().c_str(), MDB_NOSUBDIR, 0600), MDB_SUCCESS);
  ASSERT_EQ(mdb_txn_begin(env, nullptr, 0, &txn), MDB_SUCCESS);
  ASSERT_EQ(mdb_dbi_open(txn, "kort-uses-2", 0, &uses), MDB_SUCCESS);
  char key[48] = {};
  MDB_val k{sizeof key, key}, v{sizeof record, record};
  ASSERT_EQ(mdb_put(txn, uses, &k, &v, 0), MDB_SUCCESS);
  ASSERT_EQ(mdb_txn_commit(txn), MDB_SUCCESS);
  mdb_env_close(env);
  const ino_t before = StoreInode();
  EXPECT_EQ(ReadsAndWritesInAChild(folder), 0);
  EXPECT_EQ(StoreInode(), before);
  EXPECT_EQ(Get(Key(folder)), "value");
  EXPECT_EQ(Get(Key(folder, "later")), "later");
}

}  // namespace
