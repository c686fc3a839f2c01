/*
 * Lists the names in a folder that match a wildcard pattern, in a fixed order, and hands them out
 * one by one. Open splits the pattern at its last separator and resolves the folder part, using
 * the current folder when that part is empty. It then reads every entry, keeps those Match
 * accepts, sorts them with ListsBefore and stores them in Impl. Next returns them in turn until
 * the list runs out, and Close or a new Open drops the list. Match and FoldedKey step through
 * names with CharLen, so a two-byte character is never split, and they fold only one-byte
 * characters. MatchesPattern applies the same matching to a single name.
 */
#include "plat/dirsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "open_again.h"
#include "plat/path.h"
#include "sjis_walk.h"
#include "syscall_count.h"

namespace plat {
namespace {

using detail::CharLen;

bool SameChar(std::string_view a, std::size_t i, std::size_t na, std::string_view b, std::size_t j,
              std::size_t nb) {
  // Characters of different lengths never match. A one-byte character is compared after folding,
  // and a two-byte one by both of its bytes exactly.
  if (na != nb) return false;
  if (na == 1)
    return detail::FoldAscii(static_cast<unsigned char>(a[i])) ==
           detail::FoldAscii(static_cast<unsigned char>(b[j]));
  return a[i] == b[j] && a[i + 1] == b[j + 1];
}

// '*' and '?' are below 0x40, so they are never trail bytes: seen at a
// character start they are always wildcards.
bool Match(std::string_view name, std::string_view pat) {
  // starP is the pattern index just after the last '*' seen, and starN is where that star's match
  // in the name currently ends; npos means no star has been seen yet.
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  // For example, "abc" against "a*c": 'a' matches, and the star sets starP=2 and starN=1. 'c'
  // fails against 'b', so the star takes 'b' (n=2, p=2), then 'c' matches and the result is true.
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pat.size()) {
      std::size_t np = CharLen(pat, p);
      std::size_t nn = CharLen(name, n);
      if ((np == 1 && pat[p] == '?') || SameChar(pat, p, np, name, n, nn)) {
        p += np;
        n += nn;
        continue;
      }
    }
    // With no star to fall back on, a mismatch is final.
    if (starP == std::string_view::npos) return false;
    // Let the last '*' take one more character and try again from there.
    starN += CharLen(name, starN);
    n = starN;
    p = starP;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Sort key of a listed name: ASCII letters folded, stepping characters.
std::string FoldedKey(std::string_view name) {
  std::string key(name);
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t n = CharLen(key, i);
    if (n == 1) key[i] = static_cast<char>(detail::FoldAscii(static_cast<unsigned char>(key[i])));
    i += n;
  }
  return key;
}

struct Listed {
  int rank;  // "." first, ".." next, then the names
  std::string key;
  DirEntry entry;
};

// Listing order: "." and "..", then by the folded name, equal folds by
// their bytes (std::string compares bytes as unsigned).
bool ListsBefore(const Listed& a, const Listed& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.key != b.key) return a.key < b.key;
  // For names whose folds tie, the raw bytes decide, so "A" (0x41) comes before "a" (0x61) and the
  // order is total.
  return a.entry.name < b.entry.name;
}

}  // namespace

struct DirSearch::Impl {
  // The sorted entries, and the index of the entry the next call to Next returns.
  std::vector<DirEntry> entries;
  std::size_t next = 0;
};

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() = default;

bool DirSearch::Open(const char* pattern) {
  Close();
  if (!pattern) return false;
  std::string_view s = pattern;
  std::string native;
  // Refuses a drive letter or a UNC name like any other path.
  if (!path::ToNative(pattern, native)) return false;
  std::size_t cut = detail::AfterLastSeparator(s);
  std::string folder(s.substr(0, cut));
  std::string namePattern(s.substr(cut));
  // "*.*" is read as "*", so names without a dot match too.
  if (namePattern == "*.*") namePattern = "*";
  if (folder.empty()) {
    // A pattern with no folder part lists the current folder.
    native = ".";
  } else if (!path::Resolve(folder.c_str(), false, native)) {
    return false;
  }
  DIR* d;
  do {
    d = (::plat::detail::CountSystemCalls(), ::opendir)(native.c_str());
  } while (!d && detail::OpenAgain());
  if (!d) return false;
  std::vector<Listed> listed;
  while (const dirent* ent = (::plat::detail::CountSystemCalls(), ::readdir)(d)) {
    DirEntry e;
    e.name = path::FromNative(ent->d_name);
    if (!Match(e.name, namePattern)) continue;
    // d_type settles most entries without a system call. Unknown types and symbolic links go to
    // fstatat, which follows the link, so a link to a folder counts as a folder. Other types keep
    // DirEntry's default.
    if (ent->d_type == DT_DIR) {
      e.isDirectory = true;
    } else if (ent->d_type == DT_UNKNOWN || ent->d_type == DT_LNK) {
      struct stat st;
      e.isDirectory =
          (::plat::detail::CountSystemCalls(), ::fstatat)(::dirfd(d), ent->d_name, &st, 0) == 0 &&
          S_ISDIR(st.st_mode);
    }
    int rank = e.name == "." ? 0 : e.name == ".." ? 1 : 2;
    std::string key = FoldedKey(e.name);
    listed.push_back(Listed{rank, std::move(key), std::move(e)});
  }
  (::plat::detail::CountSystemCalls(), ::closedir)(d);
  std::sort(listed.begin(), listed.end(), ListsBefore);
  auto impl = std::make_unique<Impl>();
  for (Listed& l : listed) impl->entries.push_back(std::move(l.entry));
  impl_ = std::move(impl);
  return true;
}

bool DirSearch::Next(DirEntry& entry) {
  if (!impl_ || impl_->next >= impl_->entries.size()) return false;
  // Copies the entry out; the list stays until Close or the next Open.
  entry = impl_->entries[impl_->next++];
  return true;
}

void DirSearch::Close() { impl_.reset(); }

bool MatchesPattern(const char* name, const char* pattern) {
  // A null name or a null pattern matches nothing.
  if (!name || !pattern) return false;
  std::string_view pat = pattern;
  if (pat == "*.*") pat = "*";
  return Match(name, pat);
}

}  // namespace plat
