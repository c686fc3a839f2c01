/*
 * Runs the facility search as a series of passes over one FacilitySearch. FindFacilities builds
 * the conditions, Create prepares the candidate and spelling lists and loads the replacement
 * pairs, and then First, Replacements and TryVariant each run Pass for one spelling. Every pass
 * selects and sorts candidates, reads each record through the one database that stays open across
 * passes, and writes rows up to the maximum. The set of written ids spans all passes, so a
 * facility appears only once. The helpers below split off prefectures, expand replacement
 * spellings and format rows.
 */
#include "gazref/facility_search.h"

#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/allocation_guard.h"
#include "common/file_access.h"
#include "common/kanji_numeral.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_format.h"
#include "common/record_array.h"
#include "common/sjis_text.h"
#include "common/width_kana.h"
#include "common/work_memory.h"
#include "gazref/facility_candidates.h"
#include "gazref/search_sink.h"
#include "matching/match_driver.h"
#include "tabledb/dictionaries.h"
#include "tabledb/file_cache.h"
#include "tabledb/table_database.h"

namespace {

constexpr char kLabel[] = "SHISETSU_FINDLISTFIRST";
constexpr const char* kMemoryMessage = kMsgMemory;
constexpr char kEmptyMessage[] = "条件にあてはまる施設はありません！";
constexpr char kUnusedCategory[] = "使用しない";
constexpr char kToiletCategory[] = "公衆トイレ";

// Passed to the candidate list's Create together with the entry size of a uint32_t record id,
// which is what each candidate entry holds.
constexpr uint32_t kCandidateCapacity = 10000;
constexpr uint32_t kListGrowth = 128;
// Longest text of a record field, NUL included.
constexpr std::size_t kRecordTextSize = 1024;

// Bytes of the list's strings with their NULs.
uint32_t VariantPoolBytes(const CWorkMemory& list) {
  // Entries that answer null are not counted. ExpandReplacementVariants compares this sum with
  // kVariantListPoolBytes before each append.
  uint32_t bytes = 0;
  for (uint32_t n = 1; n <= list.GetCount(); ++n) {
    const char* s = list.GetString(static_cast<int32_t>(n));
    if (s) bytes += static_cast<uint32_t>(std::strlen(s)) + 1;
  }
  return bytes;
}

// The facility pairs of the file, kept with its image (tabledb/file_cache.h)
// while the file is unchanged; null with the loader's message when they do
// not load.
std::shared_ptr<const CRecordList> KeptFacilityPairs(const std::string& path, char* msg) {
  // The key under which the pairs are kept as the image's derived data, so a later search over the
  // same unchanged file reuses the list without loading it again.
  static const std::string kPairs = "facility pairs";
  const auto image = AcquireCachedFile(path.c_str());
  if (image) {
    if (const auto kept = image->GetDerived(kPairs))
      return std::static_pointer_cast<const CRecordList>(kept);
  }
  // The deleter frees the list's storage before deleting the object, so whichever holder lets go
  // last, the image or a search, releases both.
  std::shared_ptr<CRecordList> pairs(new CRecordList, [](CRecordList* list) {
    list->Free();
    delete list;
  });
  if (!LoadFacilityReplacementDictionary(path.c_str(), pairs.get(), msg)) return nullptr;
  // Without a cached image, the loaded list serves this search only and is kept nowhere.
  if (!image) return pairs;
  // The list returned is the one SetDerived answers, which is the list the image keeps under the
  // key.
  return std::static_pointer_cast<const CRecordList>(image->SetDerived(kPairs, pairs));
}

// One whole search: the conditions, the lists that live across passes and
// the database that the row step reads.
class FacilitySearch {
 public:
  // kGoOn lets the next spelling run. kEnd means a pass overflowed, and the search ends with
  // success. kFailed ends it with failure and the message already set.
  enum PassResult { kGoOn, kEnd, kFailed };

  FacilitySearch(CAdrsContext* output, const FacilityConditions& conditions, const char* folder,
                 int32_t maximum, int32_t* overflow, char* msg)
      : output_(output),
        conditions_(conditions),
        folder_(folder),
        databasePath_(FolderWithBackslash(folder) + kFacilityDatabaseFile),
        maximum_(maximum),
        overflow_(overflow),
        msg_(msg) {}

  int Create() {
    // Both lists live for the whole search. Candidates are cleared at every pass, while variants
    // gather every spelling tried so that repeats can be recognised.
    if (!candidates_.Create(kCandidateCapacity, sizeof(uint32_t), kListGrowth) ||
        !variants_.Create(kVariantListEntries, kVariantListPoolBytes)) {
      SetMessage(msg_, kMemoryMessage, kLabel);
      return 0;
    }
    // Without the pair file the search goes on without its spellings; a
    // pair file that is there but cannot be read fails the search.
    const std::string pairFile = FolderWithBackslash(folder_) + kFacilityReplacementFile;
    char pairMessage[kMessageSize] = "";
    if (!FileIsThere(pairFile.c_str())) return 1;
    // When the file is absent, keptPairs_ stays null and Replacements expands over the empty
    // noPairs_ instead.
    keptPairs_ = KeptFacilityPairs(pairFile, pairMessage);
    if (!keptPairs_) {
      SetMessage(msg_, "%s", pairMessage);
      return 0;
    }
    return 1;
  }

  // The caller's name: appended as entry 1, one pass.
  PassResult First(const char* name) {
    // The name must be entry 1 because Replacements starts its passes at entry 2.
    if (!variants_.AddString(name)) return MemoryFailure();
    return Pass(name);
  }

  // The replacement spellings, one pass each in list order.
  PassResult Replacements(const char* name) {
    // Every reachable spelling is appended before any pass runs. A list that reaches its bounds is
    // not an error; only a failed append is.
    if (!ExpandReplacementVariants(&variants_, keptPairs_ ? *keptPairs_ : noPairs_, 1, name))
      return MemoryFailure();
    // Walks the appended entries from 2 until GetStringAt answers null.
    for (uint32_t p = 2;; ++p) {
      const char* s = variants_.GetStringAt(p);
      if (!s) return kGoOn;
      const std::string variant = s;
      const PassResult r = Pass(variant.c_str());
      if (r != kGoOn) return r;
    }
  }

  // A pass for the text when it is a new spelling of the name (an empty
  // text is a conversion that could not be made).
  PassResult TryVariant(const char* name, const std::string& text) {
    // Example: a name without numerals converts to a digit form equal to itself, so that spelling
    // runs no pass.
    if (text.empty() || text == name || IsInVariantList(variants_, text.c_str())) return kGoOn;
    if (!variants_.AddString(text.c_str())) return MemoryFailure();
    return Pass(text.c_str());
  }

 private:
  PassResult MemoryFailure() {
    SetMessage(msg_, kMemoryMessage, kLabel);
    return kFailed;
  }

  PassResult Pass(const char* variant) {
    // Cleared for each pass. The written_ set, not this list, carries what earlier passes wrote.
    candidates_.SetCount(0);
    FacilityConditions c = conditions_;
    c.name = variant;
    if (!SelectFacilityCandidates(&candidates_, folder_, kFacilityTable, fields_, c, msg_) ||
        !SortCandidatesByDistance(&candidates_, folder_, kFacilityTable, fields_.latitude,
                                  fields_.longitude, c.latitude, c.longitude, c.radius, msg_)) {
      return kFailed;
    }
    // Toilets need latitude, longitude and radius all present. The distance itself needs only
    // latitude or longitude (see ReadFacilityRecord).
    const bool fullPoint = c.latitude >= kPresentThreshold && c.longitude >= kPresentThreshold &&
                           c.radius >= kPresentThreshold;
    *overflow_ = 0;
    // rows counts this pass only, so the maximum applies to each pass. The flag was just cleared,
    // so it stays 1 only after the pass that overflows.
    int64_t rows = 0;
    for (uint32_t n = 1; n <= candidates_.GetCount(); ++n) {
      uint32_t id = 0;
      candidates_.GetDword(n, &id);
      // Example: a facility already written under the caller's name is skipped when a replacement
      // spelling selects it again, and it is not counted against this pass's maximum.
      if (written_.count(id) != 0) continue;
      FacilityRecord record;
      double distance = 0;
      if (!ReadFacilityRecord(id, &database_, databasePath_.c_str(), kFacilityTable, &record,
                              c.latitude, c.longitude, &distance, msg_)) {
        return kFailed;
      }
      // Skipped records are not remembered, so a later pass reads them again and skips them again.
      if (record.major == kUnusedCategory) continue;
      if (record.major == kToiletCategory && !fullPoint) continue;
      const std::string row = FormatFacilityRow(record, distance);
      const RowOutcome outcome =
          WriteCountedRow(output_, row.c_str(), &rows, maximum_, overflow_, kLabel, msg_);
      // An overflow ends the whole search with success; any other outcome besides a written row
      // ends it with failure.
      if (outcome != kRowWritten) return outcome == kRowOverflow ? kEnd : kFailed;
      if (!Remember(id)) {
        SetMessage(msg_, "検索結果の登録に失敗しました！[%s]", kLabel);
        return kFailed;
      }
    }
    return kGoOn;
  }

  // Its contract answers a failed allocation with 0 (the row cannot be
  // registered), so it is the allocation guard's entry for this purpose;
  // the caller then names the registration in its message.
  int Remember(uint32_t id) {
    return CatchAllocationFailure(msg_, 0, [&] {
      written_.insert(id);
      return 1;
    });
  }

  CAdrsContext* output_;
  FacilityConditions conditions_;
  const char* folder_;
  std::string databasePath_;
  int32_t maximum_;
  int32_t* overflow_;
  char* msg_;
  FacilityFieldNames fields_;
  CRecordList candidates_;
  CWorkMemory variants_;
  // The folder's pairs, or none (an empty list) without the pair file.
  std::shared_ptr<const CRecordList> keptPairs_;
  CRecordList noPairs_;
  // The records written so far, over all passes.
  std::set<uint32_t> written_;
  // Opened by the first ReadFacilityRecord call and left open for the remaining records and
  // passes.
  CTableDatabase database_;
};

// The name with its numerals rewritten (digits or kanji); "" when the
// result does not fit the work area.
std::string Numerals(const char* name, char* (*convert)(const char*, char*, std::size_t)) {
  // The vector starts zero-filled, so a converter that writes nothing leaves an empty text, which
  // TryVariant skips.
  std::vector<char> out(kNumeralWorkArea);
  convert(name, out.data(), out.size());
  return std::string(out.data());
}

// The text converted to half (full) width in a work area; "" when the text
// does not fit it (a refused conversion leaves the text as it was).
std::string Width(const std::string& text, bool full) {
  std::vector<char> work(kReplaceWorkArea);
  // A text of the work area's size or longer has no room for its NUL, so it gives the empty text.
  if (text.size() >= work.size()) return std::string();
  std::memcpy(work.data(), text.c_str(), text.size() + 1);
  // Only the full-width conversion is bounded by the work area's size.
  if (full) {
    ToFullWidth(work.data(), work.size());
  } else {
    ToHalfWidthAscii(work.data());
  }
  return std::string(work.data());
}

}  // namespace

int SplitPrefectureName(const char* text, char* prefecture, const char** rest) {
  text = TextOrEmpty(text);
  // Codes run from 1 to kPrefectureCount, and the first name whose bytes all match the head wins.
  // strncmp stops at the text's NUL, so a text shorter than a name never matches it. Example:
  // "東京都千代田区" gives "東京都" and the rest "千代田区".
  for (int32_t code = 1; code <= kPrefectureCount; ++code) {
    char name[kPrefectureTextSize];
    GetPrefectureName(code, name);
    const std::size_t length = std::strlen(name);
    if (std::strncmp(name, text, length) == 0) {
      if (prefecture) std::strcpy(prefecture, name);
      if (rest) *rest = text + length;
      return static_cast<int>(length);
    }
  }
  // With no match, the prefecture is emptied and rest is the whole text, so FormatFacilityRow
  // writes an empty prefecture field followed by the full name.
  if (prefecture) prefecture[0] = '\0';
  if (rest) *rest = text;
  return 0;
}

int IsInVariantList(const CWorkMemory& list, const char* text) {
  return list.FindString(text) != 0 ? 1 : 0;
}

int ExpandReplacementVariants(CWorkMemory* list, const CRecordList& pairs, uint32_t firstPair,
                              const char* text) {
  const std::size_t length = std::strlen(text);
  // A text with no room in the work area yields no variants but still succeeds.
  if (length >= static_cast<std::size_t>(kReplaceWorkArea)) return 1;
  std::vector<char> variant(kReplaceWorkArea);
  PairRecord pair;
  for (uint32_t j = firstPair; j <= pairs.GetCount(); ++j) {
    if (!pairs.GetAt(j, &pair) || pair.search[0] == '\0') continue;
    // FindSubstring answers 0 when the search text does not occur, and that pair is passed over.
    if (FindSubstring(pair.search, text) == 0) continue;
    std::memcpy(variant.data(), text, length + 1);
    ReplaceAll(variant.data(), pair.search, pair.replacement, variant.size());
    // A text already in the list is neither appended nor expanded again.
    if (IsInVariantList(*list, variant.data())) continue;
    const uint32_t bytes = static_cast<uint32_t>(std::strlen(variant.data())) + 1;
    // A text over either bound is skipped without ending the loop, so a shorter text from a later
    // pair may still fit.
    if (list->GetCount() >= kVariantListEntries ||
        VariantPoolBytes(*list) + bytes > kVariantListPoolBytes) {
      continue;
    }
    if (!list->AddString(variant.data())) return 0;
    // Recursion resumes at the next pair, so along one path each pair applies at most once and in
    // file order. Example: with pairs 1 A→B and 2 C→D, "AC" appends "BC", then "BD" from pair 2,
    // then back at pair 2 "AD".
    if (!ExpandReplacementVariants(list, pairs, j + 1, variant.data())) return 0;
  }
  return 1;
}

int ReadFacilityRecord(uint32_t recordId, CTableDatabase* database, const char* databasePath,
                       const char* table, FacilityRecord* record, double latitude, double longitude,
                       double* distance, char* msg) {
  // The database is opened only when it is closed, so the search's database opens once and serves
  // every later record.
  if (!database->IsOpen() && !database->Open(databasePath)) {
    SetMessage(msg, kMsgFileOpen, databasePath);
    return 0;
  }
  struct TextField {
    const char* field;
    std::string* out;
  };
  const TextField texts[] = {{"名称", &record->name},     {"名称よみ", &record->kana},
                             {"行政名", &record->area},   {"大分類", &record->major},
                             {"中分類", &record->middle}, {"小分類", &record->minor}};
  std::vector<char> text(kRecordTextSize);
  // The three numbers are read first and then the six texts in table order. The first failed read
  // stops the rest and gives the single record message.
  bool ok = database->GetDouble(recordId, table, "緯度", &record->latitude) &&
            database->GetDouble(recordId, table, "経度", &record->longitude) &&
            database->GetDouble(recordId, table, "行政JISコード", &record->cityCode);
  for (const TextField& t : texts) {
    if (!ok) break;
    ok = database->GetString(recordId, table, t.field, text.data(), text.size()) != 0;
    if (ok) t.out->assign(text.data());
  }
  if (!ok) {
    SetMessage(msg, "データベースのレコードの取得に失敗しました！[DATABASE:%s][TABLE:%s]",
               databasePath, table);
    return 0;
  }
  *distance = 0;
  // Record coordinates are stored in thousandths of an arc second, so 0.001 scales them to the arc
  // seconds of the search point. Either coordinate alone being present is enough to compute a
  // distance.
  if (latitude >= kPresentThreshold || longitude >= kPresentThreshold) {
    *distance = SearchPointPlane(latitude, longitude)
                    .DistanceTo(record->latitude * 0.001, record->longitude * 0.001);
  }
  return 1;
}

std::string FormatFacilityRow(const FacilityRecord& record, double distance) {
  char number[kSjisWorkArea];
  char prefecture[kPrefectureTextSize];
  const char* rest = "";
  SplitPrefectureName(record.area.c_str(), prefecture, &rest);
  std::string row = record.name + "," + record.kana + ",";
  // One number buffer serves every FormatDouble call, so each result is appended to the row before
  // the next call.
  row += FormatDouble(number, record.latitude, 0, 0);
  row += ",";
  row += FormatDouble(number, record.longitude, 0, 0);
  row += ",";
  row += prefecture;
  row += ",";
  row += rest;
  row += ",";
  row += FormatDouble(number, record.cityCode, 0, 0);
  row += "," + record.major + "," + record.middle + "," + record.minor + ",";
  row += FormatDouble(number, distance, 0, 0);
  return row;
}

int FindFacilities(CAdrsContext* output, const char* major, const char* middle, const char* minor,
                   const char* name, const char* area, int32_t latitude, int32_t longitude,
                   double radius, const char* folder, int32_t maximum, int32_t* overflow,
                   char* msg) {
  if (maximum < 0) {
    SetMessage(msg, "最大検索数が不正です！[%s]", kLabel);
    return 0;
  }
  int32_t ownOverflow = 0;
  // A null overflow pointer is replaced by a local one, so Pass can always write the flag.
  if (!overflow) overflow = &ownOverflow;
  FacilityConditions conditions;
  conditions.major = TextOrEmpty(major);
  conditions.middle = TextOrEmpty(middle);
  conditions.minor = TextOrEmpty(minor);
  conditions.area = TextOrEmpty(area);
  // Converts thousandths of an arc second to arc seconds. For example, 128000 becomes 128.0.
  conditions.latitude = latitude * 0.001;
  conditions.longitude = longitude * 0.001;
  conditions.radius = radius;
  name = TextOrEmpty(name);
  folder = TextOrEmpty(folder);

  FacilitySearch search(output, conditions, folder, maximum, overflow, msg);
  if (!search.Create()) return 0;
  using R = FacilitySearch::PassResult;
  R r = search.First(name);
  // kEnd means a pass overflowed the maximum: the search stops with success and no further
  // spelling runs.
  if (r != R::kGoOn) return r == R::kEnd ? 1 : 0;
  // An empty name runs only the first pass, with no replacement or conversion spellings.
  if (*name == '\0') return 1;
  r = search.Replacements(name);
  if (r != R::kGoOn) return r == R::kEnd ? 1 : 0;

  // The digit form is computed once and used twice: as a spelling, and to decide whether its
  // half-width form is tried.
  const std::string digits = Numerals(name, KanjiNumeralsToDigits);
  const bool digitsDiffer = !digits.empty() && digits != name;
  // The array's order is the order of the passes. Empty entries and repeats are skipped by
  // TryVariant.
  const std::string spellings[] = {digits, Numerals(name, KanjiNumeralsToKanji),
                                   digitsDiffer ? Width(digits, false) : std::string(),
                                   Width(name, false), Width(name, true)};
  for (const std::string& spelling : spellings) {
    r = search.TryVariant(name, spelling);
    if (r != R::kGoOn) return r == R::kEnd ? 1 : 0;
  }
  return 1;
}

int FindFacilities(ResultSink&& out, const FacilityQuery& q) {
  return RunSearchOnSink(std::move(out), kLabel, kEmptyMessage, q.msg, [&](CAdrsContext* output) {
    return FindFacilities(output, q.major, q.middle, q.minor, q.name, q.area, q.latitude,
                          q.longitude, q.radius, q.folder, q.maximum, q.overflow, q.msg);
  });
}
