#include "platform/src/store_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_util.h"

namespace {

using plat::detail::Verdict;
using testutil::TempDir;

template <typename T>
void Set(std::string& bytes, std::size_t at, T v) {
  std::memcpy(&bytes[at], &v, sizeof v);
}

template <typename T>
T Get(const std::string& bytes, std::size_t at) {
  T v;
  std::memcpy(&v, &bytes[at], sizeof v);
  return v;
}

// ---- A store file written page by page ----
//
// Page 0 and 1 the meta pages (the state checked is transaction 5, on
// page 1); 2 the table of tables, a leaf naming the table "t"; 3 the root
// of "t", a branch over the leaves 4 and 5; 5 holds a record of 5,000
// bytes on the run 6-7; 8 a free page; 9 the free pages' table, a leaf
// listing page 8. The state ends at page 9.
constexpr std::size_t kPage = 4096;
constexpr std::uint64_t kTxn = 5;
constexpr std::size_t kTables = 40;  // in a meta page: the free table, then the main
constexpr std::size_t kTableSize = 48;

struct Node {
  std::string key;
  std::string data;           // a leaf's
  std::uint16_t flags = 0;    // a leaf's
  std::uint64_t child = 0;    // a branch's
  std::uint32_t bigSize = 0;  // a leaf's record on a run: its size (data the run's page)
};

std::string Table(std::uint16_t depth, std::uint64_t branch, std::uint64_t leaf,
                  std::uint64_t overflow, std::uint64_t entries, std::uint64_t root,
                  std::uint32_t pad = 0) {
  std::string t(kTableSize, '\0');
  Set(t, 0, pad);
  Set(t, 6, depth);
  Set(t, 8, branch);
  Set(t, 16, leaf);
  Set(t, 24, overflow);
  Set(t, 32, entries);
  Set(t, 40, root);
  return t;
}

void PutPage(std::string& file, std::uint64_t number, std::uint16_t kind,
             const std::vector<Node>& nodes) {
  const std::size_t at = number * kPage;
  Set(file, at, number);
  Set(file, at + 10, kind);
  std::size_t upper = kPage;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    std::string node(8, '\0');
    if (kind == 0x01) {
      Set(node, 0, static_cast<std::uint16_t>(n.child));
      Set(node, 2, static_cast<std::uint16_t>(n.child >> 16));
      Set(node, 4, static_cast<std::uint16_t>(n.child >> 32));
    } else {
      const std::uint32_t size = n.bigSize ? n.bigSize : static_cast<std::uint32_t>(n.data.size());
      Set(node, 0, static_cast<std::uint16_t>(size));
      Set(node, 2, static_cast<std::uint16_t>(size >> 16));
      Set(node, 4, n.flags);
    }
    Set(node, 6, static_cast<std::uint16_t>(n.key.size()));
    node += n.key;
    if (kind != 0x01) node += n.data;
    if (node.size() % 2) node += '\0';
    upper -= node.size();
    file.replace(at + upper, node.size(), node);
    Set(file, at + 16 + 2 * i, static_cast<std::uint16_t>(upper));
  }
  Set(file, at + 12, static_cast<std::uint16_t>(16 + 2 * nodes.size()));
  Set(file, at + 14, static_cast<std::uint16_t>(upper));
}

std::string NamedTable() { return Table(2, 1, 2, 2, 5, 3); }

std::string StoreFile() {
  std::string file(10 * kPage, '\0');
  for (std::uint64_t m = 0; m < 2; ++m) {
    const std::size_t at = m * kPage;
    Set(file, at, m);
    Set(file, at + 10, std::uint16_t{0x08});
    Set(file, at + 16, std::uint32_t{0xBEEFC0DE});
    Set(file, at + 20, std::uint32_t{1});
    file.replace(at + kTables, kTableSize, Table(1, 0, 1, 0, 1, 9, kPage));
    file.replace(at + kTables + kTableSize, kTableSize, Table(1, 0, 1, 0, 1, 2));
    Set(file, at + 136, std::uint64_t{9});
    Set(file, at + 144, kTxn - 1 + m);
  }
  PutPage(file, 2, 0x02, {{"t", NamedTable(), 0x02}});
  PutPage(file, 3, 0x01, {{"", "", 0, 4}, {"m", "", 0, 5}});
  PutPage(file, 4, 0x02, {{"a", "1"}, {"b", "22"}, {"c", "333"}});
  PutPage(file, 5, 0x02, {{"m", "x"}, {"n", std::string("\x06\0\0\0\0\0\0\0", 8), 0x01, 0, 5000}});
  Set(file, 6 * kPage, std::uint64_t{6});
  Set(file, 6 * kPage + 10, std::uint16_t{0x04});
  Set(file, 6 * kPage + 12, std::uint32_t{2});
  std::string freeList(16, '\0');
  Set(freeList, 0, std::uint64_t{1});
  Set(freeList, 8, std::uint64_t{8});
  PutPage(file, 9, 0x02, {{std::string("\x03\0\0\0\0\0\0\0", 8), freeList}});
  return file;
}

// Where node i of a page lies in the file.
std::size_t NodeAt(const std::string& file, std::uint64_t page, std::size_t i) {
  return page * kPage + Get<std::uint16_t>(file, page * kPage + 16 + 2 * i);
}

// Where the record of "t" (its table) lies in the table of tables' leaf.
std::size_t NamedTableAt(const std::string& file) { return NodeAt(file, 2, 0) + 8 + 1; }

// The check of the file's pages: 'S' sound, 'U' unsound, or 'X' for a
// check that died. Run in a child on the bytes followed by a page no read
// may reach, so that a read past the map shows as a failure of the case.
char Check(const std::string& file, std::uint64_t txn = kTxn) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::size_t size = file.size();
    const std::size_t mapped = (size + kPage - 1) / kPage * kPage;
    void* map =
        mmap(nullptr, mapped + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) _exit('?');
    auto* bytes = static_cast<unsigned char*>(map);
    std::memcpy(bytes + (mapped - size), file.data(), size);
    mprotect(bytes + mapped, kPage, PROT_NONE);
    _exit(plat::detail::MappedPagesSound(bytes + (mapped - size), size, txn) ? 'S' : 'U');
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return '?';
  return WIFEXITED(status) ? static_cast<char>(WEXITSTATUS(status)) : 'X';
}

TEST(StorePageWalk, AWholeStoreIsSoundAndOnlyItsOwnStateIsLookedAt) {
  EXPECT_EQ(Check(StoreFile()), 'S');
  EXPECT_EQ(Check(StoreFile(), kTxn + 1), 'U');  // no meta page of that state
  // The file's own pages, and a file that cannot be read.
  const TempDir dir;
  const std::string path = dir.Native("store.mdb");
  ASSERT_TRUE(testutil::WriteBytes(path, StoreFile()));
  EXPECT_EQ(plat::detail::PagesSound(path, kTxn), Verdict::kSound);
  ASSERT_TRUE(testutil::WriteBytes(path, ""));
  EXPECT_EQ(plat::detail::PagesSound(path, kTxn), Verdict::kUnsound);
  EXPECT_EQ(plat::detail::PagesSound(dir.Native("none.mdb"), kTxn), Verdict::kUnknown);
}

// Each damage is one that only its own check of the walk sees: the rest of
// the file is as the walk wants it.
struct Damage {
  const char* what;
  std::function<void(std::string&)> done;
};

void ExpectEachUnsound(const std::vector<Damage>& damages) {
  for (const Damage& d : damages) {
    std::string file = StoreFile();
    d.done(file);
    EXPECT_EQ(Check(file), 'U') << d.what;
  }
}

TEST(StorePageWalk, APageHeadNotOfItsPlaceIsUnsound) {
  ExpectEachUnsound({
      {"a page naming another number", [](std::string& f) { Set(f, 4 * kPage, std::uint64_t{8}); }},
      {"a leaf flagged as a branch",
       [](std::string& f) { Set(f, 4 * kPage + 10, std::uint16_t{0x01}); }},
      {"a leaf at the depth of a branch",
       [](std::string& f) { Set(f, NamedTableAt(f) + 6, std::uint16_t{3}); }},
      {"bounds out of order",
       [](std::string& f) {
         Set(f, 4 * kPage + 14,
             static_cast<std::uint16_t>(Get<std::uint16_t>(f, 4 * kPage + 12) - 2));
       }},
      {"a node offset cut in half",
       [](std::string& f) { Set(f, 4 * kPage + 12, std::uint16_t{16 + 2 * 3 + 1}); }},
  });
}

TEST(StorePageWalk, ANodeOrRecordReachingOutOfItsPageIsUnsound) {
  ExpectEachUnsound({
      {"a node in the page's free room",
       [](std::string& f) {
         Set(f, 4 * kPage + 16,
             static_cast<std::uint16_t>(Get<std::uint16_t>(f, 4 * kPage + 14) - 8));
       }},
      // (The last page: a read of the node's head past it leaves the map.)
      {"a node offset past the page",
       [](std::string& f) { Set(f, 9 * kPage + 16, std::uint16_t{kPage - 4}); }},
      {"a branch's key past the page",
       [](std::string& f) { Set(f, NodeAt(f, 3, 1) + 6, std::uint16_t{kPage}); }},
      {"a record past the page",
       [](std::string& f) { Set(f, NodeAt(f, 4, 2), std::uint16_t{4000}); }},
      {"a table's record not flagged as one",
       [](std::string& f) { Set(f, NodeAt(f, 2, 0) + 4, std::uint16_t{0}); }},
      {"a free list whose count is not its size",
       [](std::string& f) { Set(f, NodeAt(f, 9, 0) + 8 + 8, std::uint64_t{2}); }},
  });
}

TEST(StorePageWalk, ARunNotAsItsRecordSaysIsUnsound) {
  ExpectEachUnsound({
      {"a run naming another page", [](std::string& f) { Set(f, 6 * kPage, std::uint64_t{7}); }},
      {"a run of another kind",
       [](std::string& f) { Set(f, 6 * kPage + 10, std::uint16_t{0x02}); }},
      {"a run shorter than its record",
       [](std::string& f) { Set(f, 6 * kPage + 12, std::uint32_t{1}); }},
      // The free table empty and the state ending at page 7; the record's
      // run, as its head and its table say, three pages from page 6.
      {"a run reaching past the state's last page",
       [](std::string& f) {
         for (std::uint64_t m = 0; m < 2; ++m) {
           f.replace(m * kPage + kTables, kTableSize,
                     Table(0, 0, 0, 0, 0, ~std::uint64_t{0}, kPage));
           Set(f, m * kPage + 136, std::uint64_t{7});
         }
         Set(f, NodeAt(f, 5, 1), std::uint16_t{9000});
         Set(f, 6 * kPage + 12, std::uint32_t{3});
         f.replace(NamedTableAt(f), kTableSize, Table(2, 1, 2, 3, 5, 3));
       }},
  });
}

TEST(StorePageWalk, TreesThatAreNotTheirTablesAreUnsound) {
  ExpectEachUnsound({
      // Both children the same leaf, the table's counts those of that walk.
      {"a page reached twice",
       [](std::string& f) {
         Set(f, NodeAt(f, 3, 1), std::uint16_t{4});
         f.replace(NamedTableAt(f), kTableSize, Table(2, 1, 2, 0, 6, 3));
       }},
      {"table counts off", [](std::string& f) { Set(f, NamedTableAt(f) + 32, std::uint64_t{6}); }},
      {"a free page that is in a tree",
       [](std::string& f) { Set(f, NodeAt(f, 9, 0) + 8 + 8 + 8, std::uint64_t{4}); }},
      // A page that names itself and would be whole, past the state's end.
      {"a page past the state's end",
       [](std::string& f) {
         f += f.substr(5 * kPage, kPage);
         Set(f, 10 * kPage, std::uint64_t{10});
         Set(f, NodeAt(f, 3, 1), std::uint16_t{10});
       }},
      // Pages the trees do not reach, past the file's end.
      {"a state ending past the file",
       [](std::string& f) {
         for (std::uint64_t m = 0; m < 2; ++m) Set(f, m * kPage + 136, std::uint64_t{20});
       }},
  });
}

// ---- The lock file ----
//
// LMDB's head (magic, format, count of slots in use at byte 56), its
// writer mutex at 64, then 126 slots of 64 bytes (the process id at 8).
constexpr std::size_t kLockSize = 128 + 126 * 64;

std::string LockFile(std::uint32_t count, std::int32_t firstPid) {
  std::string f(kLockSize, '\0');
  Set(f, 0, std::uint32_t{0xBEEFC0DE});
  Set(f, 4, std::uint32_t{0x10001});
  Set(f, 56, count);
  Set(f, 128 + 8, firstPid);
  return f;
}

// Opens a lock file of these bytes; -1 when it cannot be written.
int LockFd(const TempDir& dir, const std::string& bytes) {
  const std::string path = dir.Native("store.mdb-lock");
  if (!testutil::WriteBytes(path, bytes)) return -1;
  return plat::detail::OpenLockFile(path);
}

// A process id no process has now (a child that has ended and been reaped).
pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(StoreLockFile, ASlotOfAGoneProcessIsDeadAndOnlyTheSlotsCountedAreLookedAt) {
  const TempDir dir;
  const pid_t gone = GonePid();
  int fd = LockFd(dir, LockFile(1, gone));
  EXPECT_EQ(plat::detail::DeadReaderSlots(fd), 1);
  EXPECT_TRUE(plat::detail::KeepReaderTable(fd));
  close(fd);
  // A slot past the count is none (LMDB's too).
  fd = LockFd(dir, LockFile(0, gone));
  EXPECT_EQ(plat::detail::DeadReaderSlots(fd), 0);
  EXPECT_FALSE(plat::detail::KeepReaderTable(fd));
  close(fd);
  // A file LMDB has yet to make: nothing to keep, nothing dead.
  fd = LockFd(dir, "");
  EXPECT_FALSE(plat::detail::KeepReaderTable(fd));
  close(fd);
}

TEST(StoreLockFile, ALockFileNotOfLmdbsFormOrCutShortDoesNotReadSoundly) {
  const TempDir dir;
  const pid_t gone = GonePid();
  std::vector<std::pair<const char*, std::string>> files;
  std::string f = LockFile(1, gone);
  Set(f, 0, std::uint32_t{0xBEEFC0DF});
  files.emplace_back("another magic", f);
  f = LockFile(1, gone);
  Set(f, 4, std::uint32_t{0x10002});
  files.emplace_back("another format", f);
  files.emplace_back("cut within its head", LockFile(1, gone).substr(0, 100));
  files.emplace_back("cut within its slots", LockFile(3, gone).substr(0, 128 + 2 * 64));
  files.emplace_back("a slot of no process id", LockFile(1, -5));
  for (const auto& [what, bytes] : files) {
    const int fd = LockFd(dir, bytes);
    EXPECT_EQ(plat::detail::DeadReaderSlots(fd), -1) << what;
    close(fd);
  }
}

// A lock word (of the writer's or the readers' mutex) that a thread could
// not take without waiting: one that names a thread, or says that threads
// wait for it while none holds it (never so but after the owner's death,
// which the system marks). Free: none, or its owner died and the system
// said so (LMDB takes it over), waiters or not.
TEST(StoreLockFile, ALockIsTakenWhileItNamesAThreadOrWaitersOnNoOwner) {
  const TempDir dir;
  const std::pair<std::uint32_t, bool> words[] = {
      {0, false},          {4242, true},        {0x80000000, true}, {0x80001092, true},
      {0x40000000, false}, {0xC0000000, false}, {0x40001092, true},
  };
  for (const auto& [word, taken] : words) {
    std::string f = LockFile(0, 0);
    Set(f, 64, word);
    Set(f, 8, word);
    const int fd = LockFd(dir, f);
    EXPECT_EQ(plat::detail::WriterLockTaken(fd), taken) << std::hex << word;
    EXPECT_EQ(plat::detail::ReadersLockFreeWithin(fd, 50'000'000), !taken) << std::hex << word;
    EXPECT_EQ(plat::detail::LookAtLockFile(fd).readersLockFree, !taken) << std::hex << word;
    close(fd);
  }
}

// The readers' lock held a moment by another process's thread is waited
// for within the bound; one held past it is not.
TEST(StoreLockFile, AReadersLockFreedWithinTheBoundIsWaitedFor) {
  const TempDir dir;
  std::string f = LockFile(0, 0);
  Set(f, 8, std::uint32_t{4242});
  const int fd = LockFd(dir, f);
  ASSERT_GE(fd, 0);
  std::thread owner([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint32_t free = 0;
    EXPECT_EQ(pwrite(fd, &free, 4, 8), 4);
  });
  EXPECT_TRUE(plat::detail::ReadersLockFreeWithin(fd, 5'000'000'000));
  owner.join();
  Set(f, 8, std::uint32_t{4242});
  const int held = LockFd(dir, f);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plat::detail::ReadersLockFreeWithin(held, 200'000'000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  close(held);
  close(fd);
}

// A lock file marked damaged is known so by every reading of it, its
// slots still read.
TEST(StoreLockFile, ALockFileMarkedDamagedIsKnownSo) {
  const TempDir dir;
  const pid_t gone = GonePid();
  const int fd = LockFd(dir, LockFile(1, gone));
  EXPECT_FALSE(plat::detail::LockFileMarkedDamaged(fd));
  EXPECT_FALSE(plat::detail::LookAtLockFile(fd).marked);
  ASSERT_TRUE(plat::detail::MarkLockFileDamaged(fd));
  EXPECT_TRUE(plat::detail::LockFileMarkedDamaged(fd));
  const plat::detail::LockFileLook look = plat::detail::LookAtLockFile(fd);
  EXPECT_TRUE(look.marked);
  EXPECT_EQ(look.dead, 1);
  close(fd);
}

// Started afresh: a lock file no process has open is cut to nothing, its
// store checked first when a slot in it is a dead process's, and left as
// it is when the store is not sound. One a process has open (LMDB's lock
// of its first byte held) is left as it is, the store not checked.
TEST(StoreLockFile, ALockFileIsStartedAfreshOnlyWhenNoProcessHasItOpen) {
  const TempDir dir;
  const std::string path = dir.Native("store.mdb-lock");
  int checks = 0;
  auto check = [&](Verdict v) {
    return [&checks, v] {
      ++checks;
      return v;
    };
  };
  ASSERT_TRUE(testutil::WriteBytes(path, LockFile(0, 0)));
  EXPECT_EQ(plat::detail::StartLockFileAfresh(path, check(Verdict::kUnsound)), Verdict::kSound);
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(testutil::ReadBytes(path), "");
  const std::string dead = LockFile(1, GonePid());
  ASSERT_TRUE(testutil::WriteBytes(path, dead));
  EXPECT_EQ(plat::detail::StartLockFileAfresh(path, check(Verdict::kUnsound)), Verdict::kUnsound);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(testutil::ReadBytes(path), dead);
  EXPECT_EQ(plat::detail::StartLockFileAfresh(path, check(Verdict::kSound)), Verdict::kSound);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(testutil::ReadBytes(path), "");
  // Another process holds the first byte's lock as LMDB does.
  ASSERT_TRUE(testutil::WriteBytes(path, dead));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    const char c = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_GT(holder, 0);
  close(ready[1]);
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(plat::detail::StartLockFileAfresh(path, check(Verdict::kSound)), Verdict::kUnknown);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(testutil::ReadBytes(path), dead);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// ---- The check in a child ----

TEST(StoreCheckInChild, TheVerdictIsTheChildsOwnADeathIsUnsoundAndNoChildKnowsNothing) {
  EXPECT_EQ(plat::detail::CheckInChild([] { return Verdict::kSound; }), Verdict::kSound);
  EXPECT_EQ(plat::detail::CheckInChild([] { return Verdict::kUnsound; }), Verdict::kUnsound);
  EXPECT_EQ(plat::detail::CheckInChild([] { return Verdict::kUnknown; }), Verdict::kUnknown);
  EXPECT_EQ(plat::detail::CheckInChild([] {
              raise(SIGSEGV);
              return Verdict::kSound;
            }),
            Verdict::kUnsound);
  plat::detail::SetCheckForkFailsForTest(true);
  EXPECT_EQ(plat::detail::CheckInChild([] { return Verdict::kSound; }), Verdict::kUnknown);
  plat::detail::SetCheckForkFailsForTest(false);
}

// A check past its time limit is ended, and knows nothing.
TEST(StoreCheckInChild, ACheckPastItsLimitIsKilledAndKnowsNothing) {
  plat::detail::SetCheckLimitForTest(300);
  const auto start = std::chrono::steady_clock::now();
  const Verdict v = plat::detail::CheckInChild([] {
    pause();
    return Verdict::kUnsound;
  });
  const auto took = std::chrono::steady_clock::now() - start;
  plat::detail::SetCheckLimitForTest(0);
  EXPECT_EQ(v, Verdict::kUnknown);
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The check gets its descriptors back in the child: it answers in a
// process with few to spare (here two, which its pipe takes).
TEST(StoreCheckInChild, TheChildHasTheParentsDescriptorsToSpare) {
  const TempDir dir;
  const std::string path = dir.Native("file");
  ASSERT_TRUE(testutil::WriteBytes(path, "x"));
  const pid_t pid = fork();
  if (pid == 0) {
    int highest = 2;
    for (int i = 0; i < 20; ++i) highest = std::max(highest, dup(0));
    const struct rlimit few { static_cast<rlim_t>(highest + 3), static_cast<rlim_t>(highest + 3) };
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
    const Verdict v = plat::detail::CheckInChild([&] {
      for (int i = 0; i < 10; ++i)
        if (open(path.c_str(), O_RDONLY) < 0) return Verdict::kUnknown;
      return Verdict::kSound;
    });
    _exit(v == Verdict::kSound ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
