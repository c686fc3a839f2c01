/*
 * Searches postal codes in the 47 prefecture databases. A postal text becomes a seven-digit code
 * range. In each prefecture's YDB index, a search finds the first code entry in that range, and
 * its record lists lead to TC_Oaza rows. Each accepted row becomes one comma-separated line
 * through the context, with municipality names cached for as long as the five-digit code stays the
 * same. The entries pick a file, array or buffer sink and run the search through RunOnSink. The
 * validating entries first set five output options, output style 2 and the datum parameter file.
 */
#include "tool/postal_search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/file_access.h"
#include "common/le_bytes.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/open_error.h"
#include "common/path_util.h"
#include "common/sjis_text.h"
#include "matching/match_driver.h"
#include "matching/match_entries.h"
#include "matching/result_channel.h"
#include "matching/result_line.h"
#include "plat/crt.h"
#include "tabledb/file_cache.h"
#include "tabledb/table_database.h"
#include "tabledb/table_names.h"
#include "tabledb/tc_access.h"
#include "tool/result_sink.h"
#include "tool/search_entries.h"

namespace {

// Compared with the first six header bytes; sizeof minus one leaves the terminating zero out of
// the compare.
constexpr char kMagic[] = "TVXYDB";
// Each code entry takes 10 bytes: a 4-byte code, a 4-byte record-list offset and a 2-byte record
// count, as ReadCodeEntry reads them.
constexpr uint32_t kEntrySize = 10;
constexpr uint32_t kWindowSize = 65536;
// Upper bound for both ends of the range, so only seven-digit values parse.
constexpr uint32_t kLargestCode = 9999999;
constexpr int kPrefectureCount = 47;
constexpr const char* kOazaTable = kTableOaza;
constexpr const char* kNoData = kMsgNoTargetData;
constexpr char kResultFailed[] = "検索結果の取得に失敗しました！[DATABASE:%s][TABLE:%s]";
constexpr char kConversionFailed[] = "世界測地系変換に失敗しました！";
constexpr char kDatumParameterFile[] = "TKY2JGD.PAR";
// Removed from the text before it is read as digits, in this order.
constexpr const char* kRemovedMarks[] = {"〒", "ー", "-", "－", "ｰ", "―", "‐"};

// The seven-digit range of a postal text; false when it is no code.
bool CodeRange(const char* text, uint32_t* lower, uint32_t* upper) {
  // The caller's text is never edited; the marks are removed from this copy.
  char work[kJobTextSize];
  // A text that does not fit the work area is no code either.
  if (!text || std::strlen(text) >= sizeof work) return false;
  std::snprintf(work, sizeof work, "%s", text);
  for (const char* mark : kRemovedMarks) ReplaceAll(work, mark, "", sizeof work);
  const std::size_t length = std::strlen(work);
  // Only 1 to 7 digits are left as a code, so "〒100-00" becomes "10000" and passes, while an empty
  // or all-mark text fails.
  if (length < 1 || length > 7) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (work[i] < '0' || work[i] > '9') return false;
  // Missing digits are filled with zeros for the low end and nines for the high end: "10000" gives
  // 1000000 to 1000099, and a full seven digits gives a single code.
  const std::string low = std::string(work) + std::string(7 - length, '0');
  const std::string high = std::string(work) + std::string(7 - length, '9');
  return ParseUIntInRange(low.c_str(), lower, 0, kLargestCode) &&
         ParseUIntInRange(high.c_str(), upper, 0, kLargestCode);
}

// The names of one municipality, looked up when the code's first five
// characters change.
struct CityNames {
  // Holds the five-digit code of the names below; an empty code means nothing is cached yet.
  char code[6] = {};
  char prefecture[kResultTextSize] = {};
  char county[kResultTextSize] = {};
  char municipality[kResultTextSize] = {};
  char countyReading[kResultTextSize] = {};
  char municipalityReading[kResultTextSize] = {};
};

int LookupCity(CTableDatabase* database, const char* placeCode, CityNames* city, char* message) {
  // A row in the same municipality as the previous one reuses the names without touching the
  // database.
  if (city->code[0] != '\0' && std::strncmp(city->code, placeCode, 5) == 0) return 1;
  char prefectureCode[3] = {}, cityCode[6] = {};
  std::snprintf(prefectureCode, sizeof prefectureCode, "%.2s", placeCode);
  std::snprintf(cityCode, sizeof cityCode, "%.5s", placeCode);
  if (!LookupPrefectureByCode(database, prefectureCode, city->prefecture, message) ||
      !LookupCityByCode(database, cityCode, city->municipality, city->county,
                        city->municipalityReading, city->countyReading, message)) {
    // Emptied after a failed lookup, so a half-filled record is never reused as a hit.
    city->code[0] = '\0';
    return 0;
  }
  std::snprintf(city->code, sizeof city->code, "%s", cityCode);
  return 1;
}

// One address row of TC_Oaza.
struct OazaValues {
  char oaza[kResultTextSize] = {};
  char oazaReading[kResultTextSize] = {};
  char chome[kResultTextSize] = {};
  char chomeReading[kResultTextSize] = {};
  char code[kResultTextSize] = {};
  int32_t latitude = 0;
  int32_t longitude = 0;
};

// Stops at the first of the seven fields that cannot be read and answers 0; the other fields are
// then left partly filled.
int ReadOazaValues(CTableDatabase* db, uint32_t record, OazaValues* v, char* message) {
  const auto text = [&](const char* field, char* out) {
    return ReadStringField(db, record, kOazaTable, field, out, kResultTextSize, message) != 0;
  };
  if (!text("大字通称名", v->oaza) || !text("かな読み大字通称名", v->oazaReading) ||
      !text("字丁目名", v->chome) || !text("かな読み字丁目名", v->chomeReading) ||
      !ReadIntField(db, record, kOazaTable, "緯度", &v->latitude, message) ||
      !ReadIntField(db, record, kOazaTable, "経度", &v->longitude, message) ||
      !text("地名コード", v->code))
    return 0;
  // When FindSubstring reports the marker text in the oaza name, both the name and its reading are
  // emptied, so the line shows no oaza.
  if (FindSubstring("大字なし", v->oaza) != 0) {
    v->oaza[0] = '\0';
    v->oazaReading[0] = '\0';
  }
  return 1;
}

int WriteAddressLine(CTableDatabase* db, CAdrsContext* context, const CityNames& c, OazaValues* v,
                     char* message) {
  // Room for the twelve comma-separated fields of either line form.
  char line[4 * kResultTextSize * 3];
  // Style 2 is set by the validating entries: coordinates go through the context's datum and
  // format settings, and the names through the output formats.
  if (context->GetOutputStyle() == 2) {
    char latitude[kCoordinateTextSize] = {}, longitude[kCoordinateTextSize] = {};
    CoordinateRequest request{v->latitude,     v->longitude, latitude,
                              sizeof latitude, longitude,    sizeof longitude};
    if (!context->FormatCoordinates(&request)) {
      SetMessage(message, "%s", kConversionFailed);
      return 0;
    }
    // Copies are made because the city names are const and cached for later rows; the formats may
    // change only these copies and the row's own fields.
    char countyReading[kResultTextSize], municipalityReading[kResultTextSize];
    std::snprintf(countyReading, sizeof countyReading, "%s", c.countyReading);
    std::snprintf(municipalityReading, sizeof municipalityReading, "%s", c.municipalityReading);
    context->ApplyOutputFormats(v->oaza, v->chome, nullptr, nullptr, countyReading,
                                municipalityReading, v->oazaReading, v->chomeReading);
    // Prefecture, county and municipality joined, their readings joined, oaza, its reading, chome,
    // its reading, place code, then latitude and longitude.
    std::snprintf(line, sizeof line, "%s,%s%s,%s%s,%s,%s,%s,%s,%s,%s,%s", c.prefecture, c.county,
                  c.municipality, countyReading, municipalityReading, v->oaza, v->oazaReading,
                  v->chome, v->chomeReading, v->code, latitude, longitude);
  } else {
    // Any other style writes the stored integer coordinates unconverted.
    std::snprintf(line, sizeof line, "%s,%s%s,%s%s,%s,%s,%s,%s,%s,%ld,%ld", c.prefecture, c.county,
                  c.municipality, c.countyReading, c.municipalityReading, v->oaza, v->oazaReading,
                  v->chome, v->chomeReading, v->code, static_cast<long>(v->latitude),
                  static_cast<long>(v->longitude));
  }
  // A line the sink refuses ends the search, naming the database path and table in the message.
  if (!context->WriteLine(line)) {
    SetMessage(message, kResultFailed, DatabasePath(db).c_str(), kOazaTable);
    return 0;
  }
  return 1;
}

// The prefectures 1 to 47: the number of lines written, or -1 with the
// message of a failing search.
int32_t ScanPrefectures(const char* text, const std::string& folder, CAdrsContext* context,
                        char* message) {
  // lines accumulates across all prefectures, because Search adds to the counter it is given.
  int32_t lines = 0, interrupted = 0;
  for (int i = 1; i <= kPrefectureCount; ++i) {
    const std::string ndb = NumberedFilePath(folder, "QVAD%02d.NDB", i);
    const std::string ydb = NumberedFilePath(folder, "QVAD%02d.YDB", i);
    // A prefecture without its NDB file is passed over without a message.
    if (!FileIsThere(ndb.c_str())) continue;
    CTableDatabase database;
    CYdbIndex index;
    // A file that is there but does not open fails the search: passed over,
    // its codes would read as not found.
    if (!database.Open(ndb.c_str())) {
      // Open failures that IsOpenFailure does not flag skip the prefecture, as a missing file
      // does.
      if (!IsOpenFailure(database.OpenError())) continue;
      SetMessage(message, kMsgFileOpen, ndb.c_str());
      return -1;
    }
    if (!index.Open(ydb.c_str())) {
      if (!IsOpenFailure(index.OpenError())) continue;
      SetMessage(message, kMsgFileOpen, ydb.c_str());
      return -1;
    }
    // Must follow Open each time, since Open calls Close, which drops the database; without it
    // CheckReady refuses the search.
    index.SetDatabase(&database);
    // A maximum of -1 turns the row limit off, so every matching row is written.
    if (!index.Search(text, context, &lines, -1, &interrupted, message)) return -1;
  }
  return lines;
}

int PostalCore(CAdrsContext* context, const char* postalCode, const char* dataFolder, char* message,
               const char* datasetName) {
  // A null code is searched as the empty text, which CodeRange rejects, so the result is the
  // no-data message.
  const char* text = postalCode ? postalCode : "";
  const std::string folder = FolderWithBackslash(dataFolder);
  PrepareContextForDataset(context, datasetName, folder.c_str());
  const int32_t lines = ScanPrefectures(text, folder, context, message);
  // A negative count keeps the failure's message; only a count of exactly 0 sets the no-data
  // message.
  if (lines > 0) return 1;
  if (lines == 0) SetMessage(message, kNoData, text);
  return 0;
}

int ValidatedCore(CAdrsContext* context, const char* postalCode, const char* dataFolder,
                  char* message, const char* datasetName, int32_t datum, int32_t coordinateFormat,
                  int32_t chomeFormat, int32_t numberFormat, int32_t readingFormat) {
  // The first value the context refuses stops here with 0, before the style or the parameter file
  // is changed.
  if (!SetContextOptions(context,
                         {{&CAdrsContext::SetDatum, datum, "出力測地系"},
                          {&CAdrsContext::SetCoordinateFormat, coordinateFormat, "出力座標書式"},
                          {&CAdrsContext::SetChomeFormat, chomeFormat, "出力字丁目書式"},
                          {&CAdrsContext::SetNumberFormat, numberFormat, "出力数字書式"},
                          {&CAdrsContext::SetReadingFormat, readingFormat, "出力よみ書式"}},
                         message))
    return 0;
  context->SetOutputStyle(2);
  // The datum parameter file is looked up in the data folder itself.
  context->SetDatumParameterFile((FolderWithBackslash(dataFolder) + kDatumParameterFile).c_str());
  return PostalCore(context, postalCode, dataFolder, message, datasetName);
}

}  // namespace

// ---- CYdbIndex ----

CYdbIndex::CYdbIndex() = default;

CYdbIndex::~CYdbIndex() { Close(); }

int CYdbIndex::Open(const char* path) {
  // Reopening an open index first releases the old file and clears all state.
  Close();
  openError_ = 0;
  // A path that does not fit path_ is refused with openError_ left at 0.
  if (!path || std::strlen(path) >= sizeof path_) return 0;
  if (!source_.OpenBuffered(path, kWindowSize, plat::ModeRead | plat::ShareDenyNone)) {
    openError_ = source_.OpenError();
    return 0;
  }
  // A short header or wrong magic closes the file again, so open_ stays 0 and Search fails in
  // CheckReady.
  if (!source_.ReadAt(0, header_, kYdbHeaderSize) ||
      std::memcmp(header_, kMagic, sizeof kMagic - 1) != 0) {
    Close();
    return 0;
  }
  std::snprintf(path_, sizeof path_, "%s", path);
  open_ = 1;
  return 1;
}

void CYdbIndex::Close() {
  source_.Close();
  open_ = 0;
  path_[0] = '\0';
  database_ = nullptr;
  std::memset(header_, 0, sizeof header_);
}

int CYdbIndex::GetHeader(unsigned char out[kYdbHeaderSize]) const {
  if (!open_ || !out) return 0;
  std::memcpy(out, header_, kYdbHeaderSize);
  return 1;
}

int CYdbIndex::CheckReady(char* message) const {
  if (!open_) {
    SetMessage(message, "インデックスファイルがオープンされていません！");
    return 0;
  }
  if (!database_) {
    SetMessage(message, "データベースがセットされていません！");
    return 0;
  }
  return 1;
}

// Two bytes at header offset 22, so an index holds at most 65535 code entries.
uint32_t CYdbIndex::EntryCount() const { return static_cast<uint32_t>(LoadLe(header_ + 22, 2)); }

// Entries are numbered from 1; entry i lies at the table offset stored at header offset 18 plus
// (i-1)*10, so entry 3 is 20 bytes past that offset.
int CYdbIndex::ReadCodeEntry(uint32_t i, YdbCodeEntry* out) {
  if (!CheckReady(nullptr) || i < 1 || i > EntryCount() || !out) return 0;
  const uint64_t position =
      static_cast<uint64_t>(LoadLe(header_ + 18, 4)) + static_cast<uint64_t>(i - 1) * kEntrySize;
  unsigned char bytes[kEntrySize];
  // Positions past 32 bits are refused, because ReadAt takes a 32-bit offset.
  if (position > UINT32_MAX || !source_.ReadAt(static_cast<uint32_t>(position), bytes, kEntrySize))
    return 0;
  out->code = static_cast<uint32_t>(LoadLe(bytes, 4));
  out->listOffset = static_cast<uint32_t>(LoadLe(bytes + 4, 4));
  out->count = static_cast<uint16_t>(LoadLe(bytes + 8, 2));
  return 1;
}

// The record lists are taken to start right after the header and the whole entry table; record j
// of an entry is 4 bytes wide at listOffset + (j-1)*4 within that area.
int CYdbIndex::ReadRecordNumber(const YdbCodeEntry& entry, uint32_t j, uint32_t* out) {
  if (!CheckReady(nullptr) || j < 1 || j > entry.count || !out) return 0;
  const uint64_t position = kYdbHeaderSize + static_cast<uint64_t>(EntryCount()) * kEntrySize +
                            entry.listOffset + static_cast<uint64_t>(j - 1) * 4;
  unsigned char bytes[4];
  if (position > UINT32_MAX || !source_.ReadAt(static_cast<uint32_t>(position), bytes, 4)) return 0;
  *out = static_cast<uint32_t>(LoadLe(bytes, 4));
  return 1;
}

// Gives the 1-based number of the first entry whose code is at least code, or 0 when no entry is
// or a read fails. Up to ten entries are scanned in order; larger tables are binary-searched.
uint32_t CYdbIndex::FindCodeEntry(uint32_t code) {
  const uint32_t n = EntryCount();
  YdbCodeEntry e;
  if (n == 0) return 0;
  if (n <= 10) {
    for (uint32_t i = 1; i <= n; ++i) {
      if (!ReadCodeEntry(i, &e)) return 0;
      if (e.code >= code) return i;
    }
    return 0;
  }
  if (!ReadCodeEntry(1, &e)) return 0;
  if (e.code >= code) return 1;
  if (!ReadCodeEntry(n, &e)) return 0;
  if (e.code == code) return n;
  if (e.code < code) return 0;
  // Entry lo stays below code and entry hi above it. For codes 10, 20, ... 110 and code 35, the
  // probes are 6, 3 and 4, and the search answers 4, the entry with code 40.
  uint32_t lo = 1, hi = n;
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    if (!ReadCodeEntry(mid, &e)) return 0;
    if (e.code == code) return mid;
    if (e.code > code) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

int CYdbIndex::Search(const char* text, CAdrsContext* context, int32_t* lineCounter,
                      int32_t maximum, int32_t* interrupted, char* message) {
  if (interrupted) *interrupted = 0;
  if (!CheckReady(message)) return 0;
  if (!context || !lineCounter) {
    SetMessage(message, result_channel::kInvalidParameter, "context");
    return 0;
  }
  uint32_t lower = 0, upper = 0;
  // A text that is no code counts as a successful search with no rows, so the caller reports no
  // data rather than a failure.
  if (!CodeRange(text, &lower, &upper)) return 1;
  // A range lying wholly outside the two bounds in the header ends the search without reading any
  // entry.
  const uint32_t highest = static_cast<uint32_t>(LoadLe(header_ + 10, 4));
  const uint32_t lowest = static_cast<uint32_t>(LoadLe(header_ + 14, 4));
  if (upper < lowest || lower > highest) return 1;
  const uint32_t first = FindCodeEntry(lower);
  // 0 covers both no entry at or above lower and a failed read; either way the prefecture adds no
  // rows.
  if (first == 0) return 1;
  // The name cache lives for one prefecture's search.
  CityNames city;
  for (uint32_t i = first; i <= EntryCount(); ++i) {
    YdbCodeEntry entry;
    if (!ReadCodeEntry(i, &entry)) {
      SetReadFailureMessage(message, path_);
      return 0;
    }
    // Entries are taken to be sorted by code, so the first one past upper ends the scan.
    if (entry.code > upper) break;
    for (uint32_t j = 1; j <= entry.count; ++j) {
      uint32_t record = 0;
      if (!ReadRecordNumber(entry, j, &record)) {
        SetReadFailureMessage(message, path_);
        return 0;
      }
      char flag[kResultTextSize] = {}, status[kResultTextSize] = {};
      if (!ReadStringField(database_, record, kOazaTable, "大字代表点フラグ", flag, sizeof flag,
                           message))
        return 0;
      // Only rows whose flag is exactly "0" are written. A status that cannot be read counts as 0,
      // and a status above 2 skips the row.
      if (std::strcmp(flag, "0") != 0) continue;
      int32_t statusValue = 0;
      if (ReadStringField(database_, record, kOazaTable, "状態フラグ", status, sizeof status,
                          nullptr))
        statusValue = plat::crt::AtoI32(status);
      if (statusValue > 2) continue;
      // The limit is checked only when one more row would be written, so interrupted is set only
      // when a row was actually held back.
      if (maximum >= 0 && *lineCounter >= maximum) {
        if (interrupted) *interrupted = 1;
        return 1;
      }
      OazaValues values;
      if (!ReadOazaValues(database_, record, &values, message) ||
          !LookupCity(database_, values.code, &city, message) ||
          !WriteAddressLine(database_, context, city, &values, message))
        return 0;
      ++*lineCounter;
    }
  }
  return 1;
}

// ---- Entries ----

namespace {

// Everything a postal-code search takes; the validating entries set the
// five output options first.
struct PostalQuery {
  const char* postalCode;
  const char* dataFolder;
  char* message;
  const char* datasetName;
  bool validate = false;
  int32_t datum = 0;
  int32_t coordinateFormat = 0;
  int32_t chomeFormat = 0;
  int32_t numberFormat = 0;
  int32_t readingFormat = 0;
};

// RunOnSink supplies the context for the chosen sink and gets the core's 1 or 0 back.
int RunPostalSearch(ResultSink&& sink, const PostalQuery& q) {
  return RunOnSink(sink, q.message, [&q](CAdrsContext* context) {
    if (!q.validate) {
      return PostalCore(context, q.postalCode, q.dataFolder, q.message, q.datasetName);
    }
    return ValidatedCore(context, q.postalCode, q.dataFolder, q.message, q.datasetName, q.datum,
                         q.coordinateFormat, q.chomeFormat, q.numberFormat, q.readingFormat);
  });
}

}  // namespace

// Validating entries set all five options before searching, so a refused value fails before any
// file is read.
int SearchPostalCodeToFile(const char* resultFile, const char* postalCode, const char* dataFolder,
                           char* message, const char* datasetName, int32_t datum,
                           int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                           int32_t readingFormat) {
  return RunPostalSearch(FileSink(resultFile),
                         {postalCode, dataFolder, message, datasetName, true, datum,
                          coordinateFormat, chomeFormat, numberFormat, readingFormat});
}

int SearchPostalCodeToArray(CStringArray* array, const char* postalCode, const char* dataFolder,
                            char* message, const char* datasetName, int32_t datum,
                            int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                            int32_t readingFormat) {
  return RunPostalSearch(ArraySink(array),
                         {postalCode, dataFolder, message, datasetName, true, datum,
                          coordinateFormat, chomeFormat, numberFormat, readingFormat});
}

int SearchPostalCodeToBuffer(char* buffer, int32_t bufferSize, const char* postalCode,
                             const char* dataFolder, char* message, const char* datasetName,
                             int32_t datum, int32_t coordinateFormat, int32_t chomeFormat,
                             int32_t numberFormat, int32_t readingFormat) {
  return RunPostalSearch(BufferSink(buffer, bufferSize),
                         {postalCode, dataFolder, message, datasetName, true, datum,
                          coordinateFormat, chomeFormat, numberFormat, readingFormat});
}

// Plain entries leave the context's options and output style as RunOnSink provides them.
int SearchPostalCodeToFilePlain(const char* resultFile, const char* postalCode,
                                const char* dataFolder, char* message, const char* datasetName) {
  return RunPostalSearch(FileSink(resultFile), {postalCode, dataFolder, message, datasetName});
}

int SearchPostalCodeToArrayPlain(CStringArray* array, const char* postalCode,
                                 const char* dataFolder, char* message, const char* datasetName) {
  return RunPostalSearch(ArraySink(array), {postalCode, dataFolder, message, datasetName});
}

int SearchPostalCodeToBufferPlain(char* buffer, int32_t bufferSize, const char* postalCode,
                                  const char* dataFolder, char* message, const char* datasetName) {
  return RunPostalSearch(BufferSink(buffer, bufferSize),
                         {postalCode, dataFolder, message, datasetName});
}
