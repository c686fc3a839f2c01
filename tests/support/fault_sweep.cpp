/*
 * Runs a call in a forked child and brings its answer back as text through a pipe, within a
 * deadline, and builds on that a sweep that fails each op of one kind in turn. TextFromChild
 * prefixes the child's answer with '+', reads the pipe until end of file or the deadline, then
 * reaps the child through ReapWithin, so a child that died, timed out or exited non-zero gives
 * nullopt. EachOpFailedInTurn makes one child per n: the child arms the nth fault, runs the call,
 * and puts '1' or '0' in front of the answer to say whether the fault fired. With thenAgain, the
 * child adds a second answer after a separator, and a second child that shares the run's cache
 * folder gives the later answer.
 */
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
    // A write cut short by a signal is retried; a result of 0 is treated like a closed pipe.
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
  // Flushed before fork so that buffered stdio output is not written a second time by the child.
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
    // poll returns 0 only on timeout, so the loop ends at the deadline even when the child keeps
    // the pipe open.
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) break;
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of file: the child exited or closed its end.
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  const long long left = deadline - NowMs();
  // Whatever time is left goes to ReapWithin, which kills the child once that time runs out, so no
  // child outlives this call.
  const int status = ReapWithin(pid, left > 0 ? static_cast<int>(left) : 0);
  if (status != 0 || text.empty() || text[0] != '+') return std::nullopt;
  return text.substr(1);
}

std::vector<FaultedRun> EachOpFailedInTurn(plat::FaultOp op, int err,
                                           const std::function<std::string()>& call,
                                           const SweepOptions& options) {
  // What a child answers: whether the fault fired, the call's answer and,
  // after a separator, its answer when made again.
  constexpr char kSeparator = '\x01';
  std::vector<FaultedRun> runs;
  // The run count is bounded by maxRuns + 1, n 0 included.
  for (std::uint64_t n = 0; n <= options.maxRuns; ++n) {
    std::optional<TempDir> cache;
    // The cache folder lives for this iteration only, so the faulted child and its later child
    // share it, and the next n starts with a new one.
    if (options.thenAgain) cache.emplace();
    const auto useCache = [&] {
      // Called only inside the children, so the parent's environment never changes.
      if (cache) setenv("XDG_CACHE_HOME", cache->path().c_str(), 1);
    };
    const std::optional<std::string> answer = TextFromChild(options.ms, [&] {
      useCache();
      plat::FailNthForTests(op, n, err);
      std::string text = call();
      const bool hit = plat::FaultFiredForTests();
      plat::ClearFaultsForTests();
      if (options.thenAgain) text += kSeparator + call();
      return std::string(hit ? "1" : "0") + text;
    });
    // Only a run that answered '0' ends the sweep; a run at n 0, or one with no answer, never
    // does.
    if (n > 0 && answer && answer->front() == '0') break;
    FaultedRun run{n, answer ? answer->substr(1) : "(no answer)", "", ""};
    if (options.thenAgain) {
      const std::size_t separator = run.text.find(kSeparator);
      if (separator != std::string::npos) {
        run.again = run.text.substr(separator + 1);
        run.text.resize(separator);
      }
      // The later child arms no fault and runs the call once in the same cache folder.
      run.later = TextFromChild(options.ms, [&] {
                    useCache();
                    return call();
                  }).value_or("(no answer)");
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace testutil
