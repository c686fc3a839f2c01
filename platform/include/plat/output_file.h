#pragma once
// A file written as the new content of a path, so that a failed write
// leaves what the path named before:
//
//   - a path that names nothing is created exclusively, in place; it is
//     this object's own file;
//   - a regular file (also one reached through a link) is left alone while
//     the new content goes to a new file created exclusively beside it,
//     which Commit renames over it (the link stays a link; the mode of the
//     file it replaces is kept);
//   - anything else that opens for writing (a device) is written in place
//     and never removed;
//   - a name pinned to the file it resolved to (OutputNamePin) is written
//     there; a link found under it now was put there since, and is
//     neither followed nor replaced: the open fails.
//
// Discard removes only a regular file this object created (the new file,
// the file aside, or after Commit the new file it put under the name given,
// not behind a link, when no earlier file can be put back), and only while
// its name still names that same file (device and inode of the open file
// against those of the name): never a device, a folder, the target of a
// link or a file that was there before. The destructor discards a file
// that was not committed.

#include <cstdint>
#include <string>
#include <vector>

#include "plat/file.h"

namespace plat {

// An output name resolved once, when a job starts, to the file it will be:
// the folder that holds it, as a native path reached through every link on
// the way (a link named as the file itself too, to the end of its chain),
// so that the path holds no link, and the file's name in that folder (a
// file that does not exist yet: its folder and the name as it would be
// made). A name that reaches the files of processes (anything in /proc or
// /dev/fd, or reached through them, as /dev/stdout is) is never resolved:
// what it names changes with what the process has open.
class OutputName {
 public:
  // Resolves the CP932 path as the file layer finds a name to create (case,
  // raw bytes; its folder must exist). False when it names no file to be
  // written: no such folder, a name that ends in a separator, "." or "..",
  // a chain of links that does not end, or a name of the process files.
  bool Resolve(const char* path);
  // The same for a native path, taken as it is spelled.
  bool ResolveNative(const std::string& native);

  bool Resolved() const { return resolved_; }
  // Whether the name reached the files of processes on its way.
  bool ReachesProcessFiles() const { return processFiles_; }
  // The folder (native, without links) and the file's name in it: the
  // caller's own last element as spelled, or the name at the end of the
  // links it named.
  const std::string& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  std::string Native() const;
  // Whether Name is the caller's own last element, which the file layer
  // looks for in any case in the folder whenever the name is used (as it
  // finds every name); else Name is the end of a chain of links, exactly.
  bool AnyCase() const { return anyCase_; }
  // The device and inode of the folder when it was resolved.
  std::uint64_t FolderDevice() const { return device_; }
  std::uint64_t FolderInode() const { return inode_; }
  // Whether the folder with the device and inode holds the file: as its
  // folder or one of the folders above it, or as the file itself.
  bool Within(std::uint64_t device, std::uint64_t inode) const;
  // Whether both resolved to the same name in the same folder.
  bool SameAs(const OutputName& other) const;
  // Where a name is not resolved for want of a folder on its way: the last
  // folder reached (native, without links) and the elements below it that
  // the name still needs, the first missing one first. Empty otherwise.
  const std::string& ReachedFolder() const { return reached_; }
  const std::vector<std::string>& MissingElements() const { return missing_; }

 private:
  bool Walk(const std::string& native);

  bool resolved_ = false;
  bool processFiles_ = false;
  bool endOfLink_ = false;
  bool anyCase_ = false;
  std::string folder_;
  std::string name_;
  std::string found_;  // the name as found in the folder when resolved
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::string reached_;
  std::vector<std::string> missing_;
};

// While it lives, the file layer takes the CP932 name given (byte for
// byte) for the file the OutputName resolved: every open, status call,
// removal or rename of that name goes to the resolved folder and name, not
// to what the name would reach now, and only while that folder is the one
// resolved (the same device and inode). A name that was not resolved opens
// nothing while it is pinned. A link found under the resolved name now
// (put there since) is not followed: an open of it fails. The pins are the
// process's: every thread's file operations see them.
class OutputNamePin {
 public:
  OutputNamePin(const char* path, const OutputName& name);
  ~OutputNamePin();
  OutputNamePin(const OutputNamePin&) = delete;
  OutputNamePin& operator=(const OutputNamePin&) = delete;

 private:
  std::uint64_t id_ = 0;
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the CP932 path for new content with the access (ModeWrite or
  // ModeReadWrite) and TypeText of File::Open; ModeCreate is implied. Fails
  // like File::Open (a folder, a FIFO, a missing folder, an unconvertible
  // name) and when already open.
  bool Open(const char* path, std::uint32_t flags);
  bool IsOpen() const { return file_.IsOpen(); }
  // The open file; what is written goes here.
  File& Stream() { return file_; }

  // Closes the file and puts it in place; false when the close or the
  // rename failed, and then the new content is discarded as by Discard.
  // An earlier file replaced by the commit stays under the aside name
  // (where the file system can exchange two names) until the object is
  // done: the destructor or the next Open removes it, a Discard puts it
  // back in place of the new file.
  bool Commit();
  // Closes the file and removes the file this object created, if any (see
  // above), or after a Commit puts back the earlier file it replaced; the
  // object is ready for another Open.
  void Discard();

 private:
  enum class Kind { None, Created, Aside, InPlace };
  bool StillNamesOurs(const std::string& native) const;
  bool StillNamesKept() const;
  bool PutAsideInPlace();
  void Finish();
  void Reset();

  File file_;
  Kind kind_ = Kind::None;
  std::string target_;  // native name of the file the content is for
  std::string aside_;   // native name of the file written aside
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool committed_ = false;
  bool throughLink_ = false;  // the path named a link to the target
  // After a commit by exchange: the earlier file, under the aside name.
  bool kept_ = false;
  std::uint64_t keptDevice_ = 0;
  std::uint64_t keptInode_ = 0;
};

}  // namespace plat
