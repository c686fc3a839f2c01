#pragma once
// Runs gazref_host on a script under ptrace and counts the system calls of
// each line: those made after the host wrote the output of the line before
// (one write of its standard output a line) up to its own output.
//
// Not counted: the host's own reading of the script (standard input) and
// writing of its output, memory the allocator takes or gives back (brk,
// mmap and the like: the heap's growth is no file's cost), and every call
// on a result folder the script names (paths within it and descriptors
// opened there): the files a call is asked to write cost what writing them
// costs. Threads the host starts are not traced.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace hosttest {

struct TracedLine {
  int count = 0;
  std::vector<long> calls;  // the system call numbers counted
};

struct TracedRun {
  bool ran = false;        // traced to its end
  std::string error;       // why not
  int exitStatus = -1;
  std::vector<TracedLine> lines;  // one per line of output written
};

namespace detail {

// A NUL-terminated text of the tracee (at most 4 KiB).
inline std::string PeekText(pid_t pid, std::uint64_t address) {
  std::string text;
  for (std::size_t at = 0; at < 4096; at += sizeof(long)) {
    errno = 0;
    const long word = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + at), nullptr);
    if (errno != 0) break;
    const char* bytes = reinterpret_cast<const char*>(&word);
    for (std::size_t i = 0; i < sizeof(long); ++i) {
      if (bytes[i] == '\0') return text;
      text.push_back(bytes[i]);
    }
  }
  return text;
}

inline bool IsMemoryCall(long nr) {
  return nr == SYS_brk || nr == SYS_mmap || nr == SYS_munmap || nr == SYS_mremap ||
         nr == SYS_madvise || nr == SYS_mprotect;
}

// The path arguments of the calls that take them (the *at forms, then
// the old ones), as argument positions.
inline std::vector<int> PathArguments(long nr) {
  switch (nr) {
    case SYS_openat:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_faccessat:
    case SYS_faccessat2:
    case SYS_readlinkat:
    case SYS_fchmodat:
    case SYS_utimensat:
      return {1};
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
      return {1, 3};
    case SYS_open:
    case SYS_stat:
    case SYS_lstat:
    case SYS_unlink:
    case SYS_mkdir:
    case SYS_rmdir:
    case SYS_access:
    case SYS_readlink:
      return {0};
    case SYS_rename:
    case SYS_link:
      return {0, 1};
    default:
      return {};
  }
}

inline bool IsOpen(long nr) { return nr == SYS_openat || nr == SYS_open; }

}  // namespace detail

// Runs host with the script as its standard input and its output into
// outputPath.
inline TracedRun TraceHost(const std::string& host, const std::string& scriptPath,
                           const std::string& outputPath, const std::string& resultFolder) {
  TracedRun run;
  const pid_t pid = fork();
  if (pid < 0) {
    run.error = "fork failed";
    return run;
  }
  if (pid == 0) {
    const int in = ::open(scriptPath.c_str(), O_RDONLY);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    execl(host.c_str(), host.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    run.error = "the child did not stop (ptrace not permitted?)";
    return run;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  const auto within = [&](const std::string& path) {
    return path.compare(0, resultFolder.size(), resultFolder) == 0;
  };
  std::set<std::uint64_t> resultFds;
  bool openingResult = false;
  TracedLine line;
  int signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) break;
    signal = 0;
    if (waitpid(pid, &status, 0) != pid) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      run.ran = WIFEXITED(status);
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // An event stop (the exec) passes; a signal is delivered.
      if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      if (openingResult && !info.exit.is_error && info.exit.rval >= 0)
        resultFds.insert(static_cast<std::uint64_t>(info.exit.rval));
      openingResult = false;
      continue;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    const long nr = static_cast<long>(info.entry.nr);
    const std::uint64_t fd = info.entry.args[0];
    if (nr == SYS_write && fd == 1) {
      run.lines.push_back(line);
      line = TracedLine{};
      continue;
    }
    if ((nr == SYS_read && fd == 0) || (nr == SYS_write && fd == 2) || detail::IsMemoryCall(nr))
      continue;
    bool result = resultFds.count(fd) != 0;
    for (int at : detail::PathArguments(nr))
      result = result || within(detail::PeekText(pid, info.entry.args[at]));
    if (nr == SYS_close && resultFds.erase(fd) != 0) result = true;
    if (result) {
      openingResult = detail::IsOpen(nr);
      continue;
    }
    ++line.count;
    line.calls.push_back(nr);
  }
  return run;
}

}  // namespace hosttest
