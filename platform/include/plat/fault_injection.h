#pragma once
// Failures made on purpose, for tests: the layer's opens and reads fail as
// a failing disk or a short descriptor table would fail them, so that every
// reader above can be shown to answer a failed read with its read error.
//
// Two kinds of fault, each armed until cleared:
// - the nth open (or read) the layer makes from the moment it is armed
//   fails once with the chosen errno; the layer counts its opens and reads
//   meanwhile, so that a test can fail each of a call's opens and reads in
//   turn and tell when the call made no more;
// - every read of one file (its device and inode) fails with the chosen
//   errno.
// An open is any open of a file or folder by path (plat::File, the images'
// read-only files, folder listings); a read is a read(2) or pread(2) of a
// file opened so. Unarmed, the cost is one relaxed load per open or read.

#include <cstdint>

namespace plat {

enum class FaultOp { kOpen, kRead };

// From now on the nth (1: the next) op of the kind fails once with err;
// the counts of both kinds start again from 0. n == 0 counts only.
void FailNthForTests(FaultOp op, std::uint64_t n, int err);

// Every read of the file at the native (UTF-8) path, as it stands now, fails
// with err; false when the file cannot be looked at.
bool FailReadsOfFileForTests(const char* native, int err);

// The ops of the kind made since FailNthForTests (0 when it was not
// called).
std::uint64_t FaultOpCountForTests(FaultOp op);

// Whether a fault armed above has made an op fail since it was armed.
bool FaultFiredForTests();

// Disarms both kinds and clears the counts.
void ClearFaultsForTests();

namespace detail {
// Called by the layer before each open (fd -1) or read of fd: true, with
// errno set, when the op is to fail.
bool InjectedFault(FaultOp op, int fd);
}  // namespace detail

}  // namespace plat
