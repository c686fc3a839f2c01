#pragma once
// Whether an open of this layer that failed is tried again (plat/open_files.h).

#include <sys/types.h>

namespace plat::detail {

// True when the open that failed with errno was interrupted, or failed for
// want of descriptors and the keeper of open files closed some. errno is
// kept as the open left it.
bool OpenAgain();

// open(2) of a native path, counted as a system call and tried again while
// OpenAgain says so; mode is that of a file it makes (the umask applies).
int OpenRetrying(const char* native, int flags, mode_t mode = 0666);

}  // namespace plat::detail
