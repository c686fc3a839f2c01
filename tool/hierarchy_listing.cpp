/*
 * Lists address places one level at a time. Each entry fills a ListingQuery, and RunListing runs
 * the by-names or by-code core on a result sink, then sorts the sink by the field that
 * ListingSortField picks for the level reached. The cores clear the interrupted flag and build the
 * folder. ListByNames or ListByCode then works out the level, from the number of names in the text
 * or from the length of the code. ScanPrefectures opens each prefecture's QVAD%02d.NDB and .TIX
 * and runs the engine's lister for that level, adding to one running line count. The level travels
 * back through a pointer so that the sort, which runs after the core, can use it. A failure is -1
 * with a message, and zero lines becomes the not-found message.
 */
#include "tool/hierarchy_listing.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/file_access.h"
#include "common/le_bytes.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/open_error.h"
#include "common/path_util.h"
#include "common/read_failure.h"
#include "common/record_array.h"
#include "common/scpy_splitter.h"
#include "common/sjis_text.h"
#include "matching/adrs_engine.h"
#include "matching/adrs_listing.h"
#include "matching/dictionary_loaders.h"
#include "matching/match_driver.h"
#include "matching/match_entries.h"
#include "matching/normalize.h"
#include "plat/config.h"
#include "plat/file.h"
#include "tabledb/dictionaries.h"
#include "tabledb/file_cache.h"
#include "tabledb/place_code_registry.h"
#include "tabledb/table_database.h"
#include "tabledb/table_names.h"
#include "tabledb/tc_access.h"
#include "tool/csv_sort.h"
#include "tool/result_sink.h"

namespace {

constexpr const char* kInvalidParameter = kMsgInvalidParameter;
constexpr const char* kNoData = kMsgNoTargetData;
constexpr char kBadCodeLength[] = "コードの長さを確認してください！(%s)";
constexpr char kConversionFailed[] = "世界測地系変換に失敗しました！";
constexpr const char* kMemoryFailed = kMsgWorkMemory;
// Joined to the data folder and handed to the context as its datum parameter file by
// SetListingOptions; only the validating entries do this.
constexpr char kDatumParameterFile[] = "TKY2JGD.PAR";
constexpr char kIniFile[] = "adrslib.ini";
constexpr char kIniSection[] = "AdrsLib";
// Read by LotRegistry from kIniSection of kIniFile, with 0 passed as the default, so a missing key
// counts as 0.
constexpr char kIniLotKey[] = "FLFC";

constexpr const char* kOazaTable = kTableOaza;
constexpr char kGroupCodeField[] = "グループコード";

// The range scanned by default. A code's first two digits must also fall inside it to select one
// prefecture.
constexpr int kFirstPrefecture = 1;
constexpr int kLastPrefecture = 47;
// The number of names picks the level: one name lists cities, and each further name goes one level
// down, to lots at five.
constexpr int kMaxNames = 5;
// A name and its NUL in the buffer every name is copied into.
constexpr int kNameSize = 256;
// Rows of this status and above are abolished.
constexpr int32_t kAbolishedStatus = 3;
// Each slot of a group-code index file is a 4-byte little-endian record number of TC_Oaza.
constexpr uint32_t kIndexSlotSize = 4;

// The by-names path computes the level as kLevelPrefectures plus the name count, so these values
// must stay consecutive.
enum Level : int32_t {
  kLevelNone = 0,
  kLevelPrefectures = 1,
  kLevelCities = 2,
  kLevelOaza = 3,
  kLevelChome = 4,
  kLevelBlocks = 5,
  kLevelLots = 6,
};

// What a scan hands each prefecture's engine before its lister runs.
struct ScanSetup {
  int firstPrefecture = kFirstPrefecture;
  int lastPrefecture = kLastPrefecture;
  // SetupForLevel sets this from the chome level down. The engine then gets the prefecture's
  // change-history database, its index and the change-code index.
  bool changeFiles = false;  // QAD_CH%02d.CDB/.CIX/.CDI
  // Set only for an oaza listing by code.
  bool groupIndex = false;   // QVAD%02d_CDG.TIX in group-index mode 1
  // One registry serves the whole scan and is emptied before each prefecture, so it suppresses
  // duplicates only within one prefecture.
  bool registry = false;     // a place-code registry, emptied per prefecture
  // Handed to every engine as it stands; SetupForLevel sets a nonzero value only at the city
  // level.
  int32_t countyInBrackets = 0;
};

// One prefecture's open data for a lister.
struct Prefecture {
  // The prefecture number, used to build the names of its numbered files.
  int number = 0;
  CAdrsEngine* engine = nullptr;
  CTableDatabase* database = nullptr;
  // Null unless the setup asks for a registry. Otherwise it points at the scan's single registry,
  // already emptied for this prefecture.
  CPlaceCodeRegistry* registry = nullptr;
};

// Whether a database that did not open is a file that opens but cannot be
// read as a database (a damaged or truncated one), not a missing or locked
// one.
bool IsDamagedDatabase(const char* path) {
  plat::File file;
  // Called only after the database refused to open for a reason other than an open failure. If the
  // plain file then opens, the trouble lies in its content.
  return OpenFileForRead(&file, path) != 0;
}

// The per-prefecture scan shared by every level: opens each prefecture of
// the range that has its files, runs list(prefecture, &count) (1, or 0
// with its message) and stops after a prefecture that set the interrupted
// flag. A database that opens as a file but not as a database fails the
// scan with "ファイルの読み込みに失敗しました!(%s)" and its path; a database
// or index that is there but does not open (no descriptor left, no
// permission, an I/O error) with "ファイルオープンエラー!(%s)" and its path.
// The line count, or -1 after a failure.
template <typename List>
int32_t ScanPrefectures(const std::string& folder, CAdrsContext* context, const ScanSetup& setup,
                        const int32_t* interrupted, char* message, List list) {
  int32_t count = 0;
  // Lives for the whole scan, so the listers get a pointer into this frame and must not keep it
  // after their call.
  CPlaceCodeRegistry registry;
  for (int i = setup.firstPrefecture; i <= setup.lastPrefecture; ++i) {
    const std::string ndb = NumberedFilePath(folder, "QVAD%02d.NDB", i);
    // A prefecture without its NDB is skipped silently, so a dataset that holds only some
    // prefectures lists what it has.
    if (!FileIsThere(ndb.c_str())) continue;
    if (setup.registry) registry.ResetBuckets();
    // The database and the engine are far larger than a frame should be.
    const auto database = std::make_unique<CTableDatabase>();
    if (!database->Open(ndb.c_str())) {
      // An open failure ends the scan. Any other failure is either a skip, when the file does not
      // open even as a plain file, or a read-failure message.
      if (IsOpenFailure(database->OpenError())) {
        SetMessage(message, kMsgFileOpen, ndb.c_str());
        return -1;
      }
      if (!IsDamagedDatabase(ndb.c_str())) continue;
      SetReadFailureMessage(message, ndb.c_str());
      return -1;
    }
    const auto engine = std::make_unique<CAdrsEngine>();
    const std::string tix = NumberedFilePath(folder, "QVAD%02d.TIX", i);
    if (!engine->Open(tix.c_str(), context->GetIndexKind())) {
      // IndexFailedToOpen separates an index that is there but fails to open, which is an error,
      // from one the prefecture lacks, which is a skip. The database is closed on both paths
      // before leaving.
      const bool failed = IndexFailedToOpen(*engine, tix.c_str(), context->GetIndexKind());
      database->Close();
      if (!failed) continue;
      SetMessage(message, kMsgFileOpen, tix.c_str());
      return -1;
    }
    // The engine works through this database and the caller's context. Both stay alive until after
    // the engine is closed below.
    engine->SetDatabase(database.get());
    engine->SetContext(context);
    engine->SetCountyInBrackets(setup.countyInBrackets);
    if (setup.changeFiles) {
      engine->SetChangeHistoryFiles(NumberedFilePath(folder, "QAD_CH%02d.CDB", i).c_str(),
                                    NumberedFilePath(folder, "QAD_CH%02d.CIX", i).c_str());
      engine->SetChangeCodeIndexFile(NumberedFilePath(folder, "QAD_CH%02d.CDI", i).c_str());
    }
    if (setup.groupIndex) {
      engine->SetGroupIndexFile(1, NumberedFilePath(folder, "QVAD%02d_CDG.TIX", i).c_str());
    }
    Prefecture prefecture{i, engine.get(), database.get(), setup.registry ? &registry : nullptr};
    // count is the total over every prefecture so far. Each lister adds its lines to it and
    // compares it with maxLines, so the limit applies to the whole scan.
    int ok = list(prefecture, &count);
    // A change file that is there but did not open: the lines lack it.
    if (ok && *engine->ChangeFileFailure() != '\0') {
      SetMessage(message, "%s", engine->ChangeFileFailure());
      ok = 0;
    }
    // The engine is closed before the database it reads, whether the lister succeeded or failed.
    engine->Close();
    database->Close();
    if (!ok) return -1;
    // Tested only after a successful prefecture is closed. An interrupted scan therefore returns
    // the lines counted so far, not -1, and skips the remaining prefectures.
    if (*interrupted == 1) break;
  }
  return count;
}

// Whether the lot level lists each lot once (with a place-code registry).
bool LotRegistry(int32_t lotListing, const ListingVariant& variant) {
  // For example, with lotRegistryAlways false, lotListing 1 and readFlfc true, an FLFC of 2 gives
  // no registry, while an FLFC of 0 or a missing key gives one. Any lotListing other than 1 gives
  // none unless lotRegistryAlways is set.
  if (variant.lotRegistryAlways) return true;
  if (lotListing != 1) return false;
  return !variant.readFlfc || plat::ReadProfileInt(kIniSection, kIniLotKey, 0, kIniFile) == 0;
}

// The scan of a level: the change files from the aza/chome level down, the
// county variant at the municipality level, and a registry so that each
// block is listed once (a block that TC_Gaiku and the change files both
// hold too) and, by the switch, FLFC and the variant, each lot.
ScanSetup SetupForLevel(int32_t level, int32_t lotListing, const ListingVariant& variant) {
  ScanSetup setup;
  // From kLevelChome (4) down: chome, blocks and lots read the change files, while cities and oaza
  // do not.
  setup.changeFiles = level >= kLevelChome;
  setup.countyInBrackets = level == kLevelCities ? variant.countyInBrackets : 0;
  // Blocks always get the registry, and lots only when LotRegistry allows it. Every other level
  // lists without one.
  setup.registry =
      level == kLevelBlocks || (level == kLevelLots && LotRegistry(lotListing, variant));
  return setup;
}

// The prefecture level uses the default setup: the full range, with no change files, group index,
// registry or county variant.
int32_t ScanForPrefectures(const std::string& folder, CAdrsContext* context, int32_t maxLines,
                           int32_t* interrupted, char* message) {
  return ScanPrefectures(
      folder, context, ScanSetup(), interrupted, message, [&](const Prefecture& p, int32_t* count) {
        return p.engine->ListPrefectures(context, count, maxLines, interrupted, message);
      });
}

// ---- By names ----

// The names of a listing text, normalised. False when a name cannot be
// taken (too long): such a text matches nothing.
bool TakeNames(const CScpySEX2& split, CCharDictionary* dictionary, CRecordList* replacements,
               std::vector<std::string>* names) {
  for (int i = 1; i <= split.GetCount(); ++i) {
    char name[kNameSize];
    // A name that does not fit kNameSize (the name and its NUL) fails the whole text, so nothing
    // is listed instead of a truncated name.
    if (!split.GetField(name, i, kNameSize)) return false;
    // The name is normalised in place within the same buffer, with the replacements and the
    // character dictionary the core loaded.
    NormalizeSearchText(replacements, dictionary, name, sizeof name);
    names->push_back(name);
  }
  return true;
}

// ---- By code: the group-code lister ----

// 状態フラグ as a number: the integer field, or the number its text holds;
// 0 when it cannot be read.
int32_t ReadStatusValue(CTableDatabase* database, uint32_t record) {
  // The integer attempt writes any message into this scratch buffer, so a status stored as text
  // leaves no error in the caller's message.
  char scratch[kMessageSize] = "";
  int32_t value = 0;
  if (ReadIntField(database, record, kOazaTable, "状態フラグ", &value, scratch)) return value;
  std::string text;
  if (ReadStringField(database, record, kOazaTable, "状態フラグ", &text, scratch)) {
    return ParseStatusText(text.c_str());
  }
  // Neither read worked: 0, which is below kAbolishedStatus, so the row is still listed.
  return 0;
}

// The aza/chome rows of one prefecture's TC_Oaza whose グループコード is the
// code, through the group-code index file (4-byte record positions sorted
// by グループコード): rows that are not oaza rows and not abolished, one
// line each. 1, or 0 with a message.
int ListGroupCode(const Prefecture& p, plat::File* index, const std::string& code,
                  CAdrsContext* context, int32_t* count, int32_t maxLines, int32_t* interrupted,
                  char* message) {
  CTableDatabase* db = p.database;
  *interrupted = 0;
  uint64_t length = 0;
  // An index whose length cannot be read lists nothing from this prefecture, and that is not an
  // error.
  if (!index->GetLength(length)) return 1;
  // For example, a 40-byte index has slots 1 to 10. Bytes past the last whole slot are ignored.
  const uint32_t slots = static_cast<uint32_t>(length / kIndexSlotSize);
  // The first slot whose record carries the code, or 0 when none does. Because the index is sorted
  // by グループコード, the rows with the code follow that slot without a gap.
  const uint32_t first =
      FindFirstInSortedIndexFile(db, index, 1, slots, kOazaTable, kGroupCodeField, code.c_str());
  if (first == 0) return 1;
  for (uint32_t slot = first; slot <= slots; ++slot) {
    unsigned char bytes[kIndexSlotSize];
    // Slot n starts at byte (n-1)*4. A failed read ends this prefecture quietly, with the lines
    // written so far.
    if (!ReadBytesFromFileAt(index, (slot - 1) * kIndexSlotSize, bytes, kIndexSlotSize)) return 1;
    const uint32_t record = static_cast<uint32_t>(LoadLe(bytes, kIndexSlotSize));
    std::string group, oazaFlag, cityCode, name, placeCode, kana;
    if (!ReadStringField(db, record, kOazaTable, kGroupCodeField, &group, message)) return 0;
    // The first row with another code ends the run of matching rows.
    if (group != code) return 1;
    if (!ReadStringField(db, record, kOazaTable, "大字代表点フラグ", &oazaFlag, message)) return 0;
    // Only rows whose flag reads exactly "0" are listed; any other value is skipped.
    if (oazaFlag != "0") continue;
    if (!ReadStringField(db, record, kOazaTable, "行政JISコード", &cityCode, message)) return 0;
    const int32_t status = ReadStatusValue(db, record);
    // Status and flag are checked before the limit, so rows that are skipped never trigger an
    // interruption.
    if (status >= kAbolishedStatus) continue;
    if (!ReadStringField(db, record, kOazaTable, "字丁目名", &name, message) ||
        !ReadStringField(db, record, kOazaTable, "地名コード", &placeCode, message)) {
      return 0;
    }
    // The limit is checked only once a row is known to be listable, so maxLines counts written
    // lines across all prefectures, and a negative maxLines means no limit. Reaching it sets the
    // flag and still returns success.
    if (maxLines >= 0 && *count >= maxLines) {
      *interrupted = 1;
      return 1;
    }
    int32_t latitude = 0, longitude = 0;
    if (!ReadStringField(db, record, kOazaTable, "かな読み字丁目名", &kana, message) ||
        !ReadIntField(db, record, kOazaTable, "緯度", &latitude, message) ||
        !ReadIntField(db, record, kOazaTable, "経度", &longitude, message)) {
      return 0;
    }
    char lat[kCoordinateTextSize] = "";
    char lon[kCoordinateTextSize] = "";
    CoordinateRequest request{latitude, longitude, lat, sizeof lat, lon, sizeof lon};
    // The raw latitude and longitude become text in the datum and format the context holds. A
    // failure stops the listing with the conversion message.
    if (!context->FormatCoordinates(&request)) {
      SetMessage(message, kConversionFailed);
      return 0;
    }
    // Six fields: name, kana, latitude, longitude, place code and status. For example, status 2
    // ends the line with ",2".
    std::string line = name + "," + kana + "," + lat + "," + lon + "," + placeCode + "," +
                       std::to_string(static_cast<long>(status));
    // Output style 2 adds a seventh field: 1 when the engine finds blocks or lots under the place
    // code, 0 otherwise. A negative answer is a failure carrying the engine's message.
    if (context->GetOutputStyle() == 2) {
      const int has = p.engine->HasBlocksOrLots(placeCode.c_str(), message);
      if (has < 0) return 0;
      line += has == 1 ? ",1" : ",0";
    }
    if (!context->WriteLine(line.c_str())) {
      // A failed write is reported against the database's path and the TC_Oaza table.
      SetListingWriteError(message, DatabasePath(db).c_str(), kOazaTable);
      return 0;
    }
    // Counted only after the write succeeded, so count matches the lines actually handed to the
    // context.
    ++*count;
  }
  return 1;
}

// ---- Cores ----

// The core's frame: the interrupted flag, the context for the dataset, the
// dispatch (lines written or -1) and the not-found message.
template <typename Dispatch>
int RunListingCore(const char* text, const char* dataFolder, int32_t* interrupted, char* message,
                   Dispatch dispatch) {
  // Every scan writes through this pointer, so a null flag is refused before anything is opened.
  if (!interrupted) {
    SetMessage(message, kInvalidParameter, "検索中断フラグ");
    return 0;
  }
  *interrupted = 0;
  const std::string folder = FolderWithBackslash(dataFolder);
  const int32_t lines = dispatch(folder);
  // -1 means the dispatch already set its message.
  if (lines < 0) return 0;
  // Zero lines is a failure for the caller, reported with the not-found message naming the search
  // text or code.
  if (lines == 0) {
    SetMessage(message, kNoData, text ? text : "");
    return 0;
  }
  // Lookups of prefectures without the place may have left a text behind.
  if (message) message[0] = '\0';
  return 1;
}

// Sets the options of a validating entry, in order; 0 with the name of the
// first refused. Then output style 2 and the datum parameter file.
int SetListingOptions(CAdrsContext* context, const char* dataFolder, char* message,
                      const int32_t* searchTextKind, int32_t datum, int32_t coordinateFormat) {
  // The by-code entries pass null here, so only the by-names form checks a search text kind.
  if (searchTextKind && !context->SetListingTextKind(*searchTextKind)) {
    SetMessage(message, kInvalidParameter, "検索文字列区分");
    return 0;
  }
  if (!context->SetDatum(datum)) {
    SetMessage(message, kInvalidParameter, "出力測地系");
    return 0;
  }
  if (!context->SetCoordinateFormat(coordinateFormat)) {
    SetMessage(message, kInvalidParameter, "出力座標書式");
    return 0;
  }
  // Style 2 is what makes ListGroupCode add its seventh field. The plain entries never set it
  // here.
  context->SetOutputStyle(2);
  // The datum parameter file always lies in the data folder, whatever the datum chosen.
  context->SetDatumParameterFile((FolderWithBackslash(dataFolder) + kDatumParameterFile).c_str());
  return 1;
}

// ---- The run of every entry ----

// Everything a listing takes. The validating entries set the options;
// the others keep the context's defaults.
struct ListingQuery {
  bool byCode;
  const char* text;
  const char* dataFolder;
  int32_t maxLines;
  int32_t* interrupted;
  char* message;
  const char* datasetName;
  int32_t lotListing;
  // Options sets this. The plain entries build the query with braces and leave it false, so
  // SetListingOptions never runs for them.
  bool validate = false;
  int32_t searchTextKind = 0;
  int32_t datum = 0;
  int32_t coordinateFormat = 0;

  // Returns the query itself, so an entry can build the query and pass it to RunListing in one
  // expression.
  ListingQuery& Options(int32_t outDatum, int32_t coordinate) {
    validate = true;
    datum = outDatum;
    coordinateFormat = coordinate;
    return *this;
  }
  // The by-names form also takes a search text kind; the by-code entries use the two-value form
  // above.
  ListingQuery& Options(int32_t kind, int32_t outDatum, int32_t coordinate) {
    searchTextKind = kind;
    return Options(outDatum, coordinate);
  }
};

// The core into the sink, which is then sorted for the level listed.
int RunListing(ResultSink&& sink, const ListingQuery& q) {
  // Written by the core and read by the sort step, so the sort must run after the core to see the
  // level that was reached.
  int32_t level = 0;
  return RunOnSink(
      sink, q.message,
      [&](CAdrsContext* context) {
        // Options are set on the sink's context before the core runs. A refused option returns 0
        // with its name, and nothing is listed.
        if (q.validate && !SetListingOptions(context, q.dataFolder, q.message,
                                             q.byCode ? nullptr : &q.searchTextKind, q.datum,
                                             q.coordinateFormat)) {
          return 0;
        }
        // Both cores take the same arguments, so byCode only picks which one is called.
        return (q.byCode ? ListByCodeCore : ListByNamesCore)(context, q.text, q.dataFolder,
                                                             q.maxLines, q.interrupted, q.message,
                                                             q.datasetName, q.lotListing, &level);
      },
      [&] { return sink.Sort(ListingSortField(level), q.message); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Dispatchers

int32_t ListingSortField(int32_t level) { return level >= kLevelBlocks ? 1 : 2; }

namespace {

int32_t ListByNamesSteps(const char* text, const char* dataFolder, CAdrsContext* context,
                         CCharDictionary* dictionary, CRecordList* replacements, int32_t maxLines,
                         int32_t* interrupted, int32_t* level, char* message, int32_t lotListing,
                         const ListingVariant& variant) {
  *level = kLevelNone;
  // A null text is treated as empty, and an empty text lists prefectures below.
  std::string work = text ? text : "";
  TrimBlanks(work.data());
  // TrimBlanks shortens the text in place by moving its NUL, and the resize cuts the string to
  // that length.
  work.resize(std::strlen(work.c_str()));
  // Decided once for the whole trimmed text and passed unchanged to every lister.
  const int32_t kana = IsKanaReadingText(work.c_str()) ? 1 : 0;
  CScpySEX2 split;
  // A split that fails is reported as a memory failure and ends the listing with -1.
  if (!split.Split(work.c_str())) {
    SetMessage(message, kMemoryFailed);
    return -1;
  }
  const std::string folder = FolderWithBackslash(dataFolder);
  const int count = split.GetCount();
  char first[kNameSize] = "";
  // A text that splits into one empty field is the prefecture listing.
  if (count == 1 && split.GetField(first, 1, kNameSize) && first[0] == '\0') {
    *level = kLevelPrefectures;
    return ScanForPrefectures(folder, context, maxLines, interrupted, message);
  }
  // More than five names, or none left (an unclosed quote): nothing to list.
  if (count > kMaxNames || count < 1) return 0;
  *level = kLevelPrefectures + count;
  std::vector<std::string> names;
  // A name that is too long gives 0 lines, so the core reports that nothing was found rather than
  // an error.
  if (!TakeNames(split, dictionary, replacements, &names)) return 0;
  // Indexed from 0: name(0) is the first name of the text.
  auto name = [&](int i) { return names[static_cast<std::size_t>(i)].c_str(); };

  // For example, three names give level 4 (chome): change files on, no registry, no county
  // variant.
  const ScanSetup setup = SetupForLevel(*level, lotListing, variant);
  return ScanPrefectures(
      folder, context, setup, interrupted, message, [&](const Prefecture& p, int32_t* lines) {
        CAdrsEngine& e = *p.engine;
        // No case handles the prefecture level, since that returned above. Level 6 takes the
        // default branch and lists lots.
        switch (*level) {
          case kLevelCities:
            return e.ListCitiesByName(name(0), kana, context, lines, maxLines, interrupted,
                                      message);
          case kLevelOaza:
            return e.ListOazaByName(name(0), name(1), kana, context, lines, maxLines, interrupted,
                                    message);
          case kLevelChome:
            return e.ListChomeByName(name(0), name(1), name(2), kana, context, lines, maxLines,
                                     interrupted, message);
          case kLevelBlocks:
            return e.ListBlocksByName(name(0), name(1), name(2), name(3), kana, context, lines,
                                      maxLines, interrupted, p.registry, message);
          default:
            return e.ListLotsByName(name(0), name(1), name(2), name(3), name(4), kana, context,
                                    lines, maxLines, interrupted, p.registry, message);
        }
      });
}

int32_t ListByCodeSteps(const char* code, const char* dataFolder, CAdrsContext* context,
                        int32_t maxLines, int32_t* interrupted, int32_t* level, char* message,
                        int32_t lotListing, const ListingVariant& variant) {
  *level = kLevelNone;
  // The trimmed code decides everything below; a null code counts as empty and lists prefectures.
  std::string work = code ? code : "";
  TrimBlanks(work.data());
  work.resize(std::strlen(work.c_str()));
  // The length picks the level. For example, 2 characters list cities, 5 oaza, 6 or 7 chome, 11
  // blocks and 16 lots, and any other length fails with the code in the message.
  switch (work.size()) {
    case 0:
      *level = kLevelPrefectures;
      break;
    case 2:
      *level = kLevelCities;
      break;
    case 5:
      *level = kLevelOaza;
      break;
    case 6:
    case 7:
      *level = kLevelChome;
      break;
    case 11:
      *level = kLevelBlocks;
      break;
    case 16:
      *level = kLevelLots;
      break;
    default:
      SetMessage(message, kBadCodeLength, work.c_str());
      return -1;
  }
  const std::string folder = FolderWithBackslash(dataFolder);
  if (*level == kLevelPrefectures) {
    return ScanForPrefectures(folder, context, maxLines, interrupted, message);
  }
  const char* c = work.c_str();
  ScanSetup setup = SetupForLevel(*level, lotListing, variant);
  // At the chome level the code does not select a prefecture, so every prefecture's group-code
  // index is searched.
  if (*level == kLevelChome) {
    return ScanPrefectures(
        folder, context, setup, interrupted, message, [&](const Prefecture& p, int32_t* lines) {
          plat::File index;
          const std::string path = NumberedFilePath(folder, "QVAD%02d_CDG.INX", p.number);
          if (!OpenFileForRead(&index, path.c_str())) {
            // A prefecture without the index has no such rows; one that is
            // there but does not open fails the listing.
            if (!IsOpenFailure(index.LastErrno())) return 1;
            SetMessage(message, kMsgFileOpen, path.c_str());
            return 0;
          }
          // Gets the trimmed code, which is compared whole against each row's グループコード.
          return ListGroupCode(p, &index, work, context, lines, maxLines, interrupted, message);
        });
  }
  char digits[3] = "";
  int32_t prefecture = 0;
  // The first two characters of the code are the prefecture number.
  CopySubstring(digits, c, 1, 2);
  // Digits that do not parse, or lie outside 1 to 47, give 0 lines and so the not-found message,
  // not an error. For example, a code starting "27" scans prefecture 27 only.
  if (!ParseIntInRange(digits, &prefecture, kFirstPrefecture, kLastPrefecture)) return 0;
  setup.firstPrefecture = setup.lastPrefecture = static_cast<int>(prefecture);
  // Only the oaza level hands the engine the group index file, in mode 1.
  setup.groupIndex = *level == kLevelOaza;
  return ScanPrefectures(
      folder, context, setup, interrupted, message, [&](const Prefecture& p, int32_t* lines) {
        CAdrsEngine& e = *p.engine;
        switch (*level) {
          case kLevelCities:
            return e.ListCitiesByCode(c, context, lines, maxLines, interrupted, message);
          case kLevelOaza:
            return e.ListOazaByCode(c, context, lines, maxLines, interrupted, message);
          case kLevelBlocks:
            return e.ListBlocksByCode(c, context, lines, maxLines, interrupted, p.registry,
                                      message);
          // The default branch handles level 6 (lots). Chome returned above and prefectures even
          // earlier.
          default:
            return e.ListLotsByCode(c, context, lines, maxLines, interrupted, p.registry, message);
        }
      });
}

}  // namespace

// A data file whose read failed is the answer of either listing, never
// lines that passed over what could not be read (common/read_failure.h).

int32_t ListByNames(const char* text, const char* dataFolder, CAdrsContext* context,
                    CCharDictionary* dictionary, CRecordList* replacements, int32_t maxLines,
                    int32_t* interrupted, int32_t* level, char* message, int32_t lotListing,
                    const ListingVariant& variant) {
  // The steps run while this scope exists. Answer receives their result, the message and -1 as the
  // value for a failed read.
  const ReadFailureScope reads;
  return ReadFailureScope::Answer(
      ListByNamesSteps(text, dataFolder, context, dictionary, replacements, maxLines, interrupted,
                       level, message, lotListing, variant),
      message, -1);
}

int32_t ListByCode(const char* code, const char* dataFolder, CAdrsContext* context,
                   int32_t maxLines, int32_t* interrupted, int32_t* level, char* message,
                   int32_t lotListing, const ListingVariant& variant) {
  // The same frame as ListByNames, around the by-code steps.
  const ReadFailureScope reads;
  return ReadFailureScope::Answer(ListByCodeSteps(code, dataFolder, context, maxLines, interrupted,
                                                  level, message, lotListing, variant),
                                  message, -1);
}

// ---------------------------------------------------------------------------
// Cores

int ListByNamesCore(CAdrsContext* context, const char* text, const char* dataFolder,
                    int32_t maxLines, int32_t* interrupted, char* message, const char* datasetName,
                    int32_t lotListing, int32_t* level) {
  return RunListingCore(text, dataFolder, interrupted, message,
                        [&](const std::string& folder) -> int32_t {
                          // Loaded on every call from the dataset folder. A failed load returns -1
                          // and keeps the message Load set.
                          SearchDictionaries dictionaries;
                          if (!dictionaries.Load(folder, message)) return -1;
                          // Prepared before listing, so that the dataset's settings hold for the
                          // whole scan.
                          PrepareContextForDataset(context, datasetName, folder.c_str());
                          return ListByNames(text, folder.c_str(), context,
                                             dictionaries.Unification(), dictionaries.Replacements(),
                                             maxLines, interrupted, level, message, lotListing);
                        });
}

int ListByCodeCore(CAdrsContext* context, const char* code, const char* dataFolder,
                   int32_t maxLines, int32_t* interrupted, char* message, const char* datasetName,
                   int32_t lotListing, int32_t* level) {
  return RunListingCore(code, dataFolder, interrupted, message,
                        [&](const std::string& folder) -> int32_t {
                          // No dictionaries are loaded: the by-code path does not normalise its
                          // input.
                          PrepareContextForDataset(context, datasetName, folder.c_str());
                          return ListByCode(code, folder.c_str(), context, maxLines, interrupted,
                                            level, message, lotListing);
                        });
}

// ---------------------------------------------------------------------------
// Entries: by names

int ListByNamesToFile(const char* resultFile, const char* searchText, const char* dataFolder,
                      int32_t maxLines, int32_t* interrupted, char* message,
                      const char* datasetName, int32_t searchTextKind, int32_t datum,
                      int32_t coordinateFormat, int32_t lotListing) {
  // Options marks the query as validating, so the text kind, datum and coordinate format are
  // checked before the core runs.
  ListingQuery q{false,       searchText, dataFolder,  maxLines,
                 interrupted, message,    datasetName, lotListing};
  // The sink is built from the result file; RunListing runs the core on it and then sorts it.
  return RunListing(FileSink(resultFile), q.Options(searchTextKind, datum, coordinateFormat));
}

int ListByNamesToArray(CStringArray* array, const char* text, const char* dataFolder,
                       int32_t maxLines, int32_t* interrupted, char* message,
                       const char* datasetName, int32_t searchTextKind, int32_t datum,
                       int32_t coordinateFormat, int32_t lotListing) {
  // The same query as the file entry, with the results going into the caller's array.
  ListingQuery q{false, text, dataFolder, maxLines, interrupted, message, datasetName, lotListing};
  return RunListing(ArraySink(array), q.Options(searchTextKind, datum, coordinateFormat));
}

int ListByNamesToBuffer(char* buffer, int32_t bufferSize, const char* text, const char* dataFolder,
                        int32_t maxLines, int32_t* interrupted, char* message,
                        const char* datasetName, int32_t searchTextKind, int32_t datum,
                        int32_t coordinateFormat, int32_t lotListing) {
  ListingQuery q{false, text, dataFolder, maxLines, interrupted, message, datasetName, lotListing};
  // The same query again, with the results going into the caller's buffer of bufferSize.
  return RunListing(BufferSink(buffer, bufferSize),
                    q.Options(searchTextKind, datum, coordinateFormat));
}

int ListByNamesToFilePlain(const char* resultFile, const char* text, const char* dataFolder,
                           int32_t maxLines, int32_t* interrupted, char* message,
                           const char* datasetName, int32_t lotListing) {
  // Plain entries keep validate false, so the context keeps its own datum, format and output
  // style, and no datum file is set.
  return RunListing(FileSink(resultFile), {false, text, dataFolder, maxLines, interrupted, message,
                                           datasetName, lotListing});
}

int ListByNamesToArrayPlain(CStringArray* array, const char* text, const char* dataFolder,
                            int32_t maxLines, int32_t* interrupted, char* message,
                            const char* datasetName, int32_t lotListing) {
  return RunListing(ArraySink(array), {false, text, dataFolder, maxLines, interrupted, message,
                                       datasetName, lotListing});
}

int ListByNamesToBufferPlain(char* buffer, int32_t bufferSize, const char* text,
                             const char* dataFolder, int32_t maxLines, int32_t* interrupted,
                             char* message, const char* datasetName, int32_t lotListing) {
  return RunListing(BufferSink(buffer, bufferSize), {false, text, dataFolder, maxLines, interrupted,
                                                     message, datasetName, lotListing});
}

// ---------------------------------------------------------------------------
// Entries: by code

int ListByCodeToFile(const char* resultFile, const char* searchText, const char* dataFolder,
                     int32_t maxLines, int32_t* interrupted, char* message, const char* datasetName,
                     int32_t datum, int32_t coordinateFormat, int32_t lotListing) {
  // The by-code validating form takes no search text kind, only datum and coordinate format.
  ListingQuery q{true,        searchText, dataFolder,  maxLines,
                 interrupted, message,    datasetName, lotListing};
  return RunListing(FileSink(resultFile), q.Options(datum, coordinateFormat));
}

int ListByCodeToArray(CStringArray* array, const char* code, const char* dataFolder,
                      int32_t maxLines, int32_t* interrupted, char* message,
                      const char* datasetName, int32_t datum, int32_t coordinateFormat,
                      int32_t lotListing) {
  ListingQuery q{true, code, dataFolder, maxLines, interrupted, message, datasetName, lotListing};
  return RunListing(ArraySink(array), q.Options(datum, coordinateFormat));
}

int ListByCodeToBuffer(char* buffer, int32_t bufferSize, const char* code, const char* dataFolder,
                       int32_t maxLines, int32_t* interrupted, char* message,
                       const char* datasetName, int32_t datum, int32_t coordinateFormat,
                       int32_t lotListing) {
  ListingQuery q{true, code, dataFolder, maxLines, interrupted, message, datasetName, lotListing};
  return RunListing(BufferSink(buffer, bufferSize), q.Options(datum, coordinateFormat));
}

int ListByCodeToFilePlain(const char* resultFile, const char* code, const char* dataFolder,
                          int32_t maxLines, int32_t* interrupted, char* message,
                          const char* datasetName, int32_t lotListing) {
  // Plain by-code listing into a file: no options are checked or set.
  return RunListing(FileSink(resultFile), {true, code, dataFolder, maxLines, interrupted, message,
                                           datasetName, lotListing});
}

int ListByCodeToArrayPlain(CStringArray* array, const char* code, const char* dataFolder,
                           int32_t maxLines, int32_t* interrupted, char* message,
                           const char* datasetName, int32_t lotListing) {
  return RunListing(ArraySink(array), {true, code, dataFolder, maxLines, interrupted, message,
                                       datasetName, lotListing});
}

int ListByCodeToBufferPlain(char* buffer, int32_t bufferSize, const char* code,
                            const char* dataFolder, int32_t maxLines, int32_t* interrupted,
                            char* message, const char* datasetName, int32_t lotListing) {
  return RunListing(BufferSink(buffer, bufferSize), {true, code, dataFolder, maxLines, interrupted,
                                                     message, datasetName, lotListing});
}

// ---------------------------------------------------------------------------
// Short forms

int ListByNamesToFileDefault(const char* resultFile, const char* text, const char* dataFolder,
                             int32_t maxLines, int32_t* interrupted, char* message,
                             int32_t searchTextKind, int32_t datum, int32_t coordinateFormat,
                             int32_t lotListing) {
  // The short forms differ from their full entries only in passing kDefaultDatasetName as the
  // dataset.
  return ListByNamesToFile(resultFile, text, dataFolder, maxLines, interrupted, message,
                           kDefaultDatasetName, searchTextKind, datum, coordinateFormat,
                           lotListing);
}
int ListByNamesToArrayDefault(CStringArray* array, const char* text, const char* dataFolder,
                              int32_t maxLines, int32_t* interrupted, char* message,
                              int32_t searchTextKind, int32_t datum, int32_t coordinateFormat,
                              int32_t lotListing) {
  return ListByNamesToArray(array, text, dataFolder, maxLines, interrupted, message,
                            kDefaultDatasetName, searchTextKind, datum, coordinateFormat,
                            lotListing);
}
int ListByNamesToBufferDefault(char* buffer, int32_t bufferSize, const char* text,
                               const char* dataFolder, int32_t maxLines, int32_t* interrupted,
                               char* message, int32_t searchTextKind, int32_t datum,
                               int32_t coordinateFormat, int32_t lotListing) {
  return ListByNamesToBuffer(buffer, bufferSize, text, dataFolder, maxLines, interrupted, message,
                             kDefaultDatasetName, searchTextKind, datum, coordinateFormat,
                             lotListing);
}
int ListByNamesToFilePlainDefault(const char* resultFile, const char* text, const char* dataFolder,
                                  int32_t maxLines, int32_t* interrupted, char* message,
                                  int32_t lotListing) {
  return ListByNamesToFilePlain(resultFile, text, dataFolder, maxLines, interrupted, message,
                                kDefaultDatasetName, lotListing);
}
int ListByNamesToArrayPlainDefault(CStringArray* array, const char* text, const char* dataFolder,
                                   int32_t maxLines, int32_t* interrupted, char* message,
                                   int32_t lotListing) {
  return ListByNamesToArrayPlain(array, text, dataFolder, maxLines, interrupted, message,
                                 kDefaultDatasetName, lotListing);
}
int ListByNamesToBufferPlainDefault(char* buffer, int32_t bufferSize, const char* text,
                                    const char* dataFolder, int32_t maxLines, int32_t* interrupted,
                                    char* message, int32_t lotListing) {
  return ListByNamesToBufferPlain(buffer, bufferSize, text, dataFolder, maxLines, interrupted,
                                  message, kDefaultDatasetName, lotListing);
}

// The same for the by-code entries: the default dataset name, and everything else passed on
// unchanged.
int ListByCodeToFileDefault(const char* resultFile, const char* code, const char* dataFolder,
                            int32_t maxLines, int32_t* interrupted, char* message, int32_t datum,
                            int32_t coordinateFormat, int32_t lotListing) {
  return ListByCodeToFile(resultFile, code, dataFolder, maxLines, interrupted, message,
                          kDefaultDatasetName, datum, coordinateFormat, lotListing);
}
int ListByCodeToArrayDefault(CStringArray* array, const char* code, const char* dataFolder,
                             int32_t maxLines, int32_t* interrupted, char* message, int32_t datum,
                             int32_t coordinateFormat, int32_t lotListing) {
  return ListByCodeToArray(array, code, dataFolder, maxLines, interrupted, message,
                           kDefaultDatasetName, datum, coordinateFormat, lotListing);
}
int ListByCodeToBufferDefault(char* buffer, int32_t bufferSize, const char* code,
                              const char* dataFolder, int32_t maxLines, int32_t* interrupted,
                              char* message, int32_t datum, int32_t coordinateFormat,
                              int32_t lotListing) {
  return ListByCodeToBuffer(buffer, bufferSize, code, dataFolder, maxLines, interrupted, message,
                            kDefaultDatasetName, datum, coordinateFormat, lotListing);
}
int ListByCodeToFilePlainDefault(const char* resultFile, const char* code, const char* dataFolder,
                                 int32_t maxLines, int32_t* interrupted, char* message,
                                 int32_t lotListing) {
  return ListByCodeToFilePlain(resultFile, code, dataFolder, maxLines, interrupted, message,
                               kDefaultDatasetName, lotListing);
}
int ListByCodeToArrayPlainDefault(CStringArray* array, const char* code, const char* dataFolder,
                                  int32_t maxLines, int32_t* interrupted, char* message,
                                  int32_t lotListing) {
  return ListByCodeToArrayPlain(array, code, dataFolder, maxLines, interrupted, message,
                                kDefaultDatasetName, lotListing);
}
int ListByCodeToBufferPlainDefault(char* buffer, int32_t bufferSize, const char* code,
                                   const char* dataFolder, int32_t maxLines, int32_t* interrupted,
                                   char* message, int32_t lotListing) {
  // The last short form forwards to the plain buffer entry with the default dataset name.
  return ListByCodeToBufferPlain(buffer, bufferSize, code, dataFolder, maxLines, interrupted,
                                 message, kDefaultDatasetName, lotListing);
}
