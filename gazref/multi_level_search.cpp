/*
 * Runs the multi-level address search. It trims the prefecture and address and takes the
 * prefecture from its argument or from the head of the text. When neither gives one, it pre-scans
 * every prefecture for city hits, and each hit becomes a run limited to that city's prefecture.
 * For each prefecture of a run, CPrefectureFiles opens its numbered database and index, and the
 * SearchRun's CLevelCollector matches the edit text, writing rows through the CAdrsContext writer
 * and gathering candidates that are expanded into rows after the last run. The entries around it
 * check the arguments, load the dictionaries, set the writer up on a result sink, answer failures
 * and sort the rows.
 */
#include "gazref/multi_level_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/allocation_guard.h"
#include "common/char_class.h"
#include "common/file_access.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/open_error.h"
#include "common/path_util.h"
#include "common/read_failure.h"
#include "common/sjis_text.h"
#include "matching/data_folder_cache.h"
#include "matching/dictionary_loaders.h"
#include "matching/edit_text.h"
#include "matching/match_driver.h"
#include "matching/normalize.h"
#include "matching/prefecture_names.h"
#include "plat/file.h"
#include "tabledb/tix_format.h"
#include "tool/csv_sort.h"
#include "tool/result_sink.h"

namespace {

// Field 12 of a row: its code.
constexpr int32_t kSortField = 12;

// Copies the text so TrimBlanks can cut it in place; a null text gives an empty string.
std::string Trimmed(const char* text) {
  std::vector<char> work(text ? std::strlen(text) + 1 : 1, '\0');
  if (text) std::memcpy(work.data(), text, work.size());
  TrimBlanks(work.data());
  return work.data();
}

// The edit text of one run: the text normalised with the unification
// dictionary, cut at its first full-width blank.
int StartRunText(CEditText* text, const std::string& run, CCharDictionary* unification) {
  // A failed set-up answers 0; the driver then reports an invalid search text and the pre-scan the
  // work-memory message.
  if (!text->Init(run.c_str(), CEditText::kDefaultRecordCapacity,
                  CEditText::kDefaultStoreCapacity)) {
    return 0;
  }
  NormalizeEditText(nullptr, unification, text);
  // The text is cut only when FindSubstring answers a position above 0, leaving everything from
  // the first full-width blank out of the search.
  if (const int blank = FindSubstring("　", text->GetText()); blank > 0) text->Truncate(blank);
  return 1;
}

// The search of one call: the writer, the dictionaries, the collector and
// the candidate set.
struct SearchRun {
  SearchRun(std::string folderPath, CAdrsContext* w, CCharDictionary* u, CRecordList* r,
            int32_t limit, int32_t* stop, char* msg)
      : folder(std::move(folderPath)),
        writer(w),
        unification(u),
        replacements(r),
        maxRows(limit),
        stopFlag(stop),
        message(msg) {}
  std::string folder;
  CAdrsContext* writer;
  CCharDictionary* unification;
  CRecordList* replacements;
  int32_t maxRows;
  int32_t* stopFlag;
  char* message;
  // Count of rows written so far; the collector gets its address with maxRows in Setup, and the
  // driver answers it as the result.
  int32_t rows = 0;
  // The candidates outlive each prefecture's search: they gather over every run and are expanded
  // by ExpandCandidates at the end.
  CCandidateSet candidates;
  CLevelCollector collector;
  // One set of prefecture files is reused; each Open closes what was open before.
  CPrefectureFiles files;

  // Must follow a successful Open, since the collector is set up on the engine of the files now
  // open.
  int Setup(int32_t code, int32_t freeDescent) {
    collector.AttachCandidateSet(&candidates, static_cast<uint8_t>(code));
    if (!collector.Setup(writer, unification, replacements, &rows, maxRows, stopFlag, freeDescent,
                         &files.Engine())) {
      SetMessage(message, kMsgMemory, "地名コード登録");
      return 0;
    }
    return 1;
  }

  // One prefecture of a run; -1 on failure.
  int SearchPrefecture(int32_t code, CEditText* text, int16_t mark, int32_t freeDescent,
                       int32_t kana) {
    // Open answers -1 on a file error with its message, 0 when the prefecture's files are not
    // there, which skips the prefecture as a success, and 1 when open.
    const int opened = files.Open(folder, code, true, writer, unification, replacements, message);
    if (opened < 0) return -1;
    if (opened == 0) return 1;
    int result = 1;
    if (!Setup(code, freeDescent)) {
      result = -1;
    } else {
      files.Engine().SetKanaMatching(kana);
      // The search consumes the edit text, so each prefecture starts again from the mark taken
      // before the run's first prefecture.
      text->RollbackTo(mark);
      if (!collector.SearchCities(text, message)) result = -1;
      // A change file that is there but did not open: the rows lack it.
      if (result > 0 && *files.Engine().ChangeFileFailure() != '\0') {
        SetMessage(message, "%s", files.Engine().ChangeFileFailure());
        result = -1;
      }
    }
    // Files are closed on every path after a successful open, the failures included.
    files.Close();
    return result;
  }

  // Writes the rows of every candidate (a candidate whose rows cannot be
  // written is passed over). 0 with the memory message when memory runs out
  // while a prefecture's files open.
  int ExpandCandidates() {
    // open holds the prefecture whose files are open, 0 when none, so consecutive candidates of
    // one prefecture share one Open; after an Open that found no files it stays 0 and the next
    // candidate of that prefecture tries again.
    int32_t open = 0;
    for (std::size_t i = 0; i < candidates.Count(); ++i) {
      if (ReadStopFlag(stopFlag)) break;
      const LevelCandidate& c = candidates.At(i);
      if (c.prefecture != open) {
        files.Close();
        open = 0;
        const int opened =
            files.Open(folder, c.prefecture, true, writer, unification, replacements, message);
        if (opened < 0) return 0;
        if (opened == 0) continue;
        open = c.prefecture;
      }
      std::vector<std::string> fields = SplitRowFields(c.row);
      // Rows with fewer than 14 fields are padded with empty ones, so the level in field 13 and
      // the names read as empty; an unparsable level becomes 0.
      fields.resize(14);
      int32_t level = 0;
      if (!ParseIntInRange(fields[13].c_str(), &level, INT32_MIN, INT32_MAX)) level = 0;
      char reading[kPrefectureTextSize] = "";
      // The reading comes from the prefecture named in field 0, not from the candidate's
      // prefecture code.
      GetPrefectureKana(FindPrefectureCode(fields[0].c_str()), reading);
      // Expansion runs without free descent; a collector that cannot be set up skips just this
      // candidate.
      if (!Setup(c.prefecture, 0)) continue;
      const char* names[CLevelCollector::kNameCount] = {
          fields[0].c_str(), reading,           fields[1].c_str(), fields[2].c_str(),
          fields[3].c_str(), fields[4].c_str(), fields[5].c_str(), fields[6].c_str(),
          fields[7].c_str(), fields[8].c_str()};
      collector.SetLevelFields(level, names);
      // Errors of one candidate's writing go to this scratch buffer, so they neither reach the
      // caller's message nor stop the expansion.
      char scratch[kMessageSize] = "";
      switch (c.kind) {
        case kCandidateOaza:
          collector.WriteOazaRow(c.key, scratch);
          break;
        case kCandidateChome:
          collector.WriteChomeRow(c.key, scratch);
          break;
        case kCandidateBlock:
          // Block candidates list their blocks and then, unless the collector was stopped
          // meanwhile, the change-history blocks of their place code.
          if (collector.ListBlocks(c.key, c.childCount, c.blockText, true, scratch) &&
              !collector.IsStopped()) {
            collector.ListHistoryBlocks(c.placeCode, c.blockText, true, scratch);
          }
          break;
        default:
          break;
      }
    }
    files.Close();
    return 1;
  }
};

// The prefecture at the head of the text: its code (negative when found by
// its reading) and the bytes of the name; 0 when none.
int32_t PrefectureAtHead(const std::string& text, std::size_t* length) {
  // Codes are tried from 1 upward, the written name before the reading, and the first prefix match
  // wins; a text that begins with a prefecture's name gives that code and the name's byte length,
  // which the caller erases.
  for (int32_t code = 1; code <= kPrefectureCount; ++code) {
    char name[kPrefectureTextSize];
    GetPrefectureName(code, name);
    if (*name && text.compare(0, std::strlen(name), name) == 0) {
      *length = std::strlen(name);
      return code;
    }
    GetPrefectureKana(code, name);
    if (*name && text.compare(0, std::strlen(name), name) == 0) {
      *length = std::strlen(name);
      return -code;
    }
  }
  return 0;
}

}  // namespace

// A null text is tested as an empty one; the answer selects kana matching in the pre-scan and in
// each run.
int IsKanaOnlyText(const char* text) {
  return IsStringOfCharClasses(text ? text : "", kMaskKana | kMaskHiragana);
}

// ---------------------------------------------------------------------------
// Prefecture files

CPrefectureFiles::CPrefectureFiles()
    : database_(std::make_unique<CTableDatabase>()), engine_(std::make_unique<CAdrsEngine>()) {}

int CPrefectureFiles::Open(const std::string& folder, int32_t code, bool withHistory,
                           CAdrsContext* writer, CCharDictionary* unification,
                           CRecordList* replacements, char* message) {
  // Closing first lets one object move from prefecture to prefecture; code_ is set only after
  // every step succeeds.
  Close();
  // The names carry the code in two digits: code 7 gives QVAD07.NDB in the folder.
  const std::string ndb = NumberedFilePath(folder, "QVAD%02d.NDB", code);
  if (!database_->Open(ndb.c_str())) {
    // A database error that is not an open failure counts as the prefecture having no files, 0
    // without a message; only an open failure is an error.
    if (!IsOpenFailure(database_->OpenError())) return 0;
    SetMessage(message, kMsgFileOpen, ndb.c_str());
    return -1;
  }
  const std::string tix = NumberedFilePath(folder, "QVAD%02d.TIX", code);
  if (!engine_->Open(tix.c_str(), writer->GetIndexKind())) {
    const bool failed = IndexFailedToOpen(*engine_, tix.c_str(), writer->GetIndexKind());
    Close();
    // The index gets the same split: IndexFailedToOpen decides between no index (0) and an error
    // (-1), and the database opened above is closed either way.
    if (!failed) return 0;
    SetMessage(message, kMsgFileOpen, tix.c_str());
    return -1;
  }
  if (!engine_->AllocateWorkLists()) {
    Close();
    SetMessage(message, kMsgWorkMemory);
    return -1;
  }
  engine_->SetDatabase(database_.get());
  engine_->SetContext(writer);
  engine_->SetDictionaries(unification, replacements);
  // Only opens with history get the change-history file names, and they alone make the county
  // optional; the history check is on for both.
  if (withHistory) {
    engine_->SetChangeHistoryFiles(NumberedFilePath(folder, "QAD_CH%02d.CDB", code).c_str(),
                                   NumberedFilePath(folder, "QAD_CH%02d.CIX", code).c_str());
    engine_->SetChangeCodeIndexFile(NumberedFilePath(folder, "QAD_CH%02d.CDI", code).c_str());
  }
  engine_->SetCountyOptional(withHistory ? 1 : 0);
  engine_->SetHistoryCheck(1);
  code_ = code;
  return 1;
}

void CPrefectureFiles::Close() {
  engine_->Close();
  database_->Close();
  code_ = 0;
}

// ---------------------------------------------------------------------------
// Pre-scan

int PrescanCities(const char* text, const char* dataFolder, CAdrsContext* writer,
                  CCharDictionary* unification, CRecordList* replacements, int32_t kana,
                  PrescanList* list, char* message) {
  // Every prefecture is scanned with a fresh set of files that closes when its iteration ends; a
  // prefecture without files is skipped and any open error stops the pre-scan.
  const std::string folder = FolderWithBackslash(dataFolder);
  CEditText edit;
  if (!StartRunText(&edit, text ? text : "", unification)) {
    SetMessage(message, kMsgWorkMemory);
    return 0;
  }
  int32_t rows = 0;
  int32_t ownStop = 0;
  CCandidateSet candidates;
  CLevelCollector collector;
  for (int32_t code = 1; code <= kPrefectureCount; ++code) {
    CPrefectureFiles files;
    const int opened = files.Open(folder, code, false, writer, unification, replacements, message);
    if (opened < 0) return 0;
    if (opened == 0) continue;
    collector.AttachCandidateSet(&candidates, static_cast<uint8_t>(code));
    // A row limit of -1 and its own stop flag, so the caller's flag is neither read nor written
    // here.
    if (!collector.Setup(writer, unification, replacements, &rows, -1, &ownStop, 0,
                         &files.Engine())) {
      SetMessage(message, kMsgWorkMemory);
      return 0;
    }
    files.Engine().SetKanaMatching(kana ? 1 : 0);
    if (!collector.PrescanCityLevel(&edit, list, message)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Driver

int MultiLevelSearch(const char* prefecture, const char* address, const char* dataFolder,
                     CAdrsContext* writer, CCharDictionary* unification, CRecordList* replacements,
                     int32_t maxRows, int32_t* stopFlag, char* message) {
  // Answers the row count, 0 when the inputs name nothing or disagree, and -1 after a failure with
  // its message set.
  std::string given = Trimmed(prefecture);
  std::string text = Trimmed(address);
  SearchRun run(FolderWithBackslash(Trimmed(dataFolder).c_str()), writer, unification, replacements,
                maxRows, stopFlag, message);
  // Both texts blank after trimming leaves nothing to search: 0 without a message.
  if (given.empty() && text.empty()) return 0;
  int32_t givenCode = 0;
  if (!given.empty()) {
    givenCode = FindPrefectureCode(given.c_str());
    // A prefecture found only by its reading is kept as a negative code; a name that matches
    // neither answers 0.
    if (givenCode == 0) givenCode = -FindPrefectureCodeByKana(given.c_str());
    if (givenCode == 0) return 0;
  }
  std::size_t headLength = 0;
  const int32_t headCode = PrefectureAtHead(text, &headLength);
  // A prefecture at the head of the text must match the given one by code, whether found by name
  // or reading, else nothing is found; its bytes are erased so the search starts after it.
  if (headCode != 0) {
    if (givenCode == 0) {
      givenCode = headCode;
    } else if (std::abs(givenCode) != std::abs(headCode)) {
      return 0;
    }
    text.erase(0, headLength);
  }
  PrescanList prescan;
  int32_t first = std::abs(givenCode);
  int32_t last = first;
  // With no prefecture anywhere, the pre-scan lists city hits over all prefectures; first and last
  // then span every code, used only when the pre-scan found nothing.
  if (givenCode == 0) {
    if (!PrescanCities(text.c_str(), run.folder.c_str(), writer, unification, replacements,
                       IsKanaOnlyText(text.c_str()), &prescan, message)) {
      return -1;
    }
    first = 1;
    last = kPrefectureCount;
  }
  // The stop flag is cleared only now, after the pre-scan, which used its own.
  WriteStopFlag(stopFlag, 0);
  // Free descent is allowed only when the text has no prefecture at its head and the pre-scan
  // found nothing, e.g. a given prefecture with no head in the text, or no prefecture and no city
  // hit.
  const int32_t freeDescent = headCode == 0 && prescan.empty() ? 1 : 0;
  const std::size_t runs = prescan.empty() ? 1 : prescan.size();
  for (std::size_t r = 0; r < runs; ++r) {
    std::string runText = text;
    int32_t from = first, to = last;
    if (!prescan.empty()) {
      runText = prescan[r].name + prescan[r].rest;
      // Each pre-scan hit searches its city's name plus the rest of the text in one prefecture,
      // the city code divided by 1000: 13101 gives 13.
      from = to = std::atoi(prescan[r].cityCode.c_str()) / 1000;
    }
    CEditText edit;
    if (!StartRunText(&edit, runText, unification)) {
      SetMessage(message, kMsgInvalidParameter, "検索文字列");
      return -1;
    }
    // The mark is taken before any search, so each prefecture of this run rolls back to the same
    // text.
    const int16_t mark = edit.BeginMark();
    const int32_t kana = IsKanaOnlyText(runText.c_str());
    for (int32_t code = from; code <= to; ++code) {
      if (run.SearchPrefecture(code, &edit, mark, freeDescent, kana) < 0) return -1;
      if (ReadStopFlag(stopFlag)) break;
    }
    if (ReadStopFlag(stopFlag)) break;
  }
  // Candidates are expanded only when the search was not stopped and the set reports itself
  // expandable.
  if (!ReadStopFlag(stopFlag) && run.candidates.IsExpandable() && run.candidates.Count() > 0) {
    if (!run.ExpandCandidates()) return -1;
  }
  return run.rows;
}

// ---------------------------------------------------------------------------
// Entries

namespace {

// Everything the search takes. The message quotes the text as the caller
// passed it (array form) or its blank-free copy (file form).
struct MultiLevelArgs {
  const char* prefecture;
  const char* address;
  const char* dataFolder;
  int32_t maxRows;
  int32_t* stopFlag;
  const AddressFooters* footers;
  int32_t defaultAzaMode;
  char* message;
  bool quoteAsPassed;
};

int RunMultiLevel(ResultSink& out, const MultiLevelArgs& a) {
  char* message = a.message;
  // The scope collects read failures of the whole search; Answer afterwards turns one into
  // failure.
  const ReadFailureScope reads;
  if (!out.Check(message)) return 0;
  // The stop flag is required because the driver writes and reads it.
  if (!a.stopFlag) {
    SetMessage(message, kMsgInvalidParameter, "検索中断フラグ");
    return 0;
  }
  const char* address = a.address;
  std::vector<char> text(address ? std::strlen(address) + 1 : 1, '\0');
  if (address) std::memcpy(text.data(), address, text.size());
  // All blanks are removed, not only the outer ones, before the length check.
  RemoveAllBlanks(text.data());
  if (!CheckSearchTextLength(text.data(), message)) return 0;
  const std::string folder = FolderWithBackslash(a.dataFolder);
  int32_t rows = 0;
  {
    SearchDictionaries dictionaries;
    // Dictionaries load before the sink creates anything, so a dictionary failure leaves no result
    // file.
    if (!dictionaries.Load(folder, message)) return 0;
    if (!out.Create(message)) return 0;
    CAdrsContext writer;
    out.Attach(&writer);
    writer.EnableLibraryProfile();
    // CPrefectureFiles::Open reads the writer's index kind when it opens each prefecture's index.
    writer.SetIndexKind(ProbeIndexFilesCached(folder.c_str()));
    const AddressFooters& footers = *a.footers;
    writer.SetFooters(footers.gaiku, footers.zyukyo, footers.oyaban, footers.koban);
    // A nonzero default aza mode also turns the switch on.
    writer.SetAzaModeSwitch(a.defaultAzaMode != 0 ? 1 : 0);
    writer.SetDefaultAzaMode(a.defaultAzaMode);
    rows = MultiLevelSearch(a.prefecture, text.data(), folder.c_str(), &writer,
                            dictionaries.Unification(), dictionaries.Replacements(), a.maxRows,
                            a.stopFlag, message);
    // A read failure during the search makes the result -1 even when rows were written, and the
    // sink's output is then discarded.
    if (!ReadFailureScope::Answer(1, message)) rows = -1;
    if (rows < 0 || !out.Close(message)) {
      out.Discard();
      return 0;
    }
  }
  // Zero rows fails with the no-data message quoting the address: as passed for the array form,
  // blank-free for the file form.
  if (rows == 0) {
    SetMessage(message, kMsgNoTargetData, a.quoteAsPassed ? (address ? address : "") : text.data());
    return 0;
  }
  // A successful search answers with an empty message; the sort runs after it is cleared.
  if (message) message[0] = '\0';
  // A result file whose sort failed is no result: it goes as after any
  // other failure.
  if (!out.Sort(kSortField, message)) {
    out.Discard();
    return 0;
  }
  return 1;
}

// Running out of memory fails the search with the memory message (a file
// sink then deletes the file it created).
int RunGuarded(ResultSink&& out, const MultiLevelArgs& a) {
  // The sink is bound as an rvalue and lives until the guarded call returns.
  return CatchAllocationFailure(a.message, 0, [&] { return RunMultiLevel(out, a); });
}

}  // namespace

int FindListFirst2Array(CStringArray* array, const char* prefecture, const char* address,
                        const char* dataFolder, int32_t maxRows, int32_t* stopFlag,
                        const AddressFooters& footers, int32_t defaultAzaMode, char* message) {
  return RunGuarded(ArraySink(array), {prefecture, address, dataFolder, maxRows, stopFlag, &footers,
                                       defaultAzaMode, message, true});
}

int FindListFirst2File(const char* resultFile, const char* prefecture, const char* address,
                       const char* dataFolder, int32_t maxRows, int32_t* stopFlag,
                       const AddressFooters& footers, int32_t defaultAzaMode, char* message) {
  return RunGuarded(FileSink(resultFile), {prefecture, address, dataFolder, maxRows, stopFlag,
                                           &footers, defaultAzaMode, message, false});
}
