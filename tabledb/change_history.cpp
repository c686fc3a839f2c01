/*
 * Reads a pair of change-history files. Open checks the data file header, then loads the index's
 * code table, block table, record offsets and two name lists into memory. Record bytes and texts
 * are read from the shared data image only when asked for. ReadRecord seeks to a record and leaves
 * the file just past its 28 bytes, so ReadRecordTexts must follow it with no other read between.
 * The Find methods store a target through SetTarget, then RangeSearch bisects the table that
 * searchKind_ selects, and CompareWithTarget turns each position into a record and compares it.
 */
#include "tabledb/change_history.h"

#include <cstring>
#include <string>

#include "common/file_access.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/width_kana.h"
#include "tabledb/change_bytes.h"
#include "tabledb/file_cache.h"

using change_bytes::Load16;
using change_bytes::Load32;
using change_bytes::Store16;
using change_bytes::Store32;

namespace {

// Longest text IsFirstNumberName and IsSecondNumberName look at.
constexpr std::size_t kNumberNameLimit = 512;

// These are the scale codes a precision byte may carry as code x 10. GetRecord also uses this set
// to convert pre-200 bytes: 7 becomes 70, while 5 becomes 0.
bool IsPlainScaleCode(int code) {
  return code == 1 || code == 2 || code == 3 || code == 7 || code == 8 || code == 20;
}

// Copies exactly length bytes and then adds a terminator, so out needs length + 1 bytes. Stored
// texts carry no terminator of their own.
void CopyText(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

// Fixed layout: three 16-bit parts at 0, 2 and 4, four 32-bit numbers at 6, 10, 14 and 18, then
// six single bytes at 22 to 27. The offsets must match EncodeChangeRecord exactly.
void DecodeChangeRecord(const unsigned char* b, ChangeRecord* r) {
  r->cityCode = Load16(b + 0);
  r->part1 = Load16(b + 2);
  r->part2 = Load16(b + 4);
  r->blockNumber = Load32(b + 6);
  r->lotNumber = Load32(b + 10);
  r->coordinate1 = Load32(b + 14);
  r->coordinate2 = Load32(b + 18);
  r->precision = b[22];
  r->name1Length = b[23];
  r->name2Length = b[24];
  r->sortForm1Length = b[25];
  r->sortForm2Length = b[26];
  r->classCode = b[27];
}

// Mirror of DecodeChangeRecord, so encoding and then decoding gives back the same fields.
void EncodeChangeRecord(const ChangeRecord& r, unsigned char* b) {
  Store16(b + 0, r.cityCode);
  Store16(b + 2, r.part1);
  Store16(b + 4, r.part2);
  Store32(b + 6, r.blockNumber);
  Store32(b + 10, r.lotNumber);
  Store32(b + 14, r.coordinate1);
  Store32(b + 18, r.coordinate2);
  b[22] = r.precision;
  b[23] = r.name1Length;
  b[24] = r.name2Length;
  b[25] = r.sortForm1Length;
  b[26] = r.sortForm2Length;
  b[27] = r.classCode;
}

// A byte of 73 gives scale code 7 here and digit 3 from ChangeRecordPrecisionDigit.
int ChangeRecordPrecision(ChangeRecord record) { return record.precision / 10; }

int ChangeRecordPrecisionDigit(ChangeRecord record) { return record.precision % 10; }

int SetChangeRecordPrecisionCode(ChangeRecord* record, int code) {
  if (record == nullptr || !IsPlainScaleCode(code)) return 0;
  // The old digit is kept: byte 73 with code 20 becomes 203. The largest result, 20 x 10 + 9 =
  // 209, still fits in the byte.
  record->precision = static_cast<uint8_t>(code * 10 + record->precision % 10);
  return 1;
}

int SetChangeRecordPrecisionDigit(ChangeRecord* record, int digit) {
  if (record == nullptr || digit < 0 || digit > 9) return 0;
  // The old code is kept: byte 73 with digit 5 becomes 75.
  record->precision = static_cast<uint8_t>(record->precision / 10 * 10 + digit);
  return 1;
}

void MakeChangeRecordTexts(const ChangeRecord& record, const char* stored1, const char* stored2,
                           const char* storedSort1, const char* storedSort2, char* name1,
                           char* name2, char* sortForm1, char* sortForm2) {
  // A null pointer and a zero length both mean the text is not stored, so the name is made from
  // the number instead.
  if (stored1 != nullptr && record.name1Length != 0) {
    CopyText(name1, stored1, record.name1Length);
  } else {
    change_bytes::MakeFullWidthNumber(record.blockNumber, true, name1);
  }
  if (stored2 != nullptr && record.name2Length != 0) {
    CopyText(name2, stored2, record.name2Length);
  } else {
    change_bytes::MakeFullWidthNumber(record.lotNumber, true, name2);
  }
  // The sort forms are handled after the names because an unstored sort form copies the name that
  // was just written.
  if (storedSort1 != nullptr && record.sortForm1Length != 0) {
    CopyText(sortForm1, storedSort1, record.sortForm1Length);
  } else {
    std::strcpy(sortForm1, name1);
  }
  if (storedSort2 != nullptr && record.sortForm2Length != 0) {
    CopyText(sortForm2, storedSort2, record.sortForm2Length);
  } else {
    std::strcpy(sortForm2, name2);
  }
}

// ---- CChangeHistory ----

CChangeHistory::CChangeHistory()
    : state_(0),
      searchKind_(0),
      lastCompare_(0),
      targetCity_(0),
      targetPart1_(0),
      targetPart2_(0),
      middle_(0),
      dataLength_(0) {
  dataPath_[0] = '\0';
  indexPath_[0] = '\0';
  std::memset(dataHeader_, 0, sizeof dataHeader_);
  targetName_[0] = '\0';
  targetSecondName_[0] = '\0';
}

CChangeHistory::~CChangeHistory() { Close(); }

void CChangeHistory::Close() {
  dataFile_.Close();
  openError_ = 0;
  recordOffsets_.Free();
  blockTable_.Free();
  codeTable_.Free();
  blockNames_.Free();
  lotNames_.Free();
  state_ = 0;
  dataPath_[0] = '\0';
  indexPath_[0] = '\0';
  std::memset(dataHeader_, 0, sizeof dataHeader_);
  dataLength_ = 0;
}

namespace {

enum class LoadResult { Ok, ReadFailed, NoMemory };

// Reads count entries of entrySize bytes at position into list.
LoadResult LoadTable(CDataSource* file, uint32_t fileLength, uint32_t position, uint32_t count,
                     uint16_t entrySize, CRecordList* list) {
  // Computed in 64 bits so that count x entrySize and position + bytes cannot wrap before the
  // check against the file length.
  const uint64_t bytes = static_cast<uint64_t>(count) * entrySize;
  if (static_cast<uint64_t>(position) + bytes > fileLength) return LoadResult::ReadFailed;
  // An empty table passes only after the range check, and its list is left untouched.
  if (count == 0) return LoadResult::Ok;
  // The whole table is read in one call straight into the list's buffer. SetCount runs only after
  // the read succeeds.
  if (!list->Create(count, entrySize, count)) return LoadResult::NoMemory;
  if (!file->ReadAt(position, list->GetBuffer(), static_cast<uint32_t>(bytes))) {
    return LoadResult::ReadFailed;
  }
  list->SetCount(count);
  return LoadResult::Ok;
}

// Reads count names (a length byte below 64, then the bytes) from
// bytes[*pos..size) into a list of 64-byte entries.
LoadResult LoadNames(const unsigned char* bytes, uint32_t size, uint32_t* pos, uint32_t count,
                     CRecordList* list) {
  if (count == 0) return LoadResult::Ok;
  if (!list->Create(count, kChangeNameSize, count)) return LoadResult::NoMemory;
  char entry[kChangeNameSize];
  for (uint32_t i = 0; i < count; ++i) {
    // Both the length byte and the bytes it announces are checked against size, so a truncated
    // list fails instead of reading past the buffer.
    if (*pos >= size) return LoadResult::ReadFailed;
    const uint32_t length = bytes[(*pos)++];
    // A length of 64 or more is refused so that each entry keeps at least one zero byte as
    // terminator. For example, a length byte of 5 copies 5 bytes and leaves 59 zeros.
    if (length >= kChangeNameSize || size - *pos < length) return LoadResult::ReadFailed;
    std::memset(entry, 0, sizeof entry);
    std::memcpy(entry, bytes + *pos, length);
    *pos += length;
    if (!list->Add(entry)) return LoadResult::NoMemory;
  }
  return LoadResult::Ok;
}

// The index header (read into header) and its three tables; *length is
// the index file's length.
LoadResult LoadIndexTables(CDataSource* indexFile, unsigned char* header, uint32_t* length,
                           CRecordList* codes, CRecordList* blocks, CRecordList* offsets) {
  uint64_t indexLength = 0;
  // The header must start with the magic, and its field at offset 8 must equal the real index
  // length. The comma expression fetches the size only after the first two checks pass.
  if (!indexFile->Read(header, kChangeIndexHeaderSize) || std::memcmp(header, "TVXI", 4) != 0 ||
      !((indexLength = indexFile->GetSize()), true) || Load32(header + 8) != indexLength) {
    return LoadResult::ReadFailed;
  }
  *length = static_cast<uint32_t>(indexLength);
  // Tables load in file order and stop at the first failure. Code and block entries are 6 bytes
  // each (4-byte first, 2-byte count); offsets are 4 bytes each.
  LoadResult result =
      LoadTable(indexFile, *length, Load32(header + 28), Load32(header + 32), 6, codes);
  if (result == LoadResult::Ok)
    result = LoadTable(indexFile, *length, Load32(header + 36), Load32(header + 40), 6, blocks);
  if (result == LoadResult::Ok)
    result = LoadTable(indexFile, *length, Load32(header + 44), Load32(header + 48), 4, offsets);
  return result;
}

// The block and lot name lists, which follow the record offsets directly.
LoadResult LoadNameLists(CDataSource* indexFile, const unsigned char* header, uint32_t length,
                         CRecordList* blockNames, CRecordList* lotNames) {
  const uint32_t blockNameCount = Load16(header + 56);
  const uint32_t lotNameCount = Load16(header + 62);
  // With both counts at 0 no bytes are read, so an index without name lists still loads.
  if (blockNameCount == 0 && lotNameCount == 0) return LoadResult::Ok;
  // The lists begin where the offset table ends: its position plus 4 bytes per offset. For
  // example, position 1000 with 10 offsets gives 1040.
  const uint64_t start = static_cast<uint64_t>(Load32(header + 44)) + 4ull * Load32(header + 48);
  // Nothing but the two lists follows; they hold at most 64 bytes a name.
  const uint64_t most = static_cast<uint64_t>(blockNameCount + lotNameCount) * kChangeNameSize;
  // The read is capped both by the bytes left in the file and by the most the lists could take. If
  // the offset table ends at or past the file end, rest is 0 and loading fails.
  uint32_t rest = start <= length ? static_cast<uint32_t>(length - start) : 0;
  if (rest > most) rest = static_cast<uint32_t>(most);
  if (rest == 0) return LoadResult::ReadFailed;
  std::string bytes(rest, '\0');
  if (!indexFile->ReadAt(static_cast<uint32_t>(start), bytes.data(), rest))
    return LoadResult::ReadFailed;
  uint32_t pos = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Both lists share pos, so the lot names are parsed from where the block names ended.
  LoadResult result = LoadNames(p, rest, &pos, blockNameCount, blockNames);
  if (result == LoadResult::Ok) result = LoadNames(p, rest, &pos, lotNameCount, lotNames);
  return result;
}

}  // namespace

// Every failure path calls Close, which frees any tables loaded so far and leaves state_ at 0.
int CChangeHistory::Open(const char* dataPath, const char* indexPath, char* msg) {
  Close();
  const char* const data = dataPath != nullptr ? dataPath : "";
  const char* const index = indexPath != nullptr ? indexPath : "";

  // Paths too long for dataPath_ are refused before opening, so the strcpy at the end always fits.
  if (std::strlen(data) >= kPathSize || !dataFile_.OpenSharedImage(data)) {
    SetMessage(msg, kMsgFileOpen, data);
    // The error is taken before Close, because Close clears openError_ both here and in the data
    // source. It is then stored again.
    const int error = dataFile_.OpenError();
    Close();
    openError_ = error;
    return 0;
  }
  uint64_t realLength = 0;
  // Same checks as for the index: magic first, then the stored length at offset 8 against the real
  // size.
  if (!dataFile_.Read(dataHeader_, kChangeDataHeaderSize) ||
      std::memcmp(dataHeader_, "TVXC", 4) != 0 || !((realLength = dataFile_.GetSize()), true) ||
      Load32(dataHeader_ + 8) != realLength) {
    SetReadFailureMessage(msg, data);
    Close();
    return 0;
  }
  const uint32_t dataLength = static_cast<uint32_t>(realLength);

  // The index is needed only while its tables load, so it is a local source that is closed right
  // after.
  CDataSource indexFile;
  if (std::strlen(index) >= kPathSize || !indexFile.OpenSharedImage(index)) {
    SetMessage(msg, kMsgFileOpen, index);
    Close();
    // Close runs first here, and openError_ is set after it, since Close resets the field.
    openError_ = indexFile.OpenError();
    return 0;
  }
  unsigned char header[kChangeIndexHeaderSize];
  uint32_t length = 0;
  LoadResult result =
      LoadIndexTables(&indexFile, header, &length, &codeTable_, &blockTable_, &recordOffsets_);
  if (result == LoadResult::Ok)
    result = LoadNameLists(&indexFile, header, length, &blockNames_, &lotNames_);
  // Closed on both outcomes before the result is examined.
  indexFile.Close();
  if (result != LoadResult::Ok) {
    if (result == LoadResult::NoMemory) {
      SetMessage(msg, kMsgWorkMemory);
    } else {
      SetReadFailureMessage(msg, index);
    }
    Close();
    return 0;
  }

  // Paths, length and state are set last, so a partial open never reports as open.
  std::strcpy(dataPath_, data);
  std::strcpy(indexPath_, index);
  dataLength_ = dataLength;
  state_ = 1;
  return 1;
}

// Reads the 32-bit field at offset 12 of the data header that Open read.
uint32_t CChangeHistory::GetFormatVersion() const { return state_ ? Load32(dataHeader_ + 12) : 0; }

uint32_t CChangeHistory::GetSearchCount(int kind) const {
  switch (kind) {
    case kByCode:
      return codeTable_.GetCount();
    case kByCodeAndName:
      return blockTable_.GetCount();
    case kByCodeAndNames:
      return recordOffsets_.GetCount();
    default:
      return 0;
  }
}

// Both tables share the 6-byte layout. A null pointer from GetPtr for n gives 0 and leaves entry
// unchanged.
int CChangeHistory::GetKeyEntry(int kind, uint32_t n, ChangeKeyEntry* entry) const {
  const CRecordList* table = nullptr;
  if (kind == kByCode) {
    table = &codeTable_;
  } else if (kind == kByCodeAndName) {
    table = &blockTable_;
  } else {
    return 0;
  }
  const auto* p = static_cast<const unsigned char*>(table->GetPtr(n));
  if (p == nullptr || entry == nullptr) return 0;
  entry->first = Load32(p);
  entry->count = Load16(p + 4);
  return 1;
}

// Position 0 is refused because all tables are 1-based. For kind 3 there are two lookups: code
// entry 2 with first 5 leads to block entry 5, whose first is the record number.
uint32_t CChangeHistory::GetRecordNumber(int kind, uint32_t position) const {
  if (position == 0) return 0;
  ChangeKeyEntry entry;
  switch (kind) {
    case kByCodeAndNames:
      return position;
    case kByCodeAndName:
      return GetKeyEntry(kByCodeAndName, position, &entry) ? entry.first : 0;
    case kByCode:
      if (!GetKeyEntry(kByCode, position, &entry)) return 0;
      return GetKeyEntry(kByCodeAndName, entry.first, &entry) ? entry.first : 0;
    default:
      return 0;
  }
}

// Offsets count from the end of the 32-byte header, so offset 0 means the record starts at byte
// 32. The check keeps all 28 bytes inside the length Open recorded.
int CChangeHistory::ReadRecord(uint32_t n, ChangeRecord* record) {
  const auto* p = static_cast<const unsigned char*>(recordOffsets_.GetPtr(n));
  if (!state_ || p == nullptr || record == nullptr) return 0;
  const uint64_t position = kChangeDataHeaderSize + static_cast<uint64_t>(Load32(p));
  if (position + kChangeRecordSize > dataLength_) return 0;
  unsigned char bytes[kChangeRecordSize];
  // ReadAt leaves the data file's position just past the record, which is where ReadRecordTexts
  // expects the texts.
  if (!dataFile_.ReadAt(static_cast<uint32_t>(position), bytes, kChangeRecordSize)) {
    return 0;
  }
  DecodeChangeRecord(bytes, record);
  return 1;
}

int CChangeHistory::ReadRecordTexts(const ChangeRecord& record, char* name1, char* name2,
                                    char* sortForm1, char* sortForm2) {
  // Each length is at most 255, so the total fits the 1020 bytes of stored.
  const uint32_t total = static_cast<uint32_t>(record.name1Length) + record.name2Length +
                         record.sortForm1Length + record.sortForm2Length;
  char stored[4 * 255];
  // With no stored text nothing is read, and all four texts are made from the numbers.
  if (total != 0) {
    if (!state_ || !dataFile_.Read(stored, total)) return 0;
  }
  // Texts follow in the order name 1, name 2, sort form 1, sort form 2, so each pointer starts
  // where the previous length ends.
  const char* p = stored;
  const char* s1 = p;
  p += record.name1Length;
  const char* s2 = p;
  p += record.name2Length;
  const char* s3 = p;
  p += record.sortForm1Length;
  const char* s4 = p;
  // The texts are built in local buffers first, so callers may pass null for the ones they do not
  // want.
  char t1[kChangeTextSize], t2[kChangeTextSize], t3[kChangeTextSize], t4[kChangeTextSize];
  MakeChangeRecordTexts(record, s1, s2, s3, s4, t1, t2, t3, t4);
  if (name1 != nullptr) std::strcpy(name1, t1);
  if (name2 != nullptr) std::strcpy(name2, t2);
  if (sortForm1 != nullptr) std::strcpy(sortForm1, t3);
  if (sortForm2 != nullptr) std::strcpy(sortForm2, t4);
  return 1;
}

int CChangeHistory::GetRecord(uint32_t n, ChangeRecord* record, char* name1, char* name2,
                              char* sortForm1, char* sortForm2) {
  if (!ReadRecord(n, record)) return 0;
  // The conversion touches only the record in memory, not the file position, so ReadRecordTexts
  // still finds the texts next.
  if (GetFormatVersion() < 200) {
    record->precision =
        IsPlainScaleCode(record->precision) ? static_cast<uint8_t>(record->precision * 10) : 0;
  }
  return ReadRecordTexts(*record, name1, name2, sortForm1, sortForm2);
}

// ---- Searches ----

int CChangeHistory::SetTarget(const char* code, const char* name, const char* secondName,
                              int kind) {
  uint16_t cityCode = 0;
  uint16_t p1 = 0;
  uint16_t p2 = 0;
  // The 11-character code splits into the city code and two parts, which CompareWithTarget
  // compares field by field.
  if (!state_ || !change_bytes::ParsePlaceCode(code, &cityCode, &p1, &p2)) return 0;
  // The targets hold names below kChangeNameSize bytes; a longer name can
  // equal no record's sort form that the search could be asked about.
  if (kind >= kByCodeAndName && (name == nullptr || std::strlen(name) >= kChangeNameSize)) return 0;
  if (kind == kByCodeAndNames &&
      (secondName == nullptr || std::strlen(secondName) >= kChangeNameSize)) {
    return 0;
  }
  targetCity_ = cityCode;
  targetPart1_ = p1;
  targetPart2_ = p2;
  std::strcpy(targetName_, kind >= kByCodeAndName ? name : "");
  std::strcpy(targetSecondName_, kind == kByCodeAndNames ? secondName : "");
  // searchKind_ is set last, so a refused target leaves the previous kind and target in place.
  searchKind_ = kind;
  return 1;
}

// Comparison order: city code, part 1, part 2, then sort form 1 and, for kind 5, sort form 2. Kind
// 3 stops at the code.
int CChangeHistory::CompareWithTarget(uint32_t position, int* result) {
  const uint32_t n = GetRecordNumber(searchKind_, position);
  ChangeRecord record;
  if (n == 0 || !ReadRecord(n, &record)) return 0;
  int c = 0;
  if (record.cityCode != targetCity_) {
    c = record.cityCode < targetCity_ ? -1 : 1;
  } else if (record.part1 != targetPart1_) {
    c = record.part1 < targetPart1_ ? -1 : 1;
  } else if (record.part2 != targetPart2_) {
    c = record.part2 < targetPart2_ ? -1 : 1;
  } else if (searchKind_ != kByCode) {
    char sort1[kChangeTextSize];
    char sort2[kChangeTextSize];
    // ReadRecordTexts runs right after ReadRecord because it reads from where the record ended.
    if (!ReadRecordTexts(record, nullptr, nullptr, sort1, sort2)) return 0;
    c = std::strcmp(sort1, targetName_);
    if (c == 0 && searchKind_ == kByCodeAndNames) c = std::strcmp(sort2, targetSecondName_);
  }
  lastCompare_ = c;
  *result = c;
  return 1;
}

// Each round checks both ends and returns at once when the target lies outside them, then probes
// the middle. It narrows to one side and also drops the end already checked. Example with 10
// entries and the target at 7: middle 5 is smaller, so low becomes 6 and high 9; the next middle,
// 7, matches. Any failed read gives 0.
uint32_t CChangeHistory::RangeSearch() {
  int64_t low = 1;
  int64_t high = GetSearchCount(searchKind_);
  int c = 0;
  while (high >= low) {
    if (!CompareWithTarget(static_cast<uint32_t>(low), &c)) return 0;
    if (c == 0) return static_cast<uint32_t>(low);
    // A low entry above the target means nothing in range can match, and low == high means the
    // single entry was not it.
    if (c > 0 || low == high) return 0;
    if (!CompareWithTarget(static_cast<uint32_t>(high), &c)) return 0;
    if (c == 0) return static_cast<uint32_t>(high);
    // Adjacent ends that both differ from the target leave nothing between them.
    if (c < 0 || high - low == 1) return 0;
    const int64_t middle = (low + high) / 2;
    middle_ = static_cast<int>(middle);
    if (!CompareWithTarget(static_cast<uint32_t>(middle), &c)) return 0;
    if (c == 0) return static_cast<uint32_t>(middle);
    if (c < 0) {
      low = middle + 1;
      high = high - 1;
    } else {
      high = middle - 1;
      low = low + 1;
    }
  }
  return 0;
}

uint32_t CChangeHistory::FindByCode(const char* code) {
  if (!SetTarget(code, nullptr, nullptr, kByCode)) return 0;
  return RangeSearch();
}

uint32_t CChangeHistory::FindByCodeAndName(const char* code, const char* name) {
  if (!SetTarget(code, name, nullptr, kByCodeAndName)) return 0;
  return RangeSearch();
}

uint32_t CChangeHistory::FindByCodeAndNames(const char* code, const char* name,
                                            const char* secondName) {
  if (!SetTarget(code, name, secondName, kByCodeAndNames)) return 0;
  return RangeSearch();
}

// ---- Name lists ----

int CChangeHistory::IsListedName(const CRecordList& list, const char* text) {
  // The bisection needs an ascending, distinct list; lists of up to five names are simply scanned.
  const uint32_t count = list.GetCount();
  if (count == 0) return 0;
  auto name = [&list](uint32_t n) { return static_cast<const char*>(list.GetPtr(n)); };
  if (count <= 5) {
    for (uint32_t n = 1; n <= count; ++n) {
      if (std::strcmp(name(n), text) == 0) return 1;
    }
    return 0;
  }
  // Checking both ends first rejects texts below the first name or above the last one without
  // entering the loop.
  int c = std::strcmp(name(1), text);
  if (c == 0) return 1;
  if (c > 0) return 0;
  c = std::strcmp(name(count), text);
  if (c == 0) return 1;
  if (c < 0) return 0;
  uint32_t low = 1;
  uint32_t high = count;
  // Invariant: name(low) < text < name(high), so the loop ends once they are adjacent. For
  // example, count 8 starts at low 1, high 8 and probes 4 first.
  while (high - low > 1) {
    const uint32_t middle = (low + high) / 2;
    c = std::strcmp(name(middle), text);
    if (c == 0) return 1;
    if (c < 0) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return 0;
}

namespace {

// Full-width digits are turned into ASCII on a copy, so the caller's text is untouched. The text
// counts as a number when ParseIntInRange accepts it within ±2147483647.
int IsWholeNumberText(const char* text) {
  std::string copy(text);
  ToHalfWidthAscii(copy.data());
  int32_t value = 0;
  return ParseIntInRange(copy.c_str(), &value, -2147483647, 2147483647);
}

}  // namespace

int CChangeHistory::IsFirstNumberName(const char* text) const {
  // The length limit bounds the copy made by IsWholeNumberText. A number text is accepted before
  // the block name list is consulted.
  if (text == nullptr || std::strlen(text) >= kNumberNameLimit) return 0;
  if (IsWholeNumberText(text)) return 1;
  return IsListedName(blockNames_, text);
}

int CChangeHistory::IsSecondNumberName(const char* text) const {
  if (text == nullptr || std::strlen(text) >= kNumberNameLimit) return 0;
  if (IsWholeNumberText(text)) return 1;
  return IsListedName(lotNames_, text);
}
