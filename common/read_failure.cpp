/*
 * Keeps, per thread, the first failed read of the outermost ReadFailureScope. The outermost
 * scope's constructor clears the note, NoteReadFailure and NoteFailedOpen fill it once, and Answer
 * or SetCallReadFailureMessage turn it into the open or read message naming the path. Nested
 * scopes only move the depth, so an inner entry neither clears nor ends the call.
 */
#include "common/read_failure.h"

#include <cstring>

#include "common/message.h"
#include "common/message_texts.h"
#include "common/open_error.h"
#include "common/path_util.h"

namespace {

struct CallFailure {
  int depth = 0;
  bool failed = false;
  bool unopened = false;
  char path[kPathBufferSize] = {};
};
// One record per thread, so calls on different threads never see each other's failures.
thread_local CallFailure call;

// Whether the text begins with the format's text before its "%s".
bool BeginsWithFormat(const char* text, const char* format) {
  // Only the part of the format before "%s" is compared; a format without "%s" must begin the text
  // whole.
  const char* cut = std::strstr(format, "%s");
  const std::size_t length = cut ? static_cast<std::size_t>(cut - format) : std::strlen(format);
  return std::strncmp(text, format, length) == 0;
}

}  // namespace

ReadFailureScope::ReadFailureScope() {
  if (call.depth++ > 0) return;
  call.failed = false;
  call.unopened = false;
  call.path[0] = '\0';
}

ReadFailureScope::~ReadFailureScope() { --call.depth; }

int ReadFailureScope::Answer(int result, char* msg, int failure) {
  if (!ReadFailedInCall()) return result;
  if (msg && !(result == failure && BeginsWithFormat(msg, kMsgFileRead)))
    SetCallReadFailureMessage(msg);
  return failure;
}

bool ReadFailedInCall() { return call.depth > 0 && call.failed; }

void NoteReadFailure(const char* path, bool unopened) {
  if (call.depth == 0 || call.failed) return;
  call.failed = true;
  call.unopened = unopened;
  const char* text = path ? path : "";
  std::size_t length = std::strlen(text);
  // A path too long for the buffer is cut to fit, then CutAtCharBoundary keeps it from ending
  // inside a double-byte character.
  if (length >= sizeof call.path) length = sizeof call.path - 1;
  std::memcpy(call.path, text, length);
  call.path[length] = '\0';
  CutAtCharBoundary(call.path, length);
}

void NoteFailedOpen(const char* path, int err) {
  if (IsOpenFailure(err)) NoteReadFailure(path, true);
}

void SetCallReadFailureMessage(char* msg) {
  if (ReadFailedInCall()) SetMessage(msg, call.unopened ? kMsgFileOpen : kMsgFileRead, call.path);
}
