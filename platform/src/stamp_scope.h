#pragma once
// The thread's stamp scope (plat::StampScope) as the layer's parts see it:
// how deep the thread is in one, the stamps it has kept for the rest of it,
// and whether the change watch's reports were read in it.

#include <string>
#include <unordered_map>

#include "plat/file_stamp.h"

namespace plat::detail {

// A status call's answer, kept.
struct KeptStamp {
  KeptStamp(bool found, const FileStamp& now, int entries = -1)
      : exists(found), stamp(found ? now : FileStamp{}), entriesWd(entries) {}
  // Answers as the status call did.
  bool Answer(FileStamp& out) const {
    if (exists) out = stamp;
    return exists;
  }
  bool exists;
  FileStamp stamp;
  // For a folder, the watch of its entries where it was watched before the
  // status call (-1 otherwise).
  int entriesWd;
};

// Scopes the thread is in (0: none).
extern constinit thread_local int scopeDepth;
// Whether the change watch's reports were read in the thread's scope.
extern constinit thread_local bool scopeRead;
// The stamps the scope has kept, by plain absolute native path.
extern thread_local std::unordered_map<std::string, KeptStamp> scopeStamps;

// StampOfNative, kept for the rest of the scope (outside one, a status call
// each time). Only plain paths are kept (IsPlainAbsolute).
bool ScopeStampOfNative(const std::string& native, FileStamp& stamp);

}  // namespace plat::detail
