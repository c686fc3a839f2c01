#pragma once
// A call of an entry (a kort job, a matching entry, a Gazref export) read
// on one version of its files.
//
// The call runs in a stamp scope of its own (plat::StampScope: its files
// are checked once, at its first look). When a file changed under it (an
// image that lacked a block found its file changed when it opened it again:
// tabledb/file_cache.h), what the call read before and what it did not get
// never make an answer: the answer is dropped, the caller's arguments and
// outputs are put back as they were handed in, and the call runs once more,
// in a new scope, on the files as they stand then, its images made safe from
// any later change of their files (ImagesPinnedForCall: read whole, or kept
// open), so that a change of the files' status cannot end it again. Should
// a file change under that one all the same (an image the call did not ask
// for itself), its answer is the read error naming the file.
//
// A call made inside another (an entry that runs an entry), or inside a
// scope its caller opened, runs once, as part of the outer one.

#include <cstdint>
#include <cstring>
#include <string>

#include "plat/file_stamp.h"
#include "tabledb/file_cache.h"

namespace one_version_detail {
// The calls of the thread being run now.
inline thread_local int depth = 0;
struct Depth {
  Depth() { ++depth; }
  ~Depth() { --depth; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
};
}  // namespace one_version_detail

// attempt(): the call, answering its result; afresh(): puts back what the
// caller handed in (texts the call shortens in place) and empties what the
// attempt wrote (rows, a result file, a buffer); failed(path): the failure
// of the call with the read error for the file at the CP932 path.
template <class Attempt, class Afresh, class Failed>
auto RunOnOneVersion(Attempt attempt, Afresh afresh, Failed failed) -> decltype(attempt()) {
  if (one_version_detail::depth > 0 || plat::CurrentScopeId() != 0) return attempt();
  const one_version_detail::Depth depth;
  std::uint64_t met = ImageChangesMet();
  {
    const plat::StampScope scope;
    auto result = attempt();
    if (ImageChangesMet() == met) return result;
  }
  afresh();
  met = ImageChangesMet();
  const ImagesPinnedForCall pins;
  const plat::StampScope scope;
  auto result = attempt();
  if (ImageChangesMet() == met) return result;
  return failed(LastChangedImagePath());
}

// A text as the caller handed it in, put back before a call is made again
// (a search that retries without some words shortens it in place).
class TextAsHandedIn {
 public:
  explicit TextAsHandedIn(char* text) : text_(text), copy_(text ? text : "") {}
  void PutBack() const {
    if (text_) std::memcpy(text_, copy_.c_str(), copy_.size() + 1);
  }

 private:
  char* text_;
  std::string copy_;
};
