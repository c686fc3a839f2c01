/*
 * Address matching entries that send results to a file, a string array or a buffer through
 * WithResultFile, WithResultArray or WithResultBuffer, each handing over a lambda that matches
 * with the context it is given. The entries with options first check and set the context's options
 * in ValidateMatchOptions, while the plain entries go straight to MatchAddressCore.
 * MatchAddressCore opens the stamp and read-failure scopes around MatchAddressSteps, which reads
 * the Calc setting, leases the folder's dictionaries, prepares the context and runs
 * RunAddressMatching, retrying with words removed from the text. Each entry builds a
 * TextAsHandedIn from the text before the match and passes its PutBack in a lambda, since the
 * retries edit the text in place.
 */
#include "matching/match_entries.h"

#include <cstring>
#include <string>

#include "common/allocation_guard.h"
#include "common/file_access.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/path_util.h"
#include "common/read_failure.h"
#include "common/record_array.h"
#include "common/record_stack.h"
#include "common/sjis_text.h"
#include "matching/adrs_engine.h"
#include "matching/data_folder_cache.h"
#include "matching/match_driver.h"
#include "matching/normalize.h"
#include "matching/result_channel.h"
#include "plat/config.h"
#include "plat/file.h"
#include "plat/file_stamp.h"
#include "tabledb/dictionaries.h"

namespace {

// A dataset named exactly this turns change history, matching and reverse geocoding off in
// PrepareContextForDataset; any other name turns them on.
constexpr char kDatasetBasic[] = "VRG_BASIC";
constexpr char kDatumParameterFile[] = "TKY2JGD.PAR";
constexpr char kIniFile[] = "adrslib.ini";
constexpr char kIniSection[] = "AdrsLib";
constexpr char kIniCalcKey[] = "Calc";
constexpr char kOaza[] = "大字";
constexpr char kAza[] = "字";

// Flag bits that ApplyMatchFlagRules ORs into the caller's flags.
constexpr int32_t kEstimationBit = 0x10;
constexpr int32_t kBit8 = 0x100;

}  // namespace

// ---- Steps ----

void PrepareContextForDataset(CAdrsContext* context, const char* datasetName,
                              const char* dataFolder) {
  if (!context) return;
  context->SetIndexKind(ProbeIndexFilesCached(FolderWithBackslash(dataFolder).c_str()));
  context->SetEstimationFlag(0);
  // A null dataset name compares as "", so it counts as not basic and on is 1.
  const int32_t on = std::strcmp(datasetName ? datasetName : "", kDatasetBasic) == 0 ? 0 : 1;
  context->SetUseChangeHistory(on);
  context->SetMatchingEnabled(on);
  context->SetReverseGeocodingEnabled(on);
}

// Takes a non-null context. With style 2, the calculation switch is set only when the estimation
// flag reads, to 1 for calc 0 and 0 otherwise, with 0x10 added when estimation is 1. With style 1,
// any nonzero calc adds 0x10. A formatted-output switch of 1 adds 0x100. For example, style 1,
// calc 3, flags 0x1 and formatted 1 give 0x111.
int32_t ApplyMatchFlagRules(CAdrsContext* context, int32_t flags, int32_t calc) {
  const int32_t style = context->GetOutputStyle();
  if (style == 2) {
    int32_t estimation = 0;
    if (context->GetEstimationFlag(&estimation)) {
      context->SetCalculationSwitch(calc == 0 ? 1 : 0);
      if (estimation == 1) flags |= kEstimationBit;
    }
  } else if (style == 1) {
    if (calc != 0) flags |= kEstimationBit;
  }
  int32_t formatted = 0;
  if (context->GetFormattedOutputSwitch(&formatted) && formatted == 1) flags |= kBit8;
  return flags;
}

namespace {

int MatchAddressSteps(CAdrsContext* context, char* text, int32_t flags, int32_t numberUnitValue,
                      const char* dataFolder, char* message, const char* datasetName) {
  // Read from adrslib.ini, section AdrsLib, defaulting to 0. It runs before the null-text check,
  // so the calculation switch is set on the context even when the call then fails.
  const int32_t calc = plat::ReadProfileInt(kIniSection, kIniCalcKey, 0, kIniFile);
  flags = ApplyMatchFlagRules(context, flags, calc);
  if (!text) {
    SetMessage(message, kMsgInvalidParameter, "検索文字列");
    return 0;
  }
  // On a failed length check, returns 0 with the message that CheckSearchTextLength gives.
  if (!CheckSearchTextLength(text, message)) return 0;

  const std::string folder = FolderWithBackslash(dataFolder);
  // The folder's dictionaries, loaded once and reused while unchanged.
  CDictionaryLease lease;
  // The lease stays alive until the function returns, so the dictionary pointers handed to every
  // run stay valid across the retries.
  if (!LeaseFolderDictionaries(folder, &lease, message)) return 0;
  FolderDictionaries& dictionaries = *lease.Get();
  PrepareContextForDataset(context, datasetName, folder.c_str());

  auto run = [&] {
    return RunAddressMatching(text, flags, numberUnitValue, folder.c_str(), context,
                              &dictionaries.unification, &dictionaries.replacements,
                              dictionaries.hasExtra ? &dictionaries.extra : nullptr, message);
  };
  // Each run reads the text as it stands at that moment, so a retry sees the earlier removals.
  int result = run();
  // Retries while nothing matched: without every 大字, then without every 字.
  for (const char* word : {kOaza, kAza}) {
    // Only a result of 0 leads to a retry. FindSubstring returning 0 means the word does not
    // occur. For "A大字B字C", the first retry matches "AB字C" and, if that also gives 0, the second
    // matches "ABC".
    if (result != 0 || FindSubstring(word, text) == 0) continue;
    ReplaceAll(text, word, "");
    result = run();
  }
  // A -1 from RunAddressMatching already wrote its message, so only 0 is returned.
  if (result < 0) return 0;
  if (result > 0) return 1;
  // The message quotes the text after any removals, not as it was handed in.
  SetMessage(message, kMsgNoTargetData, text);
  return 0;
}

}  // namespace

// The stamp scope is opened first and the read-failure scope second, so both cover the whole of
// MatchAddressSteps before Answer weighs its result.
int MatchAddressCore(CAdrsContext* context, char* text, int32_t flags, int32_t numberUnitValue,
                     const char* dataFolder, char* message, const char* datasetName) {
  // The files of the call are checked against the change watch once (the
  // entry's call read on one version of them: matching/result_channel.h).
  plat::StampScope stamps;
  // A data file whose read failed anywhere in the call is the answer.
  const ReadFailureScope reads;
  return ReadFailureScope::Answer(
      MatchAddressSteps(context, text, flags, numberUnitValue, dataFolder, message, datasetName),
      message);
}

// The checks stop at the first failure and return 0 with its message, so a bad estimation flag
// leaves the output options untouched. The output style and datum file are set only after both
// checks pass.
int ValidateMatchOptions(CAdrsContext* context, char* text, int32_t flags, int32_t numberUnitValue,
                         const char* dataFolder, char* message, int32_t estimationFlag,
                         int32_t searchTextKind, int32_t datum, int32_t coordinateFormat,
                         int32_t chomeFormat, int32_t numberFormat, int32_t readingFormat,
                         const char* datasetName) {
  if (!context->SetEstimationFlag(estimationFlag)) {
    SetMessage(message, kMsgInvalidParameter, "推定機能フラグ");
    return 0;
  }
  if (!SetOutputOptions(context, message, searchTextKind, datum, coordinateFormat, chomeFormat,
                        numberFormat, readingFormat))
    return 0;
  // Style 2 selects the estimation branch in ApplyMatchFlagRules, which MatchAddressCore runs
  // next.
  context->SetOutputStyle(2);
  // The parameter file is looked for in the data folder, so "data" gives "data\TKY2JGD.PAR".
  context->SetDatumParameterFile((FolderWithBackslash(dataFolder) + kDatumParameterFile).c_str());
  return MatchAddressCore(context, text, flags, numberUnitValue, dataFolder, message, datasetName);
}

// ---- Entries with options ----

int MatchAddressesToFile(const char* resultFile, char* text, int32_t flags, int32_t numberUnitValue,
                         const char* dataFolder, char* message, int32_t estimationFlag,
                         int32_t searchTextKind, int32_t datum, int32_t coordinateFormat,
                         int32_t chomeFormat, int32_t numberFormat, int32_t readingFormat,
                         const char* datasetName) {
  // The TextAsHandedIn is made before any retry edits the text, and its PutBack goes to the result
  // file wrapper as the last lambda.
  const TextAsHandedIn handed(text);
  return WithResultFile(
      resultFile, message,
      [&](CAdrsContext* context) {
        return ValidateMatchOptions(context, text, flags, numberUnitValue, dataFolder, message,
                                    estimationFlag, searchTextKind, datum, coordinateFormat,
                                    chomeFormat, numberFormat, readingFormat, datasetName);
      },
      [] { return 1; }, [&] { handed.PutBack(); });
}

// The same as MatchAddressesToFile, but the results go into the array.
int MatchAddressesToArray(CStringArray* array, char* text, int32_t flags, int32_t numberUnitValue,
                          const char* dataFolder, char* message, int32_t estimationFlag,
                          int32_t searchTextKind, int32_t datum, int32_t coordinateFormat,
                          int32_t chomeFormat, int32_t numberFormat, int32_t readingFormat,
                          const char* datasetName) {
  const TextAsHandedIn handed(text);
  return WithResultArray(
      array, message,
      [&](CAdrsContext* context) {
        return ValidateMatchOptions(context, text, flags, numberUnitValue, dataFolder, message,
                                    estimationFlag, searchTextKind, datum, coordinateFormat,
                                    chomeFormat, numberFormat, readingFormat, datasetName);
      },
      [&] { handed.PutBack(); });
}

// The same with a caller buffer of bufferSize bytes as the sink.
int MatchAddressesToBuffer(char* buffer, int32_t bufferSize, char* text, int32_t flags,
                           int32_t numberUnitValue, const char* dataFolder, char* message,
                           int32_t estimationFlag, int32_t searchTextKind, int32_t datum,
                           int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                           int32_t readingFormat, const char* datasetName) {
  const TextAsHandedIn handed(text);
  return WithResultBuffer(
      buffer, bufferSize, message,
      [&](CAdrsContext* context) {
        return ValidateMatchOptions(context, text, flags, numberUnitValue, dataFolder, message,
                                    estimationFlag, searchTextKind, datum, coordinateFormat,
                                    chomeFormat, numberFormat, readingFormat, datasetName);
      },
      [&] { handed.PutBack(); });
}

// ---- Entries without options ----

int MatchAddressToFilePlain(const char* resultFile, char* text, int32_t flags,
                            int32_t numberUnitValue, const char* dataFolder, char* message,
                            const char* datasetName) {
  // Without options, the context keeps its existing output style, estimation flag and datum file;
  // only MatchAddressCore runs.
  const TextAsHandedIn handed(text);
  return WithResultFile(
      resultFile, message,
      [&](CAdrsContext* context) {
        return MatchAddressCore(context, text, flags, numberUnitValue, dataFolder, message,
                                datasetName);
      },
      [] { return 1; }, [&] { handed.PutBack(); });
}

int MatchAddressToArrayPlain(CStringArray* array, char* text, int32_t flags,
                             int32_t numberUnitValue, const char* dataFolder, char* message,
                             const char* datasetName) {
  const TextAsHandedIn handed(text);
  return WithResultArray(
      array, message,
      [&](CAdrsContext* context) {
        return MatchAddressCore(context, text, flags, numberUnitValue, dataFolder, message,
                                datasetName);
      },
      [&] { handed.PutBack(); });
}

int MatchAddressToBufferPlain(char* buffer, int32_t bufferSize, char* text, int32_t flags,
                              int32_t numberUnitValue, const char* dataFolder, char* message,
                              const char* datasetName) {
  const TextAsHandedIn handed(text);
  return WithResultBuffer(
      buffer, bufferSize, message,
      [&](CAdrsContext* context) {
        return MatchAddressCore(context, text, flags, numberUnitValue, dataFolder, message,
                                datasetName);
      },
      [&] { handed.PutBack(); });
}
