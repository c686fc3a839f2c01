#pragma once
// Helpers shared by the unit tests: scratch folders, raw file access and
// readable output for CP932 texts.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Skips a test that sets an address-space limit: a sanitizer reserves more
// address space at start than such a limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_A_SANITIZER() \
  GTEST_SKIP() << "a sanitizer cannot run under an address-space limit"
#else
#define SKIP_UNDER_A_SANITIZER() static_cast<void>(0)
#endif

namespace testutil {

// A sanitizer's build runs the code several times slower (ten times, and
// more on a loaded machine): a test's own deadline for a hang scales with
// it (SlowAlarm), and a loop whose count is not what it checks may run
// fewer rounds there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderASanitizer = true;
#else
inline constexpr bool kUnderASanitizer = false;
#endif

// Seconds for alarm() in a child whose hang it catches: `seconds` in a
// plain build, five times that under a sanitizer.
constexpr unsigned SlowAlarm(unsigned seconds) {
  return kUnderASanitizer ? 5 * seconds : seconds;
}

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away. Its name is ASCII, so the native path and the
// CP932 path are the same bytes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }  // no trailing '/'
  // path() + "/" + name, name given in UTF-8 (the form on disk).
  std::string Native(std::string_view utf8Name) const;
  // path() + "\" + name, name given in CP932: the form the system builds.
  std::string Sys(std::string_view cp932Name) const;

 private:
  std::string path_;
};

// While it lives, every file counts as settled (plat::StampIsSettled): the
// clock of the racy-stamp rule stands an hour ahead of the time it was
// made, for tests of what is kept for files they have just written. Tests
// of the rule itself go without it.
class SettledClock {
 public:
  SettledClock();
  ~SettledClock();
  SettledClock(const SettledClock&) = delete;
  SettledClock& operator=(const SettledClock&) = delete;
};

// Raw bytes of a file by native path; "" when it does not exist.
std::string ReadBytes(const std::string& nativePath);
bool WriteBytes(const std::string& nativePath, std::string_view bytes);
bool Exists(const std::string& nativePath);
// The names in a folder (native path), sorted; files aside show here too.
std::vector<std::string> FolderNames(const std::string& nativeFolder);
// The files of a folder hard-linked into a new folder `to` (copied where
// the two do not share a file system); false when it cannot be made.
bool LinkFolderFiles(const std::string& nativeFolder, const std::string& to);
// Changes the status of a file and of it alone (no byte, size,
// modification time or inode, nor the names of its folder): a mode changed
// (mode) or a hard link made and removed in the folder above its folder
// (link), again until its status-change time has moved; false when it
// cannot.
enum class StatusChange { kMode, kLink };
bool ChangeStatusOnly(const std::string& nativePath, StatusChange how);
// The descriptors the process has open.
int OpenDescriptors();
// The process's address space now, in bytes (0 where it cannot be read).
std::size_t AddressSpace();
// n bytes of a pattern that differs with salt.
std::string Pattern(std::size_t n, char salt);

// While it lives, files of this process cannot grow past `bytes` (writes
// beyond fail as on a full disk; SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long savedCurrent_ = 0;
  void (*savedHandler_)(int) = nullptr;
};

// Runs fn in a forked child whose files cannot grow past `bytes` (writes
// beyond fail as on a full disk; SIGXFSZ is ignored). The answer is fn's
// answer (0..255) as the child's exit status, or -1 when the child did not
// exit by itself.
int RunInChildWithFileSizeLimit(unsigned long bytes, const std::function<int()>& fn);

// Waits for a child at most ms milliseconds: its exit status (0..255), -1
// - the signal that ended it, or kStillRunning when it was still running
// then (it is killed and reaped).
constexpr int kStillRunning = -2000;
int ReapWithin(int pid, int ms);
// Runs fn in a forked child and waits for it as ReapWithin does.
int RunInChildWithin(int ms, const std::function<int()>& fn);

// Runs this test program again for one of its tests alone (its full name,
// "Suite.Name"), in a new process (which starts as a new process does:
// nothing made yet, no thread), with one more environment variable
// ("NAME=value") that tells the test it is that run, its output thrown
// away. The run gets its own filter, and none of GoogleTest's sharding,
// filter and report variables of this run: under sharding it would run
// no test and pass. The test, seeing the variable, ends the run with
// _exit(kCheckedAlone) when its checks pass (else with its failed checks,
// 1..98): a run that ran no test (exit 0) is no pass. Answers the run's
// exit status as ReapWithin gives it, waited for ms at most; -1000 when it
// could not be started.
constexpr int kCheckedAlone = 99;
int RunTestAlone(const std::string& test, const std::string& variable, int ms);

// A forked child that runs fn, which stops it (SIGSTOP) where a test wants
// it held; Stopped() once it has stopped (waited for 5 s at most). It is
// killed and reaped when the object goes.
class StoppedChild {
 public:
  explicit StoppedChild(const std::function<void()>& fn);
  ~StoppedChild();
  StoppedChild(const StoppedChild&) = delete;
  StoppedChild& operator=(const StoppedChild&) = delete;
  bool Stopped() const { return stopped_; }

 private:
  int pid_ = -1;
  bool stopped_ = false;
};

// Puts the process in a mount namespace of its own, private both ways,
// where it may (root, and a process with no other thread yet): mounts
// made by the process are then no change of the machine's mount table,
// which other tests running beside it would see (their change watch starts
// anew), and mounts made elsewhere are none of its. False where it cannot.
bool MountNamespaceOfItsOwn();

// Runs fn in a forked child that sees a small file system (tmpfs) at
// folder, in a mount namespace of its own, filled to its last block after
// prepare ran on it (waited for 60 s at most): fn's answer as
// RunInChildWithin gives it, kCannotMount when no file system can be
// mounted here, 251 when prepare failed.
constexpr int kCannotMount = 250;
int RunOnAFullFileSystem(const std::string& folder, const std::function<bool()>& prepare,
                         const std::function<int()>& fn);

// Makes a character device node with the given numbers (1, 3 are those of
// /dev/null, 1, 7 those of /dev/full); false when the system does not
// allow it (a process without the right to make device nodes).
bool MakeCharDevice(const std::string& nativePath, unsigned major, unsigned minor);
// True when the name (not followed) is a character device with those numbers.
bool IsCharDevice(const std::string& nativePath, unsigned major, unsigned minor);

// CP932 bytes shown as UTF-8 (for failure messages).
std::string Show(std::string_view cp932);
// UTF-8 text (e.g. a u8"" literal) as CP932 bytes.
std::string Sjis(std::u8string_view utf8);

// The comma-separated fields of a row (no quoting), empty ones included.
std::vector<std::string> CsvFields(const std::string& row);

// Sets an environment variable (value null: unsets it) while it lives, then
// puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Works in another working folder (native) while it lives, then goes back
// to the one before. Without a folder it stays where it is until Enter.
class InWorkingFolder {
 public:
  InWorkingFolder();
  explicit InWorkingFolder(const std::string& native);
  ~InWorkingFolder();
  InWorkingFolder(const InWorkingFolder&) = delete;
  InWorkingFolder& operator=(const InWorkingFolder&) = delete;
  // Whether the folder was entered (now, and at the last Enter).
  bool Enter(const std::string& native);
  bool Entered() const { return entered_; }

 private:
  std::string was_;
  bool entered_ = false;
};

}  // namespace testutil
