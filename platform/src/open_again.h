#pragma once
// Whether an open of this layer that failed is tried again (plat/open_files.h).

namespace plat::detail {

// True when the open that failed with errno was interrupted, or failed for
// want of descriptors and the keeper of open files closed some. errno is
// kept as the open left it.
bool OpenAgain();

}  // namespace plat::detail
