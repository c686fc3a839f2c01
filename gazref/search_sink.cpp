/*
 * Runs a search into a fresh context attached to a result sink, turning the outcome into a 1 or 0
 * answer with a message, and counts rows against a limit before writing them. RunSearchOnSink
 * creates the sink, attaches it, searches, closes and counts. It discards the sink on any failure
 * and when no row was written.
 */
#include "gazref/search_sink.h"

#include "common/allocation_guard.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/read_failure.h"

namespace {

constexpr char kAttachMessage[] = "アタッチに失敗しました！[%s]";

}  // namespace

int RunSearchOnSink(ResultSink&& sink, const char* label, const char* emptyMessage, char* msg,
                    const SearchIntoContext& search) {
  const ReadFailureScope reads;
  // The lambda's 0 answers and the allocation guard's 0 both reach the caller with msg already
  // set.
  return CatchAllocationFailure(msg, 0, [&] {
    if (!sink.Create(msg)) return 0;
    CAdrsContext context;
    if (!sink.Attach(&context)) {
      sink.Discard();
      SetMessage(msg, kAttachMessage, label);
      return 0;
    }
    uint32_t rows = 0;
    if (!ReadFailureScope::Answer(search(&context), msg) || !sink.Close(msg) ||
        !sink.CountRows(&rows, msg)) {
      sink.Discard();
      return 0;
    }
    if (rows == 0) {
      sink.Discard();
      SetMessage(msg, "%s", emptyMessage);
      return 0;
    }
    return 1;
  });
}

RowOutcome WriteCountedRow(CAdrsContext* output, const char* row, int64_t* count, int32_t maximum,
                           int32_t* overflow, const char* label, char* msg) {
  // The count rises even for the refused row: with maximum 2, the third call sees 3 > 2 and
  // reports overflow without writing.
  if (++*count > maximum) {
    *overflow = 1;
    return kRowOverflow;
  }
  if (!output || !output->WriteLine(row)) {
    SetMessage(msg, "検索結果の登録に失敗しました！[%s]", label);
    return kRowFailed;
  }
  return kRowWritten;
}
