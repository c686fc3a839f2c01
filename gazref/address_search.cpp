/*
 * Runs the three address entries (a listing by code or by names, a keyword search, and an address
 * analysis), each into a ResultSink under one ReadFailureScope. Each checks its inputs, loads the
 * search dictionaries from the data folder, sets up a CAdrsContext attached to the sink and
 * searches; a read failure noted during the call then overrides whatever the search returned,
 * before the sink is closed or discarded. Keyword search and analysis search again with "大字" (and,
 * for analysis, "字") removed when nothing was found, and the listing repeats while its single row
 * is a placeholder name. The public entries turn a failed allocation into the memory message.
 */
#include "gazref/address_search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/allocation_guard.h"
#include "common/csv_fields.h"
#include "common/file_access.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/path_util.h"
#include "common/read_failure.h"
#include "common/record_array.h"
#include "common/sjis_text.h"
#include "gazref/facility_lists.h"
#include "matching/data_folder_cache.h"
#include "matching/dictionary_loaders.h"
#include "matching/match_driver.h"
#include "plat/file.h"
#include "plat/path.h"
#include "tabledb/dictionaries.h"
#include "tabledb/tc_access.h"
#include "tabledb/tix_format.h"
#include "tool/csv_sort.h"
#include "tool/hierarchy_listing.h"
#include "tool/keyword_search.h"
#include "tool/result_sink.h"

namespace {

// The work areas of the entries, NUL included.
constexpr std::size_t kWorkTextSize = 512;
constexpr char kNotDetermined[] = "市区町村が特定できません！[%s]";
constexpr int32_t kLevelOaza = 3;
constexpr int32_t kLevelChome = 4;

// A text the entry copies into a work area: null counts as "", too long is
// refused under its name.
bool FitsWorkArea(const char* text, const char* name, char* message) {
  // A text must leave room for its NUL: 511 bytes pass, 512 are refused with the parameter message
  // naming the field.
  if (text && std::strlen(text) >= kWorkTextSize) {
    SetMessage(message, kMsgInvalidParameter, name);
    return false;
  }
  return true;
}

// The context in the library's profile for one search.
void SetUpContext(CAdrsContext* context, const std::string& folder, const AddressFooters& footers,
                  int32_t defaultAzaMode, int32_t useChangeHistory) {
  context->EnableLibraryProfile();
  context->SetIndexKind(ProbeIndexFilesCached(folder.c_str()));
  context->SetFooters(footers.gaiku, footers.zyukyo, footers.oyaban, footers.koban);
  // The aza-mode switch and the default aza mode are both given the same value.
  context->SetAzaModeSwitch(defaultAzaMode);
  context->SetDefaultAzaMode(defaultAzaMode);
  context->SetUseChangeHistory(useChangeHistory);
}

// ---- Listings ----

int RunListing(ResultSink& out, const AddressListingQuery& a) {
  char* message = a.message;
  const bool byCode = a.byCode;
  // Declared before any check, so it is the outermost scope of the whole listing, and its start
  // forgets failures left by earlier calls on this thread.
  const ReadFailureScope reads;
  if (!out.Check(message)) return 0;
  // A null text is accepted here and listed as ""; the interrupt flag is required because it is
  // reset and handed to the search.
  if (!a.interrupted) {
    SetMessage(message, kMsgInvalidParameter, "検索中断フラグ");
    return 0;
  }
  if (!FitsWorkArea(a.text, byCode ? "コード" : "検索文字列", message) ||
      !FitsWorkArea(a.dataFolder, "データフォルダ", message)) {
    return 0;
  }
  *a.interrupted = 0;
  // The text grows by 3 bytes per placeholder step; there are at most two.
  std::string text = a.text ? a.text : "";
  const std::string folder = FolderWithBackslash(a.dataFolder);
  int32_t rows = 0;
  int32_t level = 0;
  {
    // The dictionaries and each context live only in this block, so they are gone before the
    // no-data check and the sort.
    SearchDictionaries dictionaries;
    if (!dictionaries.Load(folder, message)) return 0;
    if (!out.Create(message)) return 0;
    ListingVariant variant;
    variant.countyInBrackets = a.deleteGun;
    variant.readFlfc = false;
    variant.lotRegistryAlways = true;
    // Each pass builds a fresh context attached to the sink; the loop repeats only when one row
    // came back at oaza or chome level and that row's name is a placeholder.
    for (;;) {
      CAdrsContext context;
      out.Attach(&context);
      SetUpContext(&context, folder, a.footers, a.defaultAzaMode, a.useChangeHistory);
      rows = byCode ? ListByCode(text.c_str(), folder.c_str(), &context, a.maxRows, a.interrupted,
                                 &level, message, 1, variant)
                    : ListByNames(text.c_str(), folder.c_str(), &context, dictionaries.Unification(),
                                  dictionaries.Replacements(), a.maxRows, a.interrupted, &level,
                                  message, 1, variant);
      // Answer gives 0 when a read failed in the call, so a listing that looked complete still
      // fails with the file's message and its output is discarded.
      if (!ReadFailureScope::Answer(1, message)) rows = -1;
      if (rows < 0 || !out.Close(message)) {
        out.Discard();
        return 0;
      }
      // For example, with skipAzaNasi set and one row at level 3, field 1 of that row goes to
      // IsNoOazaName; any other row count or level keeps the result as it is.
      if (!a.skipAzaNasi || rows != 1 || (level != kLevelOaza && level != kLevelChome)) break;
      std::string first;
      if (!out.FirstRow(&first, message)) return 0;
      // The first row is copied into a fixed buffer and cut at a character boundary, so the field
      // reads below stay within kWorkTextSize.
      char row[kWorkTextSize] = "";
      std::snprintf(row, sizeof row, "%s", first.c_str());
      CutAtCharBoundary(row, kWorkTextSize - 1);
      char field[kWorkTextSize] = "";
      GetDelimitedField(field, row, ",", 1);
      const int placeholder =
          level == kLevelOaza ? IsNoOazaName(field, 0) : IsNoChomeName(field, 0);
      if (!placeholder) break;
      // By code, the next pass lists under the code in field 5 of that row; by names, a blank and
      // an empty quoted name are appended as a further level.
      if (byCode) {
        char code[kWorkTextSize] = "";
        GetDelimitedField(code, row, ",", 5);
        text = code;
      } else {
        text += " \"\"";
      }
      // A failed restart ends the entry with the sink's message.
      if (!out.Restart(message)) return 0;
    }
  }
  // rows is the count of the last pass and text the last text tried, which the no-data message
  // names.
  if (rows == 0) {
    SetMessage(message, kMsgNoTargetData, text.c_str());
    return 0;
  }
  // A message left by the searches is cleared on success; only the sort can still fill it.
  if (message) message[0] = '\0';
  // A result file whose sort failed is no result: it goes as after any
  // other failure.
  if (!out.Sort(ListingSortField(level), message)) {
    out.Discard();
    return 0;
  }
  return 1;
}

// ---- Keyword search ----

int RunKeywordSearch(ResultSink& out, const AddressKeywordQuery& a) {
  char* message = a.message;
  const ReadFailureScope reads;
  if (!out.Check(message)) return 0;
  // Unlike the listing, a null text is refused, since the keyword search takes a.text itself and
  // may search it a second time.
  if (!a.text) {
    SetMessage(message, kMsgInvalidParameter, "検索文字列");
    return 0;
  }
  if (!a.interrupted) {
    SetMessage(message, kMsgInvalidParameter, "検索中断フラグ");
    return 0;
  }
  if (!FitsWorkArea(a.text, "検索文字列", message) ||
      !FitsWorkArea(a.dataFolder, "データフォルダ", message)) {
    return 0;
  }
  *a.interrupted = 0;
  const char* prefecture = a.prefectureRestriction ? a.prefectureRestriction : "";
  const char* municipality = a.municipalityRestriction ? a.municipalityRestriction : "";
  const std::string folder = FolderWithBackslash(a.dataFolder);
  int rows = 0;
  {
    SearchDictionaries dictionaries;
    if (!dictionaries.Load(folder, message)) return 0;
    if (!out.Create(message)) return 0;
    CAdrsContext context;
    out.Attach(&context);
    SetUpContext(&context, folder, a.footers, a.defaultAzaMode, a.useChangeHistory);
    auto search = [&] {
      return SearchByKeyword(a.text, folder.c_str(), &context, a.searchType,
                             dictionaries.Unification(), dictionaries.Replacements(), a.maxRows,
                             a.interrupted, message, prefecture, municipality, a.restrictionMode,
                             nullptr);
    };
    rows = search();
    // No retry after a read failure: an empty answer there is failure, not absence. ReplaceAll
    // works on a.text, which the retry then searches and the no-data message names.
    if (rows == 0 && !ReadFailedInCall() && FindSubstring("大字", a.text) > 0) {
      ReplaceAll(a.text, "大字", "");
      rows = search();
    }
    // A read failure outranks any row count, including rows the retry found.
    if (!ReadFailureScope::Answer(1, message)) rows = -1;
    if (rows < 0 || !out.Close(message)) {
      out.Discard();
      return 0;
    }
  }
  if (rows == 0) {
    SetMessage(message, kMsgNoTargetData, a.text);
    return 0;
  }
  if (message) message[0] = '\0';
  return 1;
}

// ---- Address analysis ----

int AnalyzeCore(CAdrsContext* context, const AddressAnalysisQuery& a) {
  // Returns -1 on failure, 0 when nothing matched, 2 when the municipality could not be
  // determined, and otherwise the matcher's result with an empty message.
  char* message = a.message;
  if (!a.text) {
    SetMessage(message, kMsgInvalidParameter, "検索文字列");
    return -1;
  }
  if (!FitsWorkArea(a.text, "検索文字列", message) ||
      !FitsWorkArea(a.dataFolder, "データフォルダ", message)) {
    return -1;
  }
  const std::string folder = FolderWithBackslash(a.dataFolder);
  SearchDictionaries dictionaries;
  if (!dictionaries.Load(folder, message)) return -1;
  // The change-history switch keeps its initial value (on).
  SetUpContext(context, folder, a.footers, a.defaultAzaMode, 1);
  context->SetEngineCountyOptional(a.countyOptional);
  context->SetEngineAnalyzeDepth(a.analyzeClass);
  auto run = [&] {
    return RunAddressMatching(a.text, 0, 0, folder.c_str(), context, dictionaries.Unification(),
                              dictionaries.Replacements(), nullptr, message);
  };
  int result = run();
  // Each word is tried in order, at most once, and only while the result is still 0 and no read
  // failed; after "大字" is removed, a "字" left in the text can cause a second retry.
  for (const char* word : {"大字", "字"}) {
    if (result != 0 || ReadFailedInCall() || FindSubstring(word, a.text) == 0) continue;
    ReplaceAll(a.text, word, "");
    result = run();
  }
  // A read failure or a negative matcher result is -1 with the message already set.
  if (!ReadFailureScope::Answer(1, message) || result < 0) return -1;
  if (result == 0) {
    SetMessage(message, kMsgNoTargetData, a.text);
    return 0;
  }
  // 2 keeps its code but gets its own message; RunAnalysis then discards the output, as for every
  // result other than 1.
  if (result == 2) {
    SetMessage(message, kNotDetermined, a.text);
    return 2;
  }
  if (message) message[0] = '\0';
  return result;
}

// The analysis into the output, which is kept only when the analysis found
// the address (1).
int RunAnalysis(ResultSink& out, const AddressAnalysisQuery& a) {
  const ReadFailureScope reads;
  // The sink is created before the context exists so that it can be attached; either failure is -1
  // with no output to discard.
  if (!out.Check(a.message) || !out.Create(a.message)) return -1;
  int result = -1;
  {
    // The context is destroyed at the end of this block, before the sink is closed.
    CAdrsContext context;
    out.Attach(&context);
    result = AnalyzeCore(&context, a);
  }
  // Only 1 keeps the output: a close that fails turns it into -1, and 0, 2 or -1 discard it.
  if (result == 1 && !out.Close(a.message)) result = -1;
  if (result != 1) out.Discard();
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries: running out of memory fails them with the memory message (a
// file sink then deletes the file it created).

int ListAddressesGz(ResultSink&& out, const AddressListingQuery& query) {
  // The listing and the keyword search fail as 0, the analysis as -1, matching what their runs
  // return.
  return CatchAllocationFailure(query.message, 0, [&] { return RunListing(out, query); });
}

int KeywordSearchGz(ResultSink&& out, const AddressKeywordQuery& query) {
  return CatchAllocationFailure(query.message, 0, [&] { return RunKeywordSearch(out, query); });
}

int AnalyzeAddressGz(ResultSink&& out, const AddressAnalysisQuery& query) {
  return CatchAllocationFailure(query.message, -1, [&] { return RunAnalysis(out, query); });
}
