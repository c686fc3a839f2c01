#pragma once
// The failed reads of a call.
//
// A reader of a data file answers a read that fails (an errno, a short
// read, an image that could not give the bytes because its file did not
// open again or changed under it) as it answers a record that is not there
// (0, null, false), and a file that is there but does not open as one that
// is missing: the readers above cannot tell absence from failure there. So
// the reader also notes the failure here, with the file's path, and the
// entry of the call (a kort job's search, a matching entry, a library's
// export) answers with it: whatever the readers above made of the failure
// (no such record, the end of a list, a match that stopped at a higher
// level, success), the call ends with the read error naming the file
// ("ファイルの読み込みに失敗しました!(path)"), or with the open error
// ("ファイルオープンエラー!(path)") where the file did not open. Only a
// record that is truly absent is absence.
//
// Notes are kept per thread. A call is the outermost ReadFailureScope of
// its thread (nested scopes count as one); outside any scope nothing is
// noted. The first failure of a call is the one answered.

// The call of an entry: its start forgets what earlier calls noted.
class ReadFailureScope {
 public:
  ReadFailureScope();
  ~ReadFailureScope();
  ReadFailureScope(const ReadFailureScope&) = delete;
  ReadFailureScope& operator=(const ReadFailureScope&) = delete;

  // The entry's answer: result itself when no read failed in the call so
  // far; otherwise failure, with the error of the first failure in msg
  // (unless msg already holds a file's read error, which a reader wrote
  // naming its file: an open error there may be what a read that failed
  // first became, as when a file is read as it is opened).
  static int Answer(int result, char* msg, int failure = 0);
};

// Whether a read failed in the thread's current call (false outside one).
bool ReadFailedInCall();

// Notes that a read of the data file at the CP932 path failed
// (unopened: its file was there but did not open again).
void NoteReadFailure(const char* path, bool unopened = false);

// Notes the open of the data file at the CP932 path that failed with err,
// when the file may well be there (IsOpenFailure, common/open_error.h);
// a file that is not there is absence, and nothing is noted.
void NoteFailedOpen(const char* path, int err);

// The message of the call's first failure into msg (nothing when none).
void SetCallReadFailureMessage(char* msg);
