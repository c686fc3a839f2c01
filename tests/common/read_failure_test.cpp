#include "common/read_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/message.h"

namespace {

const std::string kRead = "ファイルの読み込みに失敗しました!(";
const std::string kOpen = "ファイルオープンエラー!(";

// A failed read turns any answer of the call into the read error of the
// first file that failed, success included; a file that did not open is
// the open error; a file that is not there is no failure.
TEST(ReadFailureScope, TheFirstFailedReadOfTheCallIsItsAnswer) {
  char msg[kMessageSize] = "";
  {
    const ReadFailureScope call;
    EXPECT_EQ(ReadFailureScope::Answer(1, msg), 1);
    NoteFailedOpen("missing.NDB", ENOENT);
    EXPECT_FALSE(ReadFailedInCall());
    NoteReadFailure("a.NDB");
    NoteReadFailure("b.TIX", true);
    EXPECT_TRUE(ReadFailedInCall());
    EXPECT_EQ(ReadFailureScope::Answer(1, msg), 0);
    EXPECT_EQ(std::string(msg), kRead + "a.NDB)");
    SetMessage(msg, "対象データがありません！[%s]", "x");
    EXPECT_EQ(ReadFailureScope::Answer(0, msg), 0);
    EXPECT_EQ(std::string(msg), kRead + "a.NDB)");
  }
  {
    const ReadFailureScope call;  // a new call forgets the last one's
    EXPECT_FALSE(ReadFailedInCall());
    NoteFailedOpen("c.CDB", EMFILE);
    EXPECT_EQ(ReadFailureScope::Answer(1, msg), 0);
    EXPECT_EQ(std::string(msg), kOpen + "c.CDB)");
  }
}

// A reader's own read error (naming its file as it names it) is kept, an
// open error gives way to a read that failed first; scopes nest as one
// call; outside any call nothing is noted.
TEST(ReadFailureScope, KeepsAReadersFileErrorAndNestsAsOneCall) {
  char msg[kMessageSize] = "";
  NoteReadFailure("outside.NDB");
  {
    const ReadFailureScope call;
    EXPECT_FALSE(ReadFailedInCall());
    {
      const ReadFailureScope inner;
      NoteReadFailure("d.NDB");
    }
    EXPECT_TRUE(ReadFailedInCall());
    SetMessage(msg, "ファイルオープンエラー!(%s)", "d.NDB");
    EXPECT_EQ(ReadFailureScope::Answer(0, msg), 0);
    EXPECT_EQ(std::string(msg), kRead + "d.NDB)");
    SetMessage(msg, "ファイルの読み込みに失敗しました!(%s)", "f.INX");
    EXPECT_EQ(ReadFailureScope::Answer(0, msg), 0);
    EXPECT_EQ(std::string(msg), kRead + "f.INX)");
  }
  EXPECT_FALSE(ReadFailedInCall());
}

}  // namespace
