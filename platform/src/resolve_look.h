#pragma once
// path::Resolve with what its last status call said of the name it gives,
// for the layer's own services that would otherwise look at it again.

#include <sys/stat.h>

#include <memory>
#include <string>

namespace plat::detail {

struct FolderNames;

// What a status call (lstat) said of the resolved native path, when the
// resolution's last call was on exactly that path.
struct Looked {
  bool known = false;   // a call on the resolved path decided the answer
  bool exists = false;  // it found the name (st holds its status)
  struct stat st {};
  // The names of the folder that holds the path, where the resolution read
  // them to search its last element under another form.
  std::shared_ptr<const FolderNames> folderNames;
  // The name was pinned to the file it resolved to (plat::OutputNamePin).
  bool pinned = false;
};

// What a name pinned by a plat::OutputNamePin resolved to.
struct PinnedName {
  bool usable = false;  // resolved, and its folder is still the one it was
  std::string folder;   // native, without links
  std::string name;     // the file's name in it
  // The name is the caller's own last element, looked for in any case in
  // the folder (as the layer finds every name); else the end of a chain of
  // links, taken exactly.
  bool anyCase = false;
  struct stat folderStatus {};  // the folder's, as just looked at
};

// Whether the CP932 name is pinned; then what it resolved to.
bool PinnedOutputName(const char* cp932, PinnedName& pinned);

// path::Resolve, and in looked what its last status call said of the path
// it gives (known false when no call was on exactly that path).
bool ResolveLooking(const char* cp932, bool forCreate, std::string& native, Looked& looked);

}  // namespace plat::detail
