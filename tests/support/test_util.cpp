/*
 * Helpers for the tests: temporary folders, whole-file reads and writes, and child processes run
 * under deadlines, file-size limits, stops or a full file system. Every fork flushes stdio first,
 * and each child ends with _exit and an exit code masked to 0..255. ReapWithin is the common
 * waiter: it gives the exit code, the negated signal number, -1000 or kStillRunning. Other helpers
 * cover the process environment, the working folder and the clock (restored when they go out of
 * scope), plus CP932 conversion and simple parsing.
 */
#include "test_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "plat/cp932.h"
#include "platform/src/clocks.h"

namespace fs = std::filesystem;

namespace testutil {

TempDir::TempDir() {
  const char* env = std::getenv("TMPDIR");
  // TMPDIR is used only when it names a folder that exists.
  fs::path base = (env && *env && fs::is_directory(env)) ? fs::path(env) : fs::path("/tmp");
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = base / ("kort-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory fails on a name that is already taken, so a clash means another random name
    // is tried; after 100 failures the process aborts.
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, ec);
}

std::string TempDir::Native(std::string_view utf8Name) const {
  return path_ + "/" + std::string(utf8Name);
}

std::string TempDir::Sys(std::string_view cp932Name) const {
  // Joined with a backslash, unlike Native; the tests pass this form to openHighwayData.
  return path_ + "\\" + std::string(cp932Name);
}

std::string ReadBytes(const std::string& nativePath) {
  std::ifstream in(nativePath, std::ios::binary);
  std::ostringstream ss;
  // A file that cannot be opened gives an empty string, which callers check with empty().
  ss << in.rdbuf();
  return ss.str();
}

bool WriteBytes(const std::string& nativePath, std::string_view bytes) {
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Exists(const std::string& nativePath) {
  std::error_code ec;
  return fs::exists(nativePath, ec);
}

bool LinkFolderFiles(const std::string& nativeFolder, const std::string& to) {
  // mkdir fails when to already exists, so the folder is always a new one.
  if (mkdir(to.c_str(), 0755) != 0) return false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(nativeFolder)) {
    const fs::path target = fs::path(to) / entry.path().filename();
    // A hard link comes first; a copy is made only when the link fails, for example across file
    // systems.
    if (link(entry.path().c_str(), target.c_str()) != 0 &&
        !fs::copy_file(entry.path(), target, error))
      return false;
  }
  return true;
}

bool ChangeStatusOnly(const std::string& nativePath, StatusChange how) {
  struct stat before {};
  if (stat(nativePath.c_str(), &before) != 0) return false;
  const fs::path file(nativePath);
  const std::string extra =
      (file.parent_path().parent_path() / (file.filename().string() + ".link")).string();
  // The kernel's status-change time moves with its coarse clock: the
  // change is made again until it shows.
  for (int turn = 0; turn < 1000; ++turn) {
    // Changing the mode (0444 and 0644 in turn) or adding and then removing a hard link changes
    // the status-change time but not the contents.
    const bool changed =
        how == StatusChange::kMode
            ? chmod(nativePath.c_str(), (turn % 2 == 0 ? 0444 : 0644)) == 0
            : link(nativePath.c_str(), extra.c_str()) == 0 && unlink(extra.c_str()) == 0;
    if (!changed) return false;
    struct stat after {};
    if (stat(nativePath.c_str(), &after) != 0) return false;
    // Both seconds and nanoseconds are compared; at most 1000 turns with 1 ms sleeps gives about
    // one second.
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
        after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
      return true;
    usleep(1000);
  }
  return false;
}

int OpenDescriptors() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  int count = 0;
  while (readdir(fds)) ++count;
  closedir(fds);
  return count - 3;  // ".", ".." and the listing's own
}

std::size_t AddressSpace() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) << 10;
  return 0;
}

std::string Pattern(std::size_t n, char salt) {
  std::string s(n, '\0');
  // With salt 0, the bytes are 0, 7, 14, and so on; i = 37 gives 259 & 0xFF = 3.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + salt) & 0xFF);
  return s;
}

std::vector<std::string> FolderNames(const std::string& nativeFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(nativeFolder, ec))
    names.push_back(e.path().filename().string());
  // Sorted because the directory order is not defined. An unreadable folder gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {};
  getrlimit(RLIMIT_FSIZE, &limit);
  savedCurrent_ = limit.rlim_cur;
  // Only the soft limit changes; the hard limit stays as it was.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit = {};
  getrlimit(RLIMIT_FSIZE, &limit);
  // The soft limit is restored first, then the saved signal handler.
  limit.rlim_cur = savedCurrent_;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, savedHandler_);
}

int RunInChildWithFileSizeLimit(unsigned long bytes, const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    // 255 means the limit could not be set; fn's own result is masked to 0..255, and the parent
    // reports a failed fork or a death by signal as -1.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(255);
    _exit(fn() & 0xFF);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ReapWithin(int pid, int ms) {
  int status = 0;
  // The child is polled every 5 ms. For example, ms 20 gives checks at 0, 5, 10, 15 and 20, and
  // about 25 ms in all.
  for (int waited = 0; waited <= ms; waited += 5) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // -1000 stands for neither an exit nor a signal, and also for a waitpid error.
      return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
    }
    if (ended < 0 && errno != EINTR) return -1000;
    usleep(5000);
  }
  // Past the deadline the child is killed and reaped, so it does not stay behind as a zombie.
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return kStillRunning;
}

int RunTestAlone(const std::string& test, const std::string& variable, int ms) {
  // name keeps the '=', for example "FOO=1" gives "FOO=". Without an '=', name is empty and
  // matches every inherited entry, so all of them are dropped.
  const std::string name = variable.substr(0, variable.find('=') + 1);
  auto dropped = [&name](const char* each) {
    // Dropping the sharding, filter and output variables makes the child run just the named test,
    // unsharded, without writing the parent's output file.
    for (const char* prefix : {"GTEST_SHARD_INDEX=", "GTEST_TOTAL_SHARDS=",
                               "GTEST_SHARD_STATUS_FILE=", "GTEST_FILTER=", "GTEST_OUTPUT="})
      if (std::strncmp(each, prefix, std::strlen(prefix)) == 0) return true;
    return std::strncmp(each, name.c_str(), name.size()) == 0;
  };
  std::vector<char*> environment;
  for (char** each = environ; *each; ++each)
    if (!dropped(*each)) environment.push_back(*each);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  std::string filter = "--gtest_filter=" + test;
  // The test binary runs itself again, with stdout and stderr sent to /dev/null.
  char program[] = "/proc/self/exe";
  char* argv[] = {program, filter.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  if (posix_spawn_file_actions_init(&quiet) != 0) return -1000;
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  std::fflush(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program, &quiet, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&quiet);
  return spawned != 0 ? -1000 : ReapWithin(pid, ms);
}

int RunInChildWithin(int ms, const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  // A failed fork gives -1000, not a child exit code.
  if (pid == 0) _exit(fn() & 0xFF);
  return pid < 0 ? -1000 : ReapWithin(pid, ms);
}

StoppedChild::StoppedChild(const std::function<void()>& fn) {
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    fn();
    _exit(0);
  }
  // Waits up to 5 s for the child to stop (WUNTRACED). stopped_ is set only when the child is seen
  // stopped; a child still running after that keeps pid_ and is killed by the destructor.
  for (int waited = 0; pid_ > 0 && waited < 5000; waited += 5) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (ended == pid_ && WIFSTOPPED(status)) {
      stopped_ = true;
      return;
    }
    if (ended == pid_) {
      pid_ = -1;  // ended (and reaped) without stopping
      return;
    }
    usleep(5000);
  }
}

StoppedChild::~StoppedChild() {
  if (pid_ <= 0) return;
  // SIGKILL also ends a stopped process, and the wait reaps it.
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool MountNamespaceOfItsOwn() {
  // Private propagation keeps mounts made afterwards from reaching the parent's namespace.
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int RunOnAFullFileSystem(const std::string& folder, const std::function<bool()>& prepare,
                         const std::function<int()>& fn) {
  return RunInChildWithin(60000, [&] {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // A new mount namespace needs CAP_SYS_ADMIN; without it, a user namespace gives the process
    // that capability.
    if (unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace of its own, the user mapped to itself.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kCannotMount;
      // setgroups has to be set to "deny" before an unprivileged process may write gid_map.
      if (!WriteBytes("/proc/self/setgroups", "deny") ||
          !WriteBytes("/proc/self/uid_map",
                      std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
          !WriteBytes("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return kCannotMount;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
      return kCannotMount;
    // prepare runs on the empty 1 MiB tmpfs before it is filled; 251 means it failed.
    if (!prepare()) return 251;
    // Every block taken.
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until a write fails. The file system counts as full only when errno is
    // ENOSPC; any other outcome gives 252.
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = fd >= 0 && errno == ENOSPC;
    if (fd >= 0) close(fd);
    return full ? fn() : 252;
  });
}

bool MakeCharDevice(const std::string& nativePath, unsigned major, unsigned minor) {
  return mknod(nativePath.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

bool IsCharDevice(const std::string& nativePath, unsigned major, unsigned minor) {
  struct stat st;
  // lstat is used so that a symlink to a device does not count.
  return lstat(nativePath.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == makedev(major, minor);
}

std::string Show(std::string_view cp932) { return plat::cp932::ToUtf8Display(cp932); }

std::string Sjis(std::u8string_view utf8) {
  std::string out;
  plat::cp932::FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()),
                        out);
  return out;
}

std::vector<std::string> CsvFields(const std::string& row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = row.find(',', start);
    // For example, "a,,b" gives "a", "" and "b"; an empty row gives one empty field, and a
    // trailing comma gives a trailing empty field.
    fields.push_back(row.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    // The old value is copied before setenv can replace it.
    had_ = true;
    old_ = old;
  }
  // A null value unsets the variable for the scope.
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

SettledClock::SettledClock() {
  // The clock is set one hour ahead of the real time; the destructor passes 0.
  plat::detail::SetClockForTests(plat::detail::RealtimeNs() + std::int64_t{3600} * 1000000000);
}

SettledClock::~SettledClock() { plat::detail::SetClockForTests(0); }

InWorkingFolder::InWorkingFolder() {
  char buffer[PATH_MAX];
  // When getcwd fails, was_ stays empty and the destructor does not change folders.
  if (getcwd(buffer, sizeof buffer)) was_ = buffer;
}

InWorkingFolder::InWorkingFolder(const std::string& native) : InWorkingFolder() { Enter(native); }

InWorkingFolder::~InWorkingFolder() {
  if (!was_.empty() && chdir(was_.c_str()) != 0) std::perror("chdir");
}

bool InWorkingFolder::Enter(const std::string& native) {
  // entered_ records whether chdir worked.
  entered_ = chdir(native.c_str()) == 0;
  return entered_;
}

}  // namespace testutil
