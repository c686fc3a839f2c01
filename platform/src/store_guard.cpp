#include "store_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bounded_wait.h"
#include "syscall_count.h"

namespace plat::detail {
namespace {

// In place of LMDB's magic: the lock file is damaged (MarkLockFileDamaged).
constexpr std::uint32_t kDamagedMagic = 0x44474d44;  // "DMGD"

// The lock file: a head of two cache lines, then the reader slots, a cache
// line each (the transaction a slot reads, then its process's id). The
// first line: the magic, LMDB's format of the file, the readers' mutex,
// the last transaction and the count of slots in use; the second: the
// writer's mutex. Both mutexes are robust mutexes of the processes: the
// first word the thread id of the owner, with "owner died" (set by the
// system when the owner ended holding it) and "waiters" above.
constexpr std::size_t kReaderTableAt = 128;
constexpr std::size_t kSlotSize = 64;
constexpr std::size_t kSlotPidAt = 8;
constexpr std::size_t kLockFormatAt = 4;
constexpr std::size_t kReaderMutexAt = 8;
constexpr std::size_t kReaderCountAt = 56;
constexpr std::size_t kWriterMutexAt = 64;
constexpr std::uint32_t kLockFormat = 0x10001;  // LMDB 0.9's, its mutexes POSIX ones
constexpr std::uint32_t kLockOwnerMask = 0x3fffffff;
constexpr std::uint32_t kLockOwnerDied = 0x40000000;
constexpr std::uint32_t kLockWaiters = 0x80000000;
// The slots read at once (LMDB's 126, and room for more); a count past
// this is read in a second piece.
constexpr std::size_t kSlotsAtOnce = 256;
// The most slots of a lock file read at all (LMDB's own bound is far
// lower: a reader table is sized when the store is opened).
constexpr std::size_t kMostSlots = 1 << 16;

// A child that checks the store longer than this is taken to hang (and
// the store is left unchecked).
constexpr std::int64_t kCheckMs = 30'000;
// What a check child says before it ends.
constexpr char kSaidSound = 'S';
constexpr char kSaidUnsound = 'U';
constexpr char kSaidUnknown = 'N';

// LMDB's format of the lock file: as the library in use wrote or accepted
// it when this process first opened a store (kLockFormat until then).
std::atomic<std::uint32_t> lockFormat{kLockFormat};
std::atomic<bool> lockFormatNoted{false};

std::atomic<bool> checkForkFails{false};
std::atomic<std::int64_t> testCheckMs{0};
std::atomic<std::uint64_t> testBoot{0};

// A lock of one byte of a file at offset: of type F_RDLCK, F_WRLCK or
// F_UNLCK, for fcntl.
struct flock ByteLock(short type, off_t offset) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  return lock;
}

// Reads size bytes at offset whole (a short file or an error: false).
bool ReadAt(int fd, unsigned char* to, std::size_t size, std::size_t offset) {
  std::size_t done = 0;
  while (done < size) {
    CountSystemCalls();
    const ssize_t n = pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t NowMs() { return MonotonicNs() / 1'000'000; }

// Whether a mutex word lets the next thread take the mutex without
// waiting: no owner, and waiters only beside "owner died".
bool MutexWordFree(std::uint32_t word) {
  return (word & kLockOwnerMask) == 0 &&
         ((word & kLockWaiters) == 0 || (word & kLockOwnerDied) != 0);
}

// The word of the mutex at offset; false when it cannot be read.
bool MutexWordAt(int lockFd, std::size_t offset, std::uint32_t& word) {
  unsigned char bytes[4];
  if (lockFd < 0 || !ReadAt(lockFd, bytes, sizeof bytes, offset)) return false;
  word = At<std::uint32_t>(bytes);
  return true;
}

// What a reading of the lock file found: whether its head is LMDB's
// (magic and format; marked damaged is one), whether the lock of its
// reader table was free, whether it reads soundly, and the process ids of
// its slots in use.
struct LockFileReading {
  bool head = false;
  bool marked = false;
  bool readersLockFree = false;
  bool sound = false;
  std::vector<pid_t> readers;
};

// Reads the lock file within its own bounds: the head, then the slots the
// count says are in use, each of them within the file and the room its
// size gives. True when it reads soundly.
bool ReadLockFile(int fd, LockFileReading& reading) {
  struct stat st {};
  CountSystemCalls();
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) < kReaderTableAt)
    return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::size_t room = (size - kReaderTableAt) / kSlotSize;
  std::vector<unsigned char> bytes(
      std::min(size, kReaderTableAt + std::min(room, kSlotsAtOnce) * kSlotSize));
  if (!ReadAt(fd, bytes.data(), bytes.size(), 0)) return false;
  const std::uint32_t magic = At<std::uint32_t>(bytes.data());
  reading.marked = magic == kDamagedMagic;
  reading.head = (magic == kLmdbMagic || reading.marked) &&
                 At<std::uint32_t>(bytes.data() + kLockFormatAt) == lockFormat.load();
  reading.readersLockFree = MutexWordFree(At<std::uint32_t>(bytes.data() + kReaderMutexAt));
  const std::size_t count = At<std::uint32_t>(bytes.data() + kReaderCountAt);
  if (!reading.head || count > room || count > kMostSlots) return false;
  const std::size_t end = kReaderTableAt + count * kSlotSize;
  if (end > bytes.size()) {
    const std::size_t had = bytes.size();
    bytes.resize(end);
    if (!ReadAt(fd, bytes.data() + had, end - had, had)) return false;
  }
  for (std::size_t at = kReaderTableAt; at < end; at += kSlotSize) {
    const std::int32_t pid = At<std::int32_t>(bytes.data() + at + kSlotPidAt);
    if (pid < 0) return false;
    if (pid > 0) reading.readers.push_back(pid);
  }
  reading.sound = true;
  return true;
}

// How many of the slots' processes are gone.
int DeadAmong(int lockFd, std::vector<pid_t>& slots) {
  if (slots.empty()) return 0;
  const pid_t self = getpid();
  std::sort(slots.begin(), slots.end());
  int dead = 0;
  for (std::size_t i = 0; i < slots.size();) {
    const pid_t pid = slots[i];
    std::size_t j = i;
    while (j < slots.size() && slots[j] == pid) ++j;
    if (pid != self) {
      struct flock lock = ByteLock(F_WRLCK, pid);
      CountSystemCalls();
      if (fcntl(lockFd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK)
        dead += static_cast<int>(j - i);
    }
    i = j;
  }
  return dead;
}

// Reaps the child pid: at once when it has ended, else within a bound
// (killed first when kill says so, or once the bound has passed). True
// when this process reaped it (its status in status); false when it was
// no longer this process's to reap.
bool ReapChild(pid_t pid, bool kill, int& status) {
  bool gone = false;  // no longer this process's child
  const auto reaped = [&] {
    CountSystemCalls();
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return Try::kDone;
    if (ended == 0 || errno == EINTR) return Try::kAgain;
    gone = true;
    return Try::kFailed;
  };
  // Killed at once when kill says so, else 2 s after its verdict; one that
  // outlives that by 5 s is left (an unkillable child).
  if (TryWithin(kill ? 0 : 2'000'000'000, reaped)) return true;
  if (gone) return false;
  ::kill(pid, SIGKILL);  // (still this process's child: its id is not reused)
  return TryWithin(5'000'000'000, reaped);
}

}  // namespace

int OpenLockFile(const std::string& lockPath) {
  CountSystemCalls();
  const int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0 || (errno != EACCES && errno != EROFS)) return fd;
  CountSystemCalls();
  return open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

void NoteLockFormat(int lockFd) {
  if (lockFd < 0 || lockFormatNoted.load(std::memory_order_relaxed)) return;
  unsigned char head[8];
  if (!ReadAt(lockFd, head, sizeof head, 0) || At<std::uint32_t>(head) != kLmdbMagic) return;
  lockFormat.store(At<std::uint32_t>(head + kLockFormatAt));
  lockFormatNoted.store(true);
}

bool KeepReaderTable(int lockFd) {
  if (lockFd < 0) return false;
  LockFileReading reading;
  // (A file that is not LMDB's, or not yet, is LMDB's to judge or start.)
  if (!ReadLockFile(lockFd, reading) && !reading.head) return false;
  return !reading.sound || !reading.readers.empty();
}

bool HoldReaderTable(int lockFd, bool hold) {
  if (lockFd < 0) return false;
  // A lock of the open file itself: it stands against LMDB's locks of this
  // process as against another process's.
  struct flock lock = ByteLock(hold ? F_RDLCK : F_UNLCK, 0);
  CountSystemCalls();
  return fcntl(lockFd, F_OFD_SETLK, &lock) == 0;
}

LockFileLook LookAtLockFile(int lockFd) {
  LockFileLook look;
  if (lockFd < 0) return look;
  LockFileReading reading;
  const bool sound = ReadLockFile(lockFd, reading);
  look.marked = reading.marked;
  look.readersLockFree = reading.head && reading.readersLockFree;
  look.dead = sound ? DeadAmong(lockFd, reading.readers) : -1;
  return look;
}

int DeadReaderSlots(int lockFd) { return LookAtLockFile(lockFd).dead; }

bool WriterLockTaken(int lockFd) {
  std::uint32_t word = 0;
  return !MutexWordAt(lockFd, kWriterMutexAt, word) || !MutexWordFree(word);
}

bool ReadersLockFreeWithin(int lockFd, std::int64_t limitNs) {
  return TryWithin(limitNs, [lockFd] {
    std::uint32_t word = 0;
    if (!MutexWordAt(lockFd, kReaderMutexAt, word)) return Try::kFailed;
    return MutexWordFree(word) ? Try::kDone : Try::kAgain;
  });
}

bool MarkLockFileDamaged(int lockFd) {
  if (lockFd < 0) return false;
  unsigned char mark[4];
  std::memcpy(mark, &kDamagedMagic, sizeof mark);
  CountSystemCalls();
  return pwrite(lockFd, mark, sizeof mark, 0) == static_cast<ssize_t>(sizeof mark);
}

bool LockFileMarkedDamaged(int lockFd) {
  unsigned char magic[4];
  return lockFd >= 0 && ReadAt(lockFd, magic, sizeof magic, 0) &&
         At<std::uint32_t>(magic) == kDamagedMagic;
}

Verdict CheckInChild(const std::function<Verdict()>& check) {
  const std::int64_t test = testCheckMs.load(std::memory_order_relaxed);
  const std::int64_t limit = test ? test : kCheckMs;
  int verdictPipe[2];
  CountSystemCalls();
  if (checkForkFails.load(std::memory_order_relaxed) || pipe2(verdictPipe, O_CLOEXEC) != 0)
    return Verdict::kUnknown;
  CountSystemCalls();
  const pid_t pid = fork();
  if (pid == 0) {
    // A fault ends the child quietly: no handler of the parent's runs, no
    // core is written, LMDB's own message goes nowhere.
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGALRM, SIGPIPE})
      ::signal(signal, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    const struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
    // The parent's descriptors are not the check's: given back, they leave
    // it room in a process that has few to spare.
    close(verdictPipe[0]);
    int out = verdictPipe[1];
    if (out <= STDERR_FILENO) out = fcntl(out, F_DUPFD, STDERR_FILENO + 1);
    if (out > 3) close_range(3, static_cast<unsigned>(out) - 1, 0);
    close_range(static_cast<unsigned>(out) + 1, ~0U, 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) close(null);
    // (A bound of its own, should the parent be gone.)
    alarm(static_cast<unsigned>(limit / 1000 + 30));
    const Verdict v = check();
    const char said = v == Verdict::kSound     ? kSaidSound
                      : v == Verdict::kUnsound ? kSaidUnsound
                                               : kSaidUnknown;
    _exit(write(out, &said, 1) == 1 ? 0 : 1);
  }
  close(verdictPipe[1]);
  if (pid < 0) {
    close(verdictPipe[0]);
    return Verdict::kUnknown;
  }
  // The verdict, or the pipe closed without one (the child died), within
  // the time limit.
  char said = 0;
  bool answered = false;
  bool closed = false;
  const std::int64_t deadline = NowMs() + limit;
  for (std::int64_t left = limit; left > 0 && !answered && !closed; left = deadline - NowMs()) {
    struct pollfd p {
      verdictPipe[0], POLLIN, 0
    };
    CountSystemCalls();
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    CountSystemCalls();
    const ssize_t n = read(verdictPipe[0], &said, 1);
    if (n == 1)
      answered = true;
    else if (n == 0)
      closed = true;
    else if (errno != EINTR)
      break;
  }
  close(verdictPipe[0]);
  // Reaped: the child ends at once after its verdict; one past the limit
  // is killed. (A child another hand reaped, or that the system reaped for
  // a process that ignores SIGCHLD, is no longer this process's child.)
  int status = 0;
  const bool reaped = ReapChild(pid, !answered && !closed, status);
  if (answered) {
    return said == kSaidSound     ? Verdict::kSound
           : said == kSaidUnsound ? Verdict::kUnsound
                                  : Verdict::kUnknown;
  }
  if (!closed) return Verdict::kUnknown;  // past the limit, or no poll
  // Closed without a verdict: a death by a signal, unless the child is
  // known to have ended otherwise.
  return reaped && !WIFSIGNALED(status) ? Verdict::kUnknown : Verdict::kUnsound;
}

namespace {

// The boot's identity as read (kNotRead until then): read by whichever
// thread first asks, again in a child of fork that asks before it is
// published. (A function-local static would be made under a guard that a
// child forked meanwhile finds taken for good.)
constexpr std::uint64_t kNotRead = ~std::uint64_t{0};
std::atomic<std::uint64_t> boot{kNotRead};

std::uint64_t ReadBootIdentity() {
  char text[64];
  CountSystemCalls(3);
  const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  if (n <= 0) return 0;
  const std::uint64_t id = XXH3_64bits(text, static_cast<std::size_t>(n));
  return id == 0 || id == kNotRead ? 1 : id;
}

}  // namespace

std::uint64_t BootIdentity() {
  if (const std::uint64_t id = testBoot.load(std::memory_order_relaxed)) return id;
  // Read once: it does not change while the system runs.
  std::uint64_t known = boot.load(std::memory_order_acquire);
  if (known != kNotRead) return known;
  const std::uint64_t read = ReadBootIdentity();
  return boot.compare_exchange_strong(known, read, std::memory_order_acq_rel) ? read : known;
}

Verdict StartLockFileAfresh(const std::string& lockPath,
                            const std::function<Verdict()>& checkStore) {
  CountSystemCalls();
  const int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Verdict::kUnknown;
  // LMDB's lock of the first byte: every process that has the store open
  // holds it (shared), and so does one that keeps the reader table. Held
  // here, it keeps any from opening the store until the file is cut.
  struct flock lock = ByteLock(F_WRLCK, 0);
  CountSystemCalls();
  Verdict verdict = fcntl(fd, F_OFD_SETLK, &lock) == 0 ? Verdict::kSound : Verdict::kUnknown;
  // No process has the file open: a slot in use is one of a process that
  // died inside the store (and a table of LMDB's that does not read
  // soundly may hide one).
  if (verdict == Verdict::kSound) {
    LockFileReading reading;
    const bool sound = ReadLockFile(fd, reading);
    if (reading.head && (!sound || !reading.readers.empty())) verdict = checkStore();
  }
  // Cut to nothing: the next process to open the store is the first and
  // LMDB makes the file anew.
  CountSystemCalls(2);
  if (verdict == Verdict::kSound && ftruncate(fd, 0) != 0) verdict = Verdict::kUnknown;
  close(fd);  // (the lock goes with it)
  return verdict;
}

void SetBootIdentityForTest(std::uint64_t id) { testBoot.store(id); }

void SetCheckForkFailsForTest(bool fails) { checkForkFails.store(fails); }

void SetCheckLimitForTest(std::int64_t ms) { testCheckMs.store(ms); }

}  // namespace plat::detail
