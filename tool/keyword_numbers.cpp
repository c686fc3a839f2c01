/*
 * Implements the two keyword search stages that add numbered rows (TC_Gaiku blocks, change-history
 * lots) under each aza row, and analyses search words for the numbers that drive later calls.
 * WriteBlockHitsFor and WriteChangeHitsFor each hand RunNumberStage a factory. RunNumberStage
 * opens the city index, the block index and the table database, then calls WalkAzaRecords with the
 * visitor the factory builds. For each aza row the visitor gathers candidates, filters them by
 * status and the number test, and writes them through one shared KeywordStageTally. Each written
 * key is recorded in registry A, B or C so later number-driven calls skip it. The analysis
 * functions split words at full-width hyphens and at trailing runs of numeral characters.
 */
#include "tool/keyword_numbers.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "common/code_parse.h"
#include "common/file_access.h"
#include "common/kanji_numeral.h"
#include "common/le_bytes.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/sjis_internal.h"
#include "common/sjis_text.h"
#include "common/width_kana.h"
#include "matching/adrs_context.h"
#include "matching/adrs_listing.h"
#include "matching/change_code_records.h"
#include "matching/normalize.h"
#include "matching/result_format.h"
#include "tabledb/change_code_index.h"
#include "tabledb/change_history.h"
#include "tabledb/file_cache.h"
#include "tabledb/place_code_registry.h"
#include "tabledb/table_database.h"
#include "tabledb/table_names.h"

using sjis_internal::CharLen;

namespace {

// Table and field names passed to FindFirstInSortedIndexFile and the Read*Field calls as lookup
// keys.
constexpr const char* kOazaTable = kTableOaza;
constexpr const char* kBlockTable = kTableBlock;
constexpr char kPlaceCode[] = "地名コード";
constexpr char kBlockCode[] = "街区番号コード";
constexpr char kBlockNumber[] = "街区番号";
constexpr char kStatus[] = "状態フラグ";
constexpr char kLatitude[] = "緯度";
constexpr char kLongitude[] = "経度";
constexpr const char* kFileOpenError = kMsgFileOpen;
constexpr const char* kRegistryError = kMsgMemory;
constexpr char kRegistryName[] = "地名コード登録";
constexpr char kHyphen[] = "－";
// Class or status value from which a record counts as abolished; blocks, change-code records and
// change-history records at or above it are all skipped.
constexpr int32_t kAbolishedClass = 3;

// Byte comparison: an empty prefix always passes, and a text shorter than the prefix never does.
bool BeginsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The character starts of a text, found walking forward.
std::vector<std::size_t> CharStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  // Each step advances by the length of the character at that byte, so the trail byte of a
  // double-byte character is never listed as a start.
  for (std::size_t at = 0; at < text.size();
       at += static_cast<std::size_t>(CharLen(text.c_str() + at)))
    starts.push_back(at);
  return starts;
}

// The suffix must begin at a character start. A byte match that begins on a trail byte is
// rejected, because it would cut a character in two.
bool EndsWith(const std::string& text, const std::string& suffix) {
  if (suffix.empty()) return true;
  if (suffix.size() > text.size()) return false;
  const std::size_t from = text.size() - suffix.size();
  for (std::size_t start : CharStarts(text)) {
    if (start == from) return text.compare(from, suffix.size(), suffix) == 0;
  }
  return false;
}

bool Contains(const std::string& text, const std::string& part) {
  // An empty part always passes; otherwise any nonzero answer from FindSubstring counts as found.
  return part.empty() || FindSubstring(part.c_str(), text.c_str()) != 0;
}

// Byte offsets of the hyphens of a word, walking by characters.
std::vector<std::size_t> HyphenOffsets(const std::string& word) {
  std::vector<std::size_t> offsets;
  for (std::size_t start : CharStarts(word)) {
    // The two-byte compare plus CharLen of 2 accept only a whole double-byte hyphen character
    // starting at a character boundary.
    if (word.compare(start, 2, kHyphen) == 0 && CharLen(word.c_str() + start) == 2)
      offsets.push_back(start);
  }
  return offsets;
}

// The aza text occurs in the names, and after its last occurrence only
// nothing, "丁" or "丁目" follows.
bool AzaTextEndsNames(const std::string& names, const std::string& aza) {
  // An empty aza text passes without looking at the names.
  if (aza.empty()) return true;
  std::size_t last = std::string::npos;
  for (std::size_t start : CharStarts(names)) {
    // Later matches overwrite earlier ones, so last holds the final occurrence that starts on a
    // character boundary. For names "本町一丁目" and aza "本町一", the rest is "丁目", which passes.
    if (names.compare(start, aza.size(), aza) == 0) last = start;
  }
  if (last == std::string::npos) return false;
  const std::string rest = names.substr(last + aza.size());
  return rest.empty() || rest == "丁" || rest == "丁目";
}

// A null registry counts as success, since there is nothing to record. A refused registration sets
// the memory message with the registry's name and answers false.
bool Register(CPlaceCodeRegistry* registry, const std::string& code, char* message) {
  if (!registry || registry->Register(1, code.c_str())) return true;
  SetMessage(message, kRegistryError, kRegistryName);
  return false;
}

// A TC_Gaiku record of the place.
struct Block {
  uint32_t record = 0;
  std::string text;  // 街区番号, or the code's number in full-width digits
  std::string code;  // 街区番号コード padded to five digits
  // Status flag text; "A" marks a current block, see IsAbolishedBlock.
  std::string status;
  // Coordinates as stored in the table's integer fields, copied unchanged into the row.
  int32_t latitude = 0;
  int32_t longitude = 0;
  int32_t footerKind = 0;  // 住居表示フラグ, read for the library profile only
};

// The blocks of the place in index order; -1 on a failure. withFooterKind:
// read each block's 住居表示フラグ too.
int CollectBlocks(CTableDatabase* database, KeywordIndexFile* blockIndex, const std::string& place,
                  bool withFooterKind, char* message, std::vector<Block>* blocks) {
  const uint32_t slots = blockIndex->SlotCount();
  // First slot of the place in the index sorted by place code. 0 means no such slot, and then the
  // loop below does not run and the result is an empty list.
  const uint32_t first = FindFirstInSortedIndexFile(database, blockIndex->Source(), 1, slots,
                                                    kBlockTable, kPlaceCode, place.c_str());
  for (uint32_t n = first; first != 0 && n <= slots; ++n) {
    Block b;
    if (!blockIndex->ReadSlot(n, &b.record)) {
      SetReadFailureMessage(message, blockIndex->Path().c_str());
      return -1;
    }
    std::string code, text;
    if (!ReadStringField(database, b.record, kBlockTable, kPlaceCode, &code, message)) return -1;
    // The index is sorted by place code, so the first slot of another place ends this place's run.
    if (code != place) break;
    if (!ReadStringField(database, b.record, kBlockTable, kStatus, &b.status, message) ||
        !ReadStringField(database, b.record, kBlockTable, kBlockNumber, &b.text, message) ||
        !ReadStringField(database, b.record, kBlockTable, kBlockCode, &b.code, message) ||
        !ReadIntField(database, b.record, kBlockTable, kLatitude, &b.latitude, message) ||
        !ReadIntField(database, b.record, kBlockTable, kLongitude, &b.longitude, message))
      return -1;
    if (withFooterKind) {
      std::string flag;
      if (!ReadStringField(database, b.record, kBlockTable, "住居表示フラグ", &flag, message)) {
        return -1;
      }
      b.footerKind = FooterKindOf(flag.c_str());
    }
    // A letter-coded block code ("A0001") reads as the code it stands for.
    int32_t value = 0;
    uint32_t letterCoded = 0;
    // A plain decimal code is taken as is. Otherwise ParseCode5 must read it as a letter-coded
    // code, or the whole collection fails with a field value error.
    if (!ParseIntInRange(b.code.c_str(), &value, -2147483647, 2147483647)) {
      if (!ParseCode5(b.code.c_str(), &letterCoded)) {
        SetFieldValueErrorMessage(message, database, kBlockTable, kBlockCode);
        return -1;
      }
      value = static_cast<int32_t>(letterCoded);
    }
    // Only a block without a 街区番号 gets the code's value in full-width digits as its text.
    if (b.text.empty()) b.text = FullWidthNumber(value);
    // Short codes are left-padded with zeros, so "12" becomes "00012". Codes of five or more
    // characters are kept as they are.
    if (b.code.size() < 5) b.code.insert(0, 5 - b.code.size(), '0');
    blocks->push_back(std::move(b));
  }
  return 0;
}

// Status 3 and above marks an abolished block ("A" is a current one).
bool IsAbolishedBlock(const Block& b) {
  // "A" is tested first, so it never counts as abolished, whatever ParseStatusText would make of
  // it.
  return b.status != "A" && ParseStatusText(b.status.c_str()) >= kAbolishedClass;
}

// The number test of a block text on a number-driven call.
bool BlockNumberPasses(const KeywordNumberArgs& n, const std::string& text) {
  // The first call writes every block; only number-driven calls test the number.
  if (n.firstCall) return true;
  const std::string number = n.blockNumber ? n.blockNumber : "";
  // Mode 1 needs the text to begin with the number; every other mode needs only containment. A
  // null or empty number always passes.
  return n.numberMode == 1 ? BeginsWith(text, number) : Contains(text, number);
}

// Fills a copy of the aza row as a block row.
KeywordRow BlockRow(const KeywordRow& aza, const std::string& name, const std::string& code,
                    int32_t latitude, int32_t longitude, const std::string& status,
                    int32_t footerKind) {
  // The copy keeps every other field of the aza row. The lot is cleared, and snprintf cuts each
  // text to its buffer size.
  KeywordRow row = aza;
  row.footerKind = footerKind;
  std::snprintf(row.block, sizeof row.block, "%s", name.c_str());
  row.lot[0] = '\0';
  std::snprintf(row.code, sizeof row.code, "%s", code.c_str());
  std::snprintf(row.status, sizeof row.status, "%s", status.c_str());
  row.latitude = latitude;
  row.longitude = longitude;
  return row;
}

// Opens the stage's files and runs the walk with the visitor made for the
// open database and block index.
template <typename MakeVisitor>
int RunNumberStage(const std::vector<uint32_t>& positions, const char* cityIndexFile,
                   const char* blockIndexFile,
                   const KeywordStageArgs& args, const KeywordNumberArgs& numbers,
                   MakeVisitor makeVisitor) {
  // With no positions, nothing is opened and the stage answers 0.
  if (positions.empty()) return 0;
  KeywordIndexFile cityIndex, blockIndex;
  if (!cityIndex.Open(cityIndexFile)) {
    SetMessage(args.message, kFileOpenError, cityIndexFile);
    return -1;
  }
  if (!blockIndex.Open(blockIndexFile)) {
    SetMessage(args.message, kFileOpenError, blockIndexFile);
    return -1;
  }
  CTableDatabase database;
  if (!database.Open(args.databasePath)) {
    SetMessage(args.message, kFileOpenError, args.databasePath);
    return -1;
  }
  KeywordStageTally tally;
  // Only number-driven calls skip the places that registry A holds. The first call visits every
  // place.
  auto skipPlace = [&](const char* place) {
    return !numbers.firstCall && numbers.registryA && numbers.registryA->Find(place);
  };
  const int walk = WalkAzaRecords(positions, 0, &cityIndex, &database, args, skipPlace,
                                  makeVisitor(&database, &blockIndex, &tally));
  database.Close();
  // The tally turns the walk's answer and its own counts into the stage result.
  return tally.Result(walk);
}

// The change-code index blocks of a place; calls row(name, key, record) for
// each block that gives a row. -1 on a read failure, 0 when the place has
// no area entry, 1 when it has.
template <typename Row>
int CodeIndexBlocks(CChangeCodeIndex* x, const std::string& place, char* message, Row row) {
  const uint32_t area = x->FindArea(place.c_str());
  // A place without an area entry gives 0 and calls row for none of its blocks.
  if (area == 0) return 0;
  ChangeCodeTable blocks;
  if (!x->ReadAreaEntry(area, nullptr, &blocks.position, &blocks.count, &blocks.size,
                        &blocks.wide)) {
    SetReadFailureMessage(message, x->GetPath());
    return -1;
  }
  for (uint32_t i = 0; i < blocks.count; ++i) {
    uint32_t block = 0;
    char blockCode[kChangeCodeTextSize];
    char name[kChangeCodeNameSize];
    ChangeCodeTable lots;
    if (!ReadChildPosition(x, blocks, i, &block) ||
        !x->ReadBlockEntry(block, blockCode, name, nullptr, &lots.position, &lots.count, &lots.size,
                           &lots.wide)) {
      SetReadFailureMessage(message, x->GetPath());
      return -1;
    }
    CChangeCodeRecords records(x, lots);
    for (uint32_t k = 0; k < lots.count; ++k) {
      ChangeCodeRecord record;
      if (!records.Read(k, &record)) {
        SetReadFailureMessage(message, x->GetPath());
        return -1;
      }
      const int r = row(name, blockCode, record);
      // A row answer of 0 means stop and ends both loops with 2; a negative answer becomes -1.
      // Callers treat 2 as a normal stop.
      if (r <= 0) return r < 0 ? -1 : 2;  // 2: stop
    }
  }
  return 1;
}

// Index kind 1: the blocks that pass, sorted by block text (stable: equal
// texts keep index order); a block replaced by one of status "A" is left out.
int WriteSortedBlocks(const KeywordStageArgs& args, const KeywordNumberArgs& numbers,
                      const KeywordRow& aza, const std::string& place, std::vector<Block>& blocks,
                      KeywordStageTally* tally) {
  std::vector<Block> kept;
  for (Block& b : blocks) {
    if (IsAbolishedBlock(b) || !BlockNumberPasses(numbers, b.text)) continue;
    std::size_t at = kept.size();
    while (at > 0 && CompareStrings(kept[at - 1].text.c_str(), b.text.c_str()) > 0) --at;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), std::move(b));
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bool replaced = false;
    // Scans all kept blocks, so the "A" block may come before or after this one.
    for (const Block& other : kept)
      replaced = replaced || (other.text == kept[i].text && other.status == "A");
    // Only blocks of status "0" give way to an "A" block of the same text; blocks with other
    // statuses are still written.
    if (replaced && kept[i].status == "0") continue;
    const Block& b = kept[i];
    KeywordRow row = BlockRow(aza, b.text, place + b.code, b.latitude, b.longitude,
                              b.status == "A" ? "0" : b.status, b.footerKind);
    // A write answer of 0 (stop) or below (failure) ends the place with that answer.
    if (const int w = tally->Write(args, &row, kOazaTable); w <= 0) return w;
  }
  // On the first call the place goes into registry A even when no block passed, so number-driven
  // calls skip it.
  if (numbers.firstCall && !Register(numbers.registryA, place, args.message)) return -1;
  return 1;
}

// Index kind 2: TC_Gaiku in index order, then the change-code index; the
// town row itself when neither has a block.
int WriteIndexOrderBlocks(const KeywordStageArgs& args, const KeywordNumberArgs& numbers,
                          const KeywordRow& aza, const std::string& place,
                          const std::vector<Block>& blocks, KeywordStageTally* tally) {
  std::string previous;
  for (const Block& b : blocks) {
    if (IsAbolishedBlock(b)) continue;
    const std::string key = place + b.code;
    // previous catches a key that repeats in consecutive index slots; registry C catches keys
    // written on earlier places or calls.
    const bool repeat =
        key == previous || (numbers.registryC && numbers.registryC->Find(key.c_str()));
    // previous moves on even for a skipped block, so only the slot right before counts as a
    // repeat.
    previous = key;
    if (repeat || !BlockNumberPasses(numbers, b.text)) continue;
    KeywordRow row = BlockRow(aza, b.text, key, b.latitude, b.longitude,
                              b.status == "A" ? "0" : b.status, b.footerKind);
    if (const int w = tally->Write(args, &row, kOazaTable); w <= 0) return w;
    // Recording the key in registry C stops a later number-driven call from writing the same block
    // again.
    if (!Register(numbers.registryC, key, args.message)) return -1;
  }
  // Registry A gets the place here only when TC_Gaiku held blocks; a place known only from the
  // change-code index is registered after that walk.
  if (!blocks.empty() && numbers.firstCall && !Register(numbers.registryA, place, args.message))
    return -1;
  int area = 0;
  if (numbers.codeIndex) {
    area = CodeIndexBlocks(
        numbers.codeIndex, place, args.message,
        [&](const char* name, const char* blockCode, const ChangeCodeRecord& record) -> int {
          const std::string key = place + blockCode;
          // Change-code blocks are skipped when abolished, when repeated from the last written key
          // or from registry C, or when they fail the number test on the block name.
          if (record.classCode >= kAbolishedClass || key == previous ||
              (numbers.registryC && numbers.registryC->Find(key.c_str())) ||
              !BlockNumberPasses(numbers, name))
            return 1;
          previous = key;
          char status[16];
          std::snprintf(status, sizeof status, "%d", record.classCode);
          // The record's two numbers fill the coordinates, and its digit becomes the footer kind.
          KeywordRow row = BlockRow(aza, name, key, static_cast<int32_t>(record.number1),
                                    static_cast<int32_t>(record.number2), status, record.digit);
          if (const int w = tally->Write(args, &row, kOazaTable); w <= 0) return w;
          return Register(numbers.registryC, key, args.message) ? 1 : -1;
        });
    if (area < 0) return -1;
    // The write answered stop inside the change-code walk, so the whole stage call stops with 0.
    if (area == 2) return 0;
    if (area == 1 && numbers.firstCall && !Register(numbers.registryA, place, args.message))
      return -1;
  }
  // An aza row stands in for the place only on the first call, when neither TC_Gaiku nor the
  // change-code index gave any block.
  if (blocks.empty() && area == 0 && numbers.firstCall) {
    KeywordRow row = aza;
    if (const int w = tally->Write(args, &row, kOazaTable); w <= 0) return w;
  }
  return 1;
}

}  // namespace

// ---- Block stage ----

int WriteBlockHitsFor(const std::vector<uint32_t>& positions, const char* cityIndexFile,
                           const char* blockIndexFile, const KeywordStageArgs& args,
                           const KeywordNumberArgs& numbers) {
  // Index kind 2 picks index-order output with the change-code index; every other kind picks the
  // sorted TC_Gaiku blocks.
  const bool kind2 = args.context->GetIndexKind() == 2;
  return RunNumberStage(
      positions, cityIndexFile, blockIndexFile, args, numbers,
      [&](CTableDatabase* database, KeywordIndexFile* blockIndex, KeywordStageTally* tally) {
        // database, blockIndex and tally are copied into the visitor because they are the
        // factory's parameters, which end when the factory returns; capturing them by reference
        // would leave dangling references.
        return
            [&, database, blockIndex, tally](uint32_t, KeywordRow* aza, const std::string&) -> int {
              const std::string place = aza->code;
              std::vector<Block> blocks;
              // The 住居表示フラグ field is read only for the library profile; otherwise footerKind stays
              // 0.
              if (CollectBlocks(database, blockIndex, place, args.context->IsLibraryProfile() != 0,
                                args.message, &blocks) < 0)
                return -1;
              if (!kind2) return WriteSortedBlocks(args, numbers, *aza, place, blocks, tally);
              return WriteIndexOrderBlocks(args, numbers, *aza, place, blocks, tally);
            };
      });
}

// ---- Change-history stage ----

namespace {

// A numbered record of the change files, as the row needs it.
struct ChangeCandidate {
  // name1 and name2 are the first and second number names written to the row, sort1 and sort2 the
  // forms the number tests compare against, and parts the code text appended to the place code.
  std::string name1, name2, sort1, sort2, parts;
  int32_t latitude = 0, longitude = 0, classCode = 0;
  int32_t digit = 0;  // precision digit: the footer kind
};

bool ChangeNumberPasses(const KeywordNumberArgs& n, const std::string& names,
                        const ChangeCandidate& c) {
  // The first call takes every candidate; number-driven calls apply the mode's test.
  if (n.firstCall) return true;
  const std::string aza = n.azaText ? n.azaText : "";
  const std::string first = n.firstNumber ? n.firstNumber : "";
  const std::string second = n.secondNumber ? n.secondNumber : "";
  switch (n.numberMode) {
    case 2:
      return Contains(names, aza) && Contains(c.sort1, first) && Contains(c.sort2, second);
    case 3:
      return AzaTextEndsNames(names, aza) && (first.empty() || c.sort1 == first) &&
             BeginsWith(c.sort2, second);
    case 4:
      return AzaTextEndsNames(names, aza) && BeginsWith(c.sort1, first);
    case 5:
      return EndsWith(c.sort1, first) && BeginsWith(c.sort2, second);
    // Modes outside 2 to 5 filter nothing.
    default:
      return true;
  }
}

// Calls take(candidate) for every numbered record of the place in the
// change history; take answers 1 go on, 0 stop, -1 failure.
template <typename Take>
int HistoryCandidates(CChangeHistory* h, const std::string& place, char* message, Take take) {
  const uint32_t p = h->FindByCode(place.c_str());
  // A place absent from the change history gives 1, so the caller goes on to the change-code
  // index.
  if (p == 0) return 1;
  ChangeKeyEntry code;
  if (!h->GetKeyEntry(CChangeHistory::kByCode, p, &code)) {
    SetReadFailureMessage(message, h->GetDataPath());
    return -1;
  }
  for (uint32_t k = 0; k < code.count; ++k) {
    ChangeKeyEntry group;
    if (!h->GetKeyEntry(CChangeHistory::kByCodeAndName, code.first + k, &group)) {
      SetReadFailureMessage(message, h->GetDataPath());
      return -1;
    }
    for (uint32_t j = 0; j < group.count; ++j) {
      // A record number of 0 is reported as a read failure, like a failed GetRecord.
      const uint32_t r = h->GetRecordNumber(CChangeHistory::kByCodeAndNames, group.first + j);
      ChangeRecord record;
      char name1[kChangeTextSize], name2[kChangeTextSize], sort1[kChangeTextSize],
          sort2[kChangeTextSize];
      if (r == 0 || !h->GetRecord(r, &record, name1, name2, sort1, sort2)) {
        SetReadFailureMessage(message, h->GetDataPath());
        return -1;
      }
      // Records without a second number name, or abolished by class code, are never offered to
      // take.
      if (name2[0] == '\0' || record.classCode >= kAbolishedClass) continue;
      ChangeCandidate c;
      c.name1 = name1;
      c.name2 = name2;
      c.sort1 = sort1;
      c.sort2 = sort2;
      char part[kCodePartTextSize];
      // The code part text is the formatted block number followed by the formatted lot number.
      c.parts = FormatCodePart(part, static_cast<int32_t>(record.blockNumber));
      c.parts += FormatCodePart(part, static_cast<int32_t>(record.lotNumber));
      c.latitude = static_cast<int32_t>(record.coordinate1);
      c.longitude = static_cast<int32_t>(record.coordinate2);
      c.classCode = record.classCode;
      c.digit = ChangeRecordPrecisionDigit(record);
      const int r2 = take(c);
      // take's 0 (stop) or -1 (failure) ends both loops at once.
      if (r2 <= 0) return r2;
    }
  }
  return 1;
}

}  // namespace

int WriteChangeHitsFor(const std::vector<uint32_t>& positions, const char* cityIndexFile,
                            const char* blockIndexFile, const KeywordStageArgs& args,
                            const KeywordNumberArgs& numbers) {
  const bool kind2 = args.context->GetIndexKind() == 2;
  return RunNumberStage(
      positions, cityIndexFile, blockIndexFile, args, numbers,
      [&](CTableDatabase*, KeywordIndexFile*, KeywordStageTally* tally) {
        // tally is copied for the same reason as in the block stage; the other names come from the
        // stage call and outlive the walk.
        return [&, tally](uint32_t, KeywordRow* aza, const std::string& names) -> int {
          const std::string place = aza->code;
          // Counts the rows written for this place, so the first call can tell whether to write
          // the aza row instead.
          int rows = 0;
          std::string previous;
          // The change history and the change-code index may both hold a
          // lot: each is written once per place.
          std::set<std::string> written;
          auto take = [&](const ChangeCandidate& c) -> int {
            const std::string key = place + c.parts;
            // written lives for one aza row only, so a lot found in both sources is written once
            // per place, even without registry B.
            if (written.count(key) != 0) return 1;
            // Registry B is optional; without it, only the written set removes repeats, and
            // previous is not tracked.
            if (numbers.registryB) {
              const bool repeat = key == previous || numbers.registryB->Find(key.c_str());
              previous = key;
              if (repeat) return 1;
            }
            if (!ChangeNumberPasses(numbers, names, c)) return 1;
            // BlockRow fills the first name and the key; the lot then takes the second name, and
            // the status takes the class code as a decimal number.
            KeywordRow row = BlockRow(*aza, c.name1, key, c.latitude, c.longitude, "", c.digit);
            std::snprintf(row.lot, sizeof row.lot, "%s", c.name2.c_str());
            std::snprintf(row.status, sizeof row.status, "%d", c.classCode);
            if (const int w = tally->Write(args, &row, kOazaTable); w <= 0) return w;
            ++rows;
            written.insert(key);
            return Register(numbers.registryB, key, args.message) ? 1 : -1;
          };
          if (numbers.history) {
            // 0 (stop) or -1 (failure) from the history walk ends the place with that answer.
            const int r = HistoryCandidates(numbers.history, place, args.message, take);
            if (r <= 0) return r;
          }
          // The change-code index adds lots only for address-index kind 2.
          if (kind2 && numbers.codeIndex) {
            const int r =
                CodeIndexBlocks(numbers.codeIndex, place, args.message,
                                [&](const char* name, const char* blockCode,
                                    const ChangeCodeRecord& record) -> int {
                                  if (record.name[0] == '\0' || record.classCode >= kAbolishedClass)
                                    return 1;
                                  ChangeCandidate c;
                                  // The names serve as their own sort forms, so the number tests
                                  // compare against the names.
                                  c.name1 = c.sort1 = name;
                                  c.name2 = c.sort2 = record.name;
                                  // The key comes from the index's block and lot code texts rather
                                  // than FormatCodePart.
                                  c.parts = std::string(blockCode) + record.code;
                                  c.latitude = static_cast<int32_t>(record.number1);
                                  c.longitude = static_cast<int32_t>(record.number2);
                                  c.classCode = record.classCode;
                                  c.digit = record.digit;
                                  return take(c);
                                });
            if (r < 0) return -1;
            // Stop inside the change-code walk ends the place with 0.
            if (r == 2) return 0;
          }
          if (numbers.firstCall) {
            // The aza row stands in only when neither source gave a row. The place is registered
            // in A either way, so number-driven calls skip it.
            if (rows == 0) {
              KeywordRow row = *aza;
              if (const int w = tally->Write(args, &row, kOazaTable); w <= 0) return w;
            }
            if (!Register(numbers.registryA, place, args.message)) return -1;
          }
          return 1;
        };
      });
}

// ---- Number analysis ----

int32_t NumeralWordValue(const std::string& word) {
  // An empty word has no value.
  if (word.empty()) return -1;
  for (std::size_t start : CharStarts(word)) {
    // Every character must be a numeral character; one other character gives -1 for the whole
    // word.
    if (KanjiDigitValue(word.c_str() + start) < 0) return -1;
  }
  return KanjiNumeralToInt(word.c_str());
}

int SplitTrailingNumeral(const char* word, std::string* head, std::string* numeral) {
  head->clear();
  numeral->clear();
  // A null word is treated like a word without a trailing numeral.
  if (!word) return 0;
  const std::string text = word;
  const std::vector<std::size_t> starts = CharStarts(text);
  std::size_t cut = text.size();
  int kind = 0;  // 1 full-width digits, 2 other numeral characters
  // Walks backward from the last character while characters are numerals of one kind, moving cut
  // to the start of each.
  for (std::size_t i = starts.size(); i > 0; --i) {
    const char* p = text.c_str() + starts[i - 1];
    if (KanjiDigitValue(p) < 0) break;
    const int k = IsFullWidthDigitAt(p) ? 1 : 2;
    if (kind == 0) kind = k;
    // A change of kind ends the run, so only the last uniform run is split off. For a word ending
    // in kanji numerals followed by "１２", only "１２" is the numeral.
    if (k != kind) break;
    cut = starts[i - 1];
  }
  // cut never moved, so the last character is not a numeral. A word made wholly of one numeral
  // kind still answers 1, with an empty head.
  if (cut == text.size()) return 0;
  *head = text.substr(0, cut);
  *numeral = text.substr(cut);
  return 1;
}

BlockNumberWords AnalyzeBlockNumbers(const std::vector<std::string>& words) {
  BlockNumberWords out;
  // The first word whose hyphen form has a value of 1 or more wins and returns at once. Only when
  // none does are the numeral and trailing lists filled.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::vector<std::size_t> hyphens = HyphenOffsets(words[i]);
    if (hyphens.empty()) continue;
    // Skips the two bytes of the hyphen. The part runs to the second hyphen or to the word's end;
    // for a hyphen at byte 4 in a word of 10 bytes, it is bytes 6 to 9.
    const std::size_t from = hyphens[0] + 2;
    const std::size_t to = hyphens.size() > 1 ? hyphens[1] : words[i].size();
    const int32_t value = NumeralWordValue(words[i].substr(from, to - from));
    // Both -1 (not a numeral) and 0 fall through to the next word.
    if (value < 1) continue;
    out.hyphenWord = static_cast<int>(i) + 1;
    out.hyphenHead = words[i].substr(0, hyphens[0]);
    out.hyphenValue = value;
    return out;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    const int32_t value = NumeralWordValue(words[i]);
    if (value >= 1) out.numerals.push_back({static_cast<int>(i) + 1, value});
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Words whose first character is a numeral are left out here, so an all-numeral word counted
    // above is not counted again.
    if (KanjiDigitValue(words[i].c_str()) >= 0) continue;
    std::string head, numeral;
    if (!SplitTrailingNumeral(words[i].c_str(), &head, &numeral)) continue;
    const int32_t value = NumeralWordValue(numeral);
    // headLength is the byte length of the text before the numeral run.
    if (value >= 1) out.trailing.push_back({static_cast<int>(i) + 1, value, head.size()});
  }
  return out;
}

ChangeNumberWords AnalyzeChangeNumbers(const std::vector<std::string>& words) {
  ChangeNumberWords out;
  // A part made only of numerals (value 0 included) becomes full-width decimal digits; any other
  // part is kept as typed.
  auto asNumber = [](const std::string& part) {
    const int32_t value = NumeralWordValue(part);
    return value >= 0 ? FullWidthNumber(value) : part;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const std::vector<std::size_t> hyphens = HyphenOffsets(w);
    if (hyphens.empty()) continue;
    // A word with three or more hyphens still adds 2.
    out.hyphenCount += hyphens.size() > 1 ? 2 : 1;
    // Each hyphen word overwrites word, head, first and second, so the last such word is the one
    // kept, while hyphenCount adds up across all of them.
    out.word = static_cast<int>(i) + 1;
    out.head = w.substr(0, hyphens[0]);
    const std::size_t firstEnd = hyphens.size() > 1 ? hyphens[1] : w.size();
    out.first = asNumber(w.substr(hyphens[0] + 2, firstEnd - hyphens[0] - 2));
    // Cleared so that a one-hyphen word does not keep a second part from an earlier word.
    out.second.clear();
    if (hyphens.size() > 1) {
      // The second part ends at a third hyphen when there is one, so any later parts are dropped.
      const std::size_t secondEnd = hyphens.size() > 2 ? hyphens[2] : w.size();
      out.second = asNumber(w.substr(hyphens[1] + 2, secondEnd - hyphens[1] - 2));
    }
  }
  return out;
}
