/*
 * Opens a file read-only by native path, keeps the descriptor and the file's stamp, and reads
 * exact byte ranges at given offsets with pread, so reads never move a shared file position. Open
 * first closes any file the object already holds, and it keeps only regular files.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "folder_names.h"
#include "open_again.h"
#include "plat/fault_injection.h"
#include "plat/file_stamp.h"
#include "syscall_count.h"

namespace plat {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& native) {
  Close();
  openError_ = 0;
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer; the fstat check below then refuses
  // it.
  const int fd = detail::OpenRetrying(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    openError_ = errno;
    return false;
  }
  struct stat st;
  detail::CountSystemCalls();
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    // A failed fstat keeps its errno, a directory gives EISDIR, and any other non-regular file
    // gives ENXIO.
    openError_ = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    detail::CountSystemCalls();
    ::close(fd);
    return false;
  }
  detail::StampFromStat(st, stamp_);
  fd_ = fd;
  return true;
}

std::size_t OpenFileLimit() {
  struct rlimit limit {};
  detail::CountSystemCalls();
  // 0 means the limit could not be read or is unlimited.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

void ReadOnlyFile::Close() {
  if (fd_ < 0) return;
  detail::CountSystemCalls();
  ::close(fd_);
  fd_ = -1;
  stamp_ = FileStamp{};
}

bool ReadOnlyFile::ReadAt(std::uint64_t position, void* buffer, std::size_t n) const {
  if (fd_ < 0 || (!buffer && n > 0)) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  while (got < n) {
    // The injected fault is checked before every pread, retries included.
    if (detail::InjectedFault(FaultOp::kRead, fd_)) return false;
    detail::CountSystemCalls();
    const ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(position + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // End of file before n bytes counts as failure. Example: on a 10-byte file, ReadAt(8, buf, 4)
    // gets 2 bytes, then 0, and returns false.
    if (r == 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace plat
