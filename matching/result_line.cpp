/*
 * Builds one comma-separated result line for a matched address at a level from 1 to 8, and can
 * write it out through the context. GatherLineValues picks a reader by level: it reads the level's
 * own row through the engine's index entry, and it takes the upper names from the rows the engine
 * recorded as matched. Number levels draw on TC_Gaiku block rows, change-history records or the
 * change-code index, merged into a NumberPlace. The estimate levels 5 and 7 place a requested
 * number between its neighbours. The names are then adjusted for the context's profile, the
 * unmatched rest is made safe for one line, and FormatResultLine lays out the columns for the
 * output style; a failing step returns 0 and leaves its text in the caller's message buffer.
 */
#include "matching/result_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/copy_out.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/sjis_internal.h"
#include "common/sjis_text.h"
#include "common/width_kana.h"
#include "matching/adrs_context.h"
#include "matching/adrs_engine.h"
#include "matching/normalize.h"
#include "matching/number_text.h"
#include "matching/result_format.h"
#include "tabledb/change_history.h"
#include "tabledb/file_cache.h"
#include "tabledb/table_database.h"
#include "tabledb/table_names.h"
#include "tabledb/tc_access.h"

namespace {

constexpr char kNoData[] = "データの取得に失敗しました！";
// Filled in with the level as a long when GatherLineValues meets a level it has no reader for.
constexpr char kBadLevel[] = "不正なレベルが指定されました！[LEVEL:%ld]";
// Filled in with the database path and the level when the context's WriteLine fails.
constexpr char kWriteFailed[] = "検索結果の取得に失敗しました！[DATABASE:%s][LEVEL:%ld]";

constexpr std::size_t kText = kResultTextSize;

// Reads of one record's fields, each into a kResultTextSize buffer.
class RowReader {
 public:
  // Binds one record of one table, so each field read names only its field; the message buffer is
  // passed on to every read.
  RowReader(CTableDatabase* database, uint32_t record, const char* table, char* message)
      : database_(database), record_(record), table_(table), message_(message) {}
  // The out buffer must hold kText bytes, the size passed to ReadStringField.
  bool Text(const char* field, char* out) {
    return ReadStringField(database_, record_, table_, field, out, kText, message_) != 0;
  }
  bool Int(const char* field, int32_t* out) {
    return ReadIntField(database_, record_, table_, field, out, message_) != 0;
  }

 private:
  CTableDatabase* database_;
  uint32_t record_;
  const char* table_;
  char* message_;
};

// Everything a line shows.
struct LineValues {
  // Every text field starts empty, so a column that a level never reads (the lot at level 6, for
  // example) prints as nothing between its commas.
  char prefecture[kText] = {};
  char county[kText] = {};
  char municipality[kText] = {};
  char countyReading[kText] = {};
  char municipalityReading[kText] = {};
  char oaza[kText] = {};
  char oazaReading[kText] = {};
  char chome[kText] = {};
  char chomeReading[kText] = {};
  char block[kText] = {};
  char lot[kText] = {};
  int32_t latitude = 0;
  int32_t longitude = 0;
  // Built up per level; the number levels join place, block and lot codes into it.
  std::string code;
  std::string status;
  char postal[kText] = {};
  int32_t footerKind = 0;  // the block's and lot's footer kind (reference library)
};

// A block or lot of the number levels as its source gives it.
struct NumberPlace {
  std::string placeCode;  // 11 characters
  std::string blockCode;  // 5 characters
  std::string lotCode;    // 5 characters (lots only)
  char blockText[kText] = {};
  char lotText[kText] = {};
  int32_t latitude = 0;
  int32_t longitude = 0;
  std::string status;
  // 住居表示フラグ of a TC_Gaiku row, the precision digit of a change record.
  int32_t footerKind = 0;
};

// The format attribute lets the compiler check the arguments against the format string, as it does
// for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // A va_list that vsnprintf has consumed cannot be used again, so the second pass needs its own
  // copy.
  va_copy(again, args);
  // Most results fit the first buffer: formatted once.
  char first[1024];
  const int n = std::vsnprintf(first, sizeof first, format, args);
  va_end(args);
  std::string out;
  // n is the length without the terminator. For a 1500-byte result, n is 1500: the string is sized
  // to 1501, formatted, then trimmed to 1500. A negative n (error) or zero gives an empty string.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof first) {
    out.assign(first, static_cast<std::size_t>(n));
  } else if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

// "%ld" of the value in full-width digits.
void FullWidthNumber(int32_t value, char* out) {
  FormatDecimal(out, kText, value);
  ToFullWidth(out, kText);
}

// The value of the full-width digits at the start of the text; 0 when there
// are none or they do not fit 32 bits.
int LeadingFullWidthNumber(const char* text, int32_t* value) {
  std::string digits;
  // Each full-width digit takes two bytes, so the loop steps by 2 and stops at the first pair that
  // is not a digit. The text "１２" followed by other text gives the digits "１２" and the value 12.
  for (const char* p = text; IsFullWidthDigitAt(p); p += 2) digits.append(p, 2);
  return FullWidthDigitsToInt(digits.c_str(), value);
}

// The place code of a change record: "%05ld" municipality and both code
// parts.
std::string ChangePlaceCode(const ChangeRecord& record) {
  char part1[kCodePartTextSize];
  char part2[kCodePartTextSize];
  // Five digits of city code plus two FormatCode3 parts. For city code 13101, this makes the
  // 11-character place code that NumberPlace expects.
  return Format("%05ld%s%s", static_cast<long>(record.cityCode), FormatCode3(part1, record.part1),
                FormatCode3(part2, record.part2));
}

// ---- Sources of the number levels ----

// A TC_Gaiku block entry n under childBase.
int ReadBlockRow(CAdrsEngine* engine, CTableDatabase* database, uint32_t childBase, uint16_t n,
                 NumberPlace* out, char* message) {
  TixEntry entry;
  // The entry gives the record number of the block row in kTableBlock.
  if (!engine->ReadBlockEntry(childBase, n, &entry, message)) return 0;
  RowReader row(database, entry.record, kTableBlock, message);
  char placeCode[kText];
  char blockCode[kText];
  char status[kText];
  char addressFlag[kText];
  if (!row.Text(kFieldPlaceCode, placeCode) || !row.Text("街区番号コード", blockCode) ||
      !row.Text("街区番号", out->blockText))
    return 0;
  // A row with an empty block name takes its text from the code instead: a code of "12" parses to
  // 12 and becomes the full-width "１２".
  if (out->blockText[0] == '\0') {
    int32_t number = 0;
    if (!ParseIntInRange(blockCode, &number, INT32_MIN, INT32_MAX)) {
      SetFieldValueErrorMessage(message, database, kTableBlock, "街区番号コード");
      return 0;
    }
    FullWidthNumber(number, out->blockText);
  }
  // The padding comes after the parse above, so the parse sees the code as stored; the result has
  // the 5-character width of blockCode.
  PadLeftWithZeros(blockCode, 5);
  if (!row.Int(kFieldLatitude, &out->latitude) || !row.Int(kFieldLongitude, &out->longitude) ||
      !row.Text(kFieldStatus, status) || !row.Text("住居表示フラグ", addressFlag))
    return 0;
  out->placeCode = placeCode;
  out->blockCode = blockCode;
  // A status of "A" is shown as "0"; any other status is kept as it is.
  out->status = std::strcmp(status, "A") == 0 ? "0" : status;
  out->footerKind = FooterKindOf(addressFlag);
  return 1;
}

// Change-history record n.
int ReadChangePlace(CAdrsEngine* engine, uint32_t n, NumberPlace* out, char* message) {
  ChangeRecord record;
  char name1[kChangeTextSize];
  char name2[kChangeTextSize];
  char sort1[kChangeTextSize];
  char sort2[kChangeTextSize];
  // On failure, the message names the change-history file by its path.
  if (!engine->GetChangeRecord(n, &record, name1, name2, sort1, sort2)) {
    char path[kText];
    SetReadFailureMessage(message, engine->GetChangeHistoryPath(path, sizeof path));
    return 0;
  }
  char block[kCodePartTextSize];
  char lot[kCodePartTextSize];
  out->placeCode = ChangePlaceCode(record);
  out->blockCode = FormatCodePart(block, static_cast<int32_t>(record.blockNumber));
  out->lotCode = FormatCodePart(lot, static_cast<int32_t>(record.lotNumber));
  CopyCut(out->blockText, kText, name1);
  CopyCut(out->lotText, kText, name2);
  // coordinate1 becomes the latitude and coordinate2 the longitude.
  out->latitude = static_cast<int32_t>(record.coordinate1);
  out->longitude = static_cast<int32_t>(record.coordinate2);
  // The status column is the record's class code in decimal.
  out->status = Format("%d", static_cast<int>(record.classCode));
  out->footerKind = ChangeRecordPrecisionDigit(record);
  return 1;
}

// Lot candidate n, read back through the change-code index. The block text
// is the block entry's name.
int ReadCodeIndexPlace(CAdrsEngine* engine, uint32_t n, NumberPlace* out, char* message) {
  uint32_t city = 0, area = 0, block = 0, change = 0;
  ChangeCodeLot lot;
  // Two steps: candidate n gives four keys, then the lot is read by those keys. If either step
  // fails, the message names the index file.
  if (!engine->GetLotCandidate(n, &city, &area, &block, &change) ||
      !engine->ReadChangeCodeLot(city, area, block, change, &lot)) {
    char path[kText];
    SetReadFailureMessage(message, engine->GetChangeCodeIndexPath(path, sizeof path));
    return 0;
  }
  // The place code joins the city code and the area code, with no separator.
  out->placeCode = std::string(lot.cityCode) + lot.areaCode;
  out->blockCode = lot.blockCode;
  out->lotCode = lot.lotCode;
  CopyCut(out->blockText, kText, lot.blockName);
  CopyCut(out->lotText, kText, lot.lotName);
  out->latitude = static_cast<int32_t>(lot.latitude);
  out->longitude = static_cast<int32_t>(lot.longitude);
  out->status = Format("%d", lot.classCode);
  out->footerKind = lot.precisionDigit;
  return 1;
}

// Copies only what every number source shares. The lot text and the code differ by level, so the
// caller sets them.
void TakePlace(const NumberPlace& place, LineValues* v) {
  CopyCut(v->block, kText, place.blockText);
  v->latitude = place.latitude;
  v->longitude = place.longitude;
  v->status = place.status;
  v->footerKind = place.footerKind;
}

// ---- Levels ----

int GatherPrefecture(CAdrsEngine* engine, CTableDatabase* database, int16_t entryNumber,
                     LineValues* v, char* message) {
  TixEntry entry;
  // Level 1 needs no parent, so the reference is not used here.
  if (!engine->ReadPrefectureEntry(static_cast<uint16_t>(entryNumber), &entry, message)) return 0;
  RowReader row(database, entry.record, kTablePrefecture, message);
  char code[kText];
  if (!row.Text("都道府県名", v->prefecture) || !row.Text(kFieldPrefectureCode, code) ||
      !row.Int(kFieldLatitude, &v->latitude) || !row.Int(kFieldLongitude, &v->longitude))
    return 0;
  v->code = code;
  // Prefecture rows have no status field read here, so the status is fixed at "0".
  v->status = "0";
  return 1;
}

int GatherCity(CAdrsEngine* engine, CTableDatabase* database, int32_t reference,
               int16_t entryNumber, LineValues* v, char* message) {
  TixEntry entry;
  if (!engine->ReadCityEntry(static_cast<uint32_t>(reference), static_cast<uint16_t>(entryNumber),
                             &entry, message))
    return 0;
  RowReader row(database, entry.record, kTableCity, message);
  char code[kText];
  char status[kText];
  // The reads short-circuit at the first failure. The prefecture name comes from the engine's
  // matched prefecture row, not from this city row.
  if (!row.Text(kFieldCityCode, code) ||
      !FetchPrefectureResultName(engine, database, v->prefecture, message) ||
      !row.Text("郡名", v->county) || !row.Text("市区町村名", v->municipality) ||
      !row.Text("かな読み郡名", v->countyReading) ||
      !row.Text("かな読み市区町村名", v->municipalityReading) ||
      !row.Int(kFieldLatitude, &v->latitude) || !row.Int(kFieldLongitude, &v->longitude) ||
      !row.Text(kFieldStatus, status))
    return 0;
  v->code = code;
  v->status = status;
  return 1;
}

// Both names come from the rows the engine recorded as matched; a row number of 0 fails with
// kMsgAnalysisResult.
int FetchUpperNames(CAdrsEngine* engine, CTableDatabase* database, LineValues* v, char* message) {
  return FetchPrefectureResultName(engine, database, v->prefecture, message) &&
         FetchCityResultNames(engine, database, v->municipality, v->county, v->municipalityReading,
                              v->countyReading, message);
}

// Levels 3 (oaza) and 4 (aza/chome).
int GatherName(CAdrsEngine* engine, CTableDatabase* database, int32_t level, int32_t reference,
               int16_t entryNumber, LineValues* v, char* message) {
  TixEntry entry;
  const uint32_t base = static_cast<uint32_t>(reference);
  const uint16_t n = static_cast<uint16_t>(entryNumber);
  // Level 3 reads an oaza entry and level 4 a chome entry, but both records live in kTableOaza.
  if (!(level == 3 ? engine->ReadOazaEntry(base, n, &entry, message)
                   : engine->ReadChomeEntry(base, n, &entry, message)))
    return 0;
  if (!FetchUpperNames(engine, database, v, message)) return 0;
  RowReader row(database, entry.record, kTableOaza, message);
  char code[kText];
  char status[kText];
  if (!row.Text(kFieldPlaceCode, code) || !row.Text("大字通称名", v->oaza) ||
      !row.Text("かな読み大字通称名", v->oazaReading))
    return 0;
  // Only level 4 reads the chome names and the postal code, so an oaza line leaves those columns
  // empty.
  if (level == 4 &&
      (!row.Text("字丁目名", v->chome) || !row.Text("かな読み字丁目名", v->chomeReading)))
    return 0;
  if (!row.Int(kFieldLatitude, &v->latitude) || !row.Int(kFieldLongitude, &v->longitude) ||
      !row.Text(kFieldStatus, status))
    return 0;
  if (level == 4 && !row.Text("郵便番号", v->postal)) return 0;
  // Level 3 keeps at most the first 8 characters of the place code: an 11-character code is cut to
  // 8, and a shorter one is kept whole.
  if (level == 3) code[8 < std::strlen(code) ? 8 : std::strlen(code)] = '\0';
  v->code = code;
  v->status = status;
  return 1;
}

int FetchAllNames(CAdrsEngine* engine, CTableDatabase* database, LineValues* v, char* message) {
  return FetchUpperNames(engine, database, v, message) &&
         FetchOazaResultNames(engine, database, v->oaza, v->chome, v->oazaReading, v->chomeReading,
                              v->postal, message);
}

// Level 6 (block) and 8 (lot) by the entry number.
int GatherFound(CAdrsEngine* engine, CTableDatabase* database, int32_t level, int32_t reference,
                int16_t entryNumber, LineValues* v, char* message) {
  NumberPlace place;
  // entryNumber picks the source. -1 reads change record number `reference`. -2, or any entry at
  // level 8, reads code-index candidate `reference`. Anything else reads block entry entryNumber
  // under `reference`. So level 8 with -1 still reads a change record.
  if (entryNumber == -1) {
    if (!ReadChangePlace(engine, static_cast<uint32_t>(reference), &place, message)) return 0;
  } else if (entryNumber == -2 || level == 8) {
    if (!ReadCodeIndexPlace(engine, static_cast<uint32_t>(reference), &place, message)) return 0;
  } else {
    if (!ReadBlockRow(engine, database, static_cast<uint32_t>(reference),
                      static_cast<uint16_t>(entryNumber), &place, message))
      return 0;
  }
  TakePlace(place, v);
  // The code is 11 + 5 characters for a block, and a lot adds 5 more, for 21 in total.
  v->code = place.placeCode + place.blockCode;
  if (level == 8) {
    CopyCut(v->lot, kText, place.lotText);
    v->code += place.lotCode;
  }
  // The names are fetched after the place, from the engine's matched rows, not from the place's
  // source.
  return FetchAllNames(engine, database, v, message);
}

// Levels 5 and 7: the estimate between (or beside) its neighbours.
int GatherEstimate(CAdrsEngine* engine, CTableDatabase* database, int32_t level, int32_t reference,
                   LineValues* v, char* message) {
  EstimateRecord record;
  if (!engine->GetEstimateRecord(static_cast<uint32_t>(reference), &record)) {
    SetMessage(message, kNoData);
    return 0;
  }
  // Lower first, then upper. places and numbers fill from index 0 in that order, so when only the
  // upper neighbour is present it sits at index 0.
  const EstimateNeighbour* sides[2] = {&record.lower, &record.upper};
  NumberPlace places[2];
  int32_t numbers[2] = {0, 0};
  int present = 0;
  for (const EstimateNeighbour* side : sides) {
    if (side->found == kNeighbourNone) continue;
    NumberPlace& place = places[present];
    int ok = 0;
    // Block rows serve only level 5. A block-row neighbour at level 7 falls through to the final
    // branch and fails with kNoData.
    if (side->found == kNeighbourBlockRow && level == 5) {
      ok = ReadBlockRow(engine, database, record.parent, static_cast<uint16_t>(side->reference),
                        &place, message);
    } else if (side->found == kNeighbourChangeRecord) {
      ok = ReadChangePlace(engine, static_cast<uint32_t>(side->reference), &place, message);
    } else if (side->found == kNeighbourCodeIndexLot) {
      ok = ReadCodeIndexPlace(engine, static_cast<uint32_t>(side->reference), &place, message);
    } else {
      SetMessage(message, kNoData);
      return 0;
    }
    if (!ok) return 0;
    // A neighbour whose block text (level 5) or lot text (level 7) does not start with full-width
    // digits fails the whole estimate.
    if (!LeadingFullWidthNumber(level == 5 ? place.blockText : place.lotText, &numbers[present])) {
      SetMessage(message, kNoData);
      return 0;
    }
    ++present;
  }
  if (present == 0) {
    SetMessage(message, kNoData);
    return 0;
  }
  // The code and status are the last neighbour's.
  const NumberPlace& last = places[present - 1];
  // When both neighbours are present, this is the upper one. The point it copies is replaced by
  // EstimatePoint below.
  TakePlace(last, v);
  const int32_t n = record.requested;
  // Two blocks of one number cannot place a block between them.
  if (level == 5 && present == 2 && numbers[0] == numbers[1]) {
    SetMessage(message, kNoData);
    return 0;
  }
  // The point between the neighbours' points by their numbers (with one
  // neighbour, or two lots of one number, the first neighbour's point).
  if (!EstimatePoint(record, &v->latitude, &v->longitude)) {
    SetMessage(message, kNoData);
    return 0;
  }
  // The requested number is padded to five digits: 7 gives "00007". At level 5 the code is the
  // place code plus that number; at level 7 the block code goes in between.
  v->code = last.placeCode;
  if (level == 5) {
    FullWidthNumber(n, v->block);
  } else {
    v->code += last.blockCode;
    FullWidthNumber(n, v->lot);
  }
  v->code += Format("%05ld", static_cast<long>(n));
  return FetchAllNames(engine, database, v, message);
}

// The unmatched rest with "," and ";" written full-width.
std::string RestForLine(const char* rest) {
  std::string out;
  for (const char* p = rest; *p;) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (IsLeadByte(b)) {
      const unsigned char trail = static_cast<unsigned char>(p[1]);
      // A lead byte without a trail byte after it (at the end, or before a
      // ",", a line end, ...) would take the next byte of the line with it
      // for any Shift-JIS reader: it is dropped and the next byte read on
      // its own.
      if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
        out.append(p, 2);
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    // These bytes are skipped: nothing is appended, and p still advances below.
    if (b == '\r' || b == '\n' || b == 0x1A) {
      // Line ends (and the end-of-data byte of text mode) would split or
      // end the result line.
    } else if (b == ',') {
      // A comma or semicolon in the rest would otherwise read as a column separator.
      out += "，";
    } else if (b == ';') {
      out += "；";
    } else {
      out += static_cast<char>(b);
    }
    ++p;
  }
  return out;
}

// ---- Code lookups ----

// The record of the code through the index beside the database (first of
// equal codes with first set).
int FindByCodeIndex(CTableDatabase* database, const char* suffix, const char* table,
                    const char* field, const char* code, bool first, uint32_t* record,
                    char* message) {
  char path[kCodeIndexPathSize];
  // The index file's path is made from the database path and a suffix; the lookups below use _CD1,
  // _CD2 and _CD3.
  MakeCodeIndexPath(DatabasePath(database).c_str(), suffix, path, sizeof path);
  return FindRecordInIndexFile(database, path, table, field, code, first, record, message);
}

}  // namespace

// Values from 1000 up become a letter and two digits. For 1234: 1234 / 100 = 12, and 12 + 55 = 67,
// the character 'C', followed by "34", giving "C34". Smaller values go to FormatDecimal with 3.
char* FormatCode3(char* out, int32_t value) {
  if (value < 1000) {
    FormatDecimal(out, kCodePartTextSize, value, 3);
  } else {
    std::snprintf(out, kCodePartTextSize, "%c%02ld", static_cast<char>(value / 100 + 55),
                  static_cast<long>(value % 100));
  }
  return out;
}

int FetchPrefectureResultName(CAdrsEngine* engine, CTableDatabase* database, char* name,
                              char* message) {
  const int32_t row = engine->GetMatchedPrefectureRow();
  // A row number of 0 means the engine recorded no matched prefecture.
  if (row == 0) {
    SetMessage(message, kMsgAnalysisResult);
    return 0;
  }
  return RowReader(database, static_cast<uint32_t>(row), kTablePrefecture, message)
      .Text("都道府県名", name);
}

int FetchCityResultNames(CAdrsEngine* engine, CTableDatabase* database, char* municipality,
                         char* county, char* municipalityReading, char* countyReading,
                         char* message) {
  const int32_t row = engine->GetMatchedCityRow();
  if (row == 0) {
    SetMessage(message, kMsgAnalysisResult);
    return 0;
  }
  RowReader r(database, static_cast<uint32_t>(row), kTableCity, message);
  // The fields are read in a different order from the parameters: county before municipality.
  return r.Text("郡名", county) && r.Text("市区町村名", municipality) &&
         r.Text("かな読み郡名", countyReading) && r.Text("かな読み市区町村名", municipalityReading);
}

int FetchOazaResultNames(CAdrsEngine* engine, CTableDatabase* database, char* oaza, char* chome,
                         char* oazaReading, char* chomeReading, char* postalCode, char* message) {
  const int32_t row = engine->GetMatchedNameRow();
  if (row == 0) {
    SetMessage(message, kMsgAnalysisResult);
    return 0;
  }
  RowReader r(database, static_cast<uint32_t>(row), kTableOaza, message);
  return r.Text("大字通称名", oaza) && r.Text("字丁目名", chome) &&
         r.Text("かな読み大字通称名", oazaReading) && r.Text("かな読み字丁目名", chomeReading) &&
         r.Text("郵便番号", postalCode);
}

int LookupPrefectureByCode(CTableDatabase* database, const char* code, char* name, char* message) {
  uint32_t record = 0;
  // The code index gives the record number, and that row's name is then read.
  if (!FindByCodeIndex(database, "_CD1", kTablePrefecture, kFieldPrefectureCode, code, false,
                       &record, message))
    return 0;
  return RowReader(database, record, kTablePrefecture, message).Text("都道府県名", name);
}

int LookupCityByCode(CTableDatabase* database, const char* code, char* municipality, char* county,
                     char* municipalityReading, char* countyReading, char* message) {
  uint32_t record = 0;
  if (!FindByCodeIndex(database, "_CD2", kTableCity, kFieldCityCode, code, false, &record, message))
    return 0;
  RowReader r(database, record, kTableCity, message);
  return r.Text("郡名", county) && r.Text("市区町村名", municipality) &&
         r.Text("かな読み郡名", countyReading) && r.Text("かな読み市区町村名", municipalityReading);
}

int LookupOazaByCode(CTableDatabase* database, const char* code, char* oaza, char* chome,
                     char* oazaReading, char* chomeReading, char* message) {
  uint32_t record = 0;
  // With first set, the first of several rows with an equal code is taken. The postal code is not
  // read here, unlike in FetchOazaResultNames.
  if (!FindByCodeIndex(database, "_CD3", kTableOaza, kFieldPlaceCode, code, true, &record, message))
    return 0;
  RowReader r(database, record, kTableOaza, message);
  return r.Text("大字通称名", oaza) && r.Text("字丁目名", chome) &&
         r.Text("かな読み大字通称名", oazaReading) && r.Text("かな読み字丁目名", chomeReading);
}

namespace {

// The reference library's row texts: placeholder oaza and aza/chome names
// by its aza mode, the block and lot footers by the place's footer kind.
void ApplyLibraryNames(const CAdrsContext* context, int32_t level, LineValues* v) {
  // The context's methods work on std::string, so each name is copied out, adjusted, and cut back
  // to kText bytes.
  std::string oaza = v->oaza, oazaReading = v->oazaReading;
  std::string chome = v->chome, chomeReading = v->chomeReading;
  context->TreatRowNames(level, &oaza, &oazaReading, &chome, &chomeReading);
  std::string block = v->block, lot = v->lot;
  context->AppendBlockFooter(&block, v->footerKind);
  context->AppendLotFooter(&lot, v->footerKind);
  CopyCut(v->oaza, kText, oaza.c_str());
  CopyCut(v->oazaReading, kText, oazaReading.c_str());
  CopyCut(v->chome, kText, chome.c_str());
  CopyCut(v->chomeReading, kText, chomeReading.c_str());
  CopyCut(v->block, kText, block.c_str());
  CopyCut(v->lot, kText, lot.c_str());
}

// The values of the matched rows by the level: 1, or 0 with a message.
int GatherLineValues(CAdrsEngine* engine, CTableDatabase* database, int32_t level,
                     int32_t reference, int16_t entryNumber, LineValues* values, char* message) {
  LineValues& v = *values;
  int ok = 0;
  // Levels 3/4, 5/7 and 6/8 share a reader that branches on the level inside.
  switch (level) {
    case 1:
      ok = GatherPrefecture(engine, database, entryNumber, &v, message);
      break;
    case 2:
      ok = GatherCity(engine, database, reference, entryNumber, &v, message);
      break;
    case 3:
    case 4:
      ok = GatherName(engine, database, level, reference, entryNumber, &v, message);
      break;
    case 5:
    case 7:
      ok = GatherEstimate(engine, database, level, reference, &v, message);
      break;
    case 6:
    case 8:
      ok = GatherFound(engine, database, level, reference, entryNumber, &v, message);
      break;
    default:
      SetMessage(message, kBadLevel, static_cast<long>(level));
      return 0;
  }
  return ok;
}

// The line of the context's output style (17 columns, or 14 with the rest
// after bit 8): 1, or 0 with a message when the coordinates cannot be
// converted.
int FormatResultLine(CAdrsEngine* engine, CAdrsContext* context, int32_t level, LineValues& v,
                     const std::string& rest, std::string* out, char* message) {
  std::string& line = *out;
  // Style 2 writes 17 columns with converted coordinate texts. Any other style writes the raw
  // integer coordinates in 14 columns.
  if (context->GetOutputStyle() == 2) {
    char latitude[kCoordinateTextSize] = {};
    char longitude[kCoordinateTextSize] = {};
    CoordinateRequest request{v.latitude,      v.longitude, latitude,
                              sizeof latitude, longitude,   sizeof longitude};
    // If the context cannot turn the integer coordinates into text, no line is built and the
    // message reports a datum conversion failure.
    if (!context->FormatCoordinates(&request)) {
      SetMessage(message, kMsgDatumConversion);
      return 0;
    }
    // The output formats are applied after the coordinate conversion and just before the layout.
    // The county and municipality share one column with no separator, and so do their readings.
    context->ApplyOutputFormats(v.oaza, v.chome, v.block, v.lot, v.countyReading,
                                v.municipalityReading, v.oazaReading, v.chomeReading);
    // After the level come a flag, then the rest, then the postal code. The flag is "1" when the
    // unmatched rest is empty and "0" otherwise.
    line = Format("%s,%s%s,%s%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%ld,%s,%s,%s", v.prefecture, v.county,
                  v.municipality, v.countyReading, v.municipalityReading, v.oaza, v.oazaReading,
                  v.chome, v.chomeReading, v.block, v.lot, latitude, longitude, v.code.c_str(),
                  v.status.c_str(), static_cast<long>(level), rest.empty() ? "1" : "0",
                  rest.c_str(), v.postal);
  } else {
    line = Format("%s,%s%s,%s%s,%s,%s,%s,%s,%s,%s,%ld,%ld,%s,%s,%ld", v.prefecture, v.county,
                  v.municipality, v.countyReading, v.municipalityReading, v.oaza, v.oazaReading,
                  v.chome, v.chomeReading, v.block, v.lot, static_cast<long>(v.latitude),
                  static_cast<long>(v.longitude), v.code.c_str(), v.status.c_str(),
                  static_cast<long>(level));
    // With option bit 8 set, the same flag and the rest are appended, making 16 columns.
    if (engine->GetOptionBit8() == 1) line += (rest.empty() ? ",1," : ",0,") + rest;
  }
  return 1;
}

}  // namespace

int BuildMatchResultLine(CAdrsEngine* engine, CTableDatabase* database, CAdrsContext* context,
                         int32_t level, int32_t reference, int16_t entryNumber, std::string* line,
                         char* message) {
  // The message buffer itself is not checked; every failure path writes into it.
  if (!engine || !database || !context || !line) {
    SetMessage(message, kMsgAnalysisResult);
    return 0;
  }
  LineValues v;
  if (!GatherLineValues(engine, database, level, reference, entryNumber, &v, message)) return 0;
  // The library profile gets placeholder names and footers. Other profiles pass only levels 3 and
  // up to DropNoOazaName.
  if (context->IsLibraryProfile()) {
    ApplyLibraryNames(context, level, &v);
  } else if (level >= 3) {
    context->DropNoOazaName(v.oaza, v.oazaReading, 0);
  }
  // The rest is read from the engine after the values are gathered, and it feeds both the flag
  // column and the rest column.
  const std::string rest = RestForLine(engine->GetUnmatchedText());
  return FormatResultLine(engine, context, level, v, rest, line, message);
}

int WriteMatchResultLine(CAdrsEngine* engine, CTableDatabase* database, CAdrsContext* context,
                         int32_t level, int32_t reference, int16_t entryNumber, char* message) {
  std::string line;
  if (!BuildMatchResultLine(engine, database, context, level, reference, entryNumber, &line,
                            message))
    return 0;
  // The line is built in full before anything is written, so a failed build writes nothing.
  if (!context->WriteLine(line.c_str())) {
    SetMessage(message, kWriteFailed, DatabasePath(database).c_str(), static_cast<long>(level));
    return 0;
  }
  return 1;
}
