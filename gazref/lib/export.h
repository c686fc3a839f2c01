#pragma once
// Marks a function of the library's flat C interface: exported by name,
// everything else stays hidden; and the frame of an export's call.

#include <string>

#include "common/message.h"
#include "common/message_texts.h"
#include "gazref/gazref.h"
#include "tabledb/one_version_call.h"

#define GZR_API extern "C" __attribute__((visibility("default")))

static_assert(sizeof(int) == 4, "the interface's int is 32-bit");

// An export's call read on one version of its data files
// (tabledb/one_version_call.h): begin() sets the library's state for the
// call (its rows emptied), run() makes the search. When a file changed
// under it, its message goes, the text it shortens in place (text, when
// given) is put back and the search is made once more, from begin(), on
// the files as they stand. A file that changes under that one too ends the
// export with the read error naming it and failure, its rows emptied again.
template <typename Begin, typename Run>
int RunExportCall(char* message, int failure, Begin begin, Run run, char* text = nullptr) {
  const TextAsHandedIn handed(text);
  return RunOnOneVersion(
      [&] {
        begin();
        return run();
      },
      [&] {
        handed.PutBack();
        if (message) message[0] = '\0';
      },
      [&](const std::string& path) {
        begin();
        SetMessage(message, kMsgFileRead, path.c_str());
        return failure;
      });
}
