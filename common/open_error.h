#pragma once
// Whether a data file that did not open is missing, or is there and could
// not be opened.

#include <cerrno>

// True for the errno of an open that failed on a file that may well be
// there (no descriptor left, no permission, an I/O error, a FIFO or a
// device in the file's place, ...): the caller fails with its file-open
// message, since taking it for missing data would answer "no data" for
// data that exists. ENOENT, and ENOTDIR where a folder of the path is a
// file, mean the file is not there; 0 means it opened.
inline bool IsOpenFailure(int err) { return err != 0 && err != ENOENT && err != ENOTDIR; }
