#include "support/fault_sweep.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdio>

#include "support/test_util.h"

namespace testutil {
namespace {

// Writes the whole text; false when the pipe was closed.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Milliseconds of the monotonic clock.
long long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

std::optional<std::string> TextFromChild(int ms, const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    // A leading byte tells an answer from a child that died on the way.
    _exit(WriteAll(fds[1], "+" + fn()) ? 0 : 1);
  }
  ::close(fds[1]);
  const long long deadline = NowMs() + ms;
  std::string text;
  for (;;) {
    const long long left = deadline - NowMs();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) break;
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  const long long left = deadline - NowMs();
  const int status = ReapWithin(pid, left > 0 ? static_cast<int>(left) : 0);
  if (status != 0 || text.empty() || text[0] != '+') return std::nullopt;
  return text.substr(1);
}

std::vector<FaultedRun> EachOpFailedInTurn(plat::FaultOp op, int err, int ms,
                                           const std::function<std::string()>& call,
                                           std::uint64_t maxRuns) {
  std::vector<FaultedRun> runs;
  for (std::uint64_t n = 0; n <= maxRuns; ++n) {
    bool fired = false;
    const std::optional<std::string> answer = TextFromChild(ms, [&] {
      plat::FailNthForTests(op, n, err);
      std::string text = call();
      const bool hit = plat::FaultFiredForTests();
      plat::ClearFaultsForTests();
      return std::string(hit ? "1" : "0") + text;
    });
    if (answer) fired = answer->front() == '1';
    if (n > 0 && answer && !fired) break;
    runs.push_back(FaultedRun{n, answer ? answer->substr(1) : "(no answer)"});
  }
  return runs;
}

}  // namespace testutil
