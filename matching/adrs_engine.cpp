/*
 * Implements the engine's lifecycle and state around the address index. It opens and closes the
 * index and reads its entries level by level once an index and a database are attached. It
 * attaches dictionaries, a context and change-history readers, which are either borrowed or opened
 * from stored paths, and it holds the per-call work lists, search switches and per-match texts.
 * Close undoes every attachment except the context and the extra replacement list, and frees the
 * work lists, which a thread-local spare set recycles for the next engine; AllocateWorkLists must
 * run before any record is added. The file ends with the lookup from a map scale to a precision
 * class.
 */
#include "matching/adrs_engine.h"

#include <array>
#include <cstring>

#include "common/le_bytes.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/open_error.h"
#include "common/sjis_text.h"
#include "plat/file.h"

namespace {

// Copies text into a kPathSize buffer; 0 (buffer untouched) when it does
// not fit with its NUL.
int KeepPath(char* out, const char* text) {
  if (!text) return 0;
  const std::size_t n = std::strlen(text);
  // Example: a path of kPathSize-1 bytes fits with its NUL. One byte more is refused, and the path
  // kept before stays.
  if (n >= CAdrsEngine::kPathSize) return 0;
  std::memcpy(out, text, n + 1);
  return 1;
}

// Copies the whole characters of text that fit into out (size bytes with
// the NUL), the character starts found walking forward; null gives "".
char* CopyWholeChars(char* out, std::size_t size, const char* text) {
  if (!out || size == 0) return out;
  std::size_t n = 0;
  if (text) {
    for (;;) {
      const unsigned char b = static_cast<unsigned char>(text[n]);
      if (b == 0) break;
      // A lead byte followed by the NUL counts as one byte, so a character cut at the end of text
      // is copied as its lone lead byte.
      const std::size_t len = (IsLeadByte(b) && text[n + 1] != '\0') ? 2 : 1;
      // n + len must stay below size to leave room for the NUL. Example: with size 4, a one-byte
      // letter followed by two 2-byte characters copies 3 bytes (the letter and the first
      // character) and stops before the second.
      if (n + len >= size) break;
      n += len;
    }
    // memmove, because out and text may overlap.
    std::memmove(out, text, n);
  }
  out[n] = '\0';
  return out;
}

void KeepText(char* out, const char* text) { CopyWholeChars(out, CAdrsEngine::kTextSize, text); }

// Appends a record of size bytes to a list of such records: the new count,
// 0 when the list holds records of another size or cannot grow.
template <typename Record>
uint32_t AppendRecord(CRecordList& list, const Record& record, uint16_t size) {
  unsigned char bytes[sizeof(Record)];
  // The record is copied through a byte array so that the list receives its raw bytes. The size
  // check rejects a list created for another record type.
  std::memcpy(bytes, &record, sizeof bytes);
  if (list.GetElementSize() != size || !list.Add(bytes)) return 0;
  // After Add, the count is the 1-based number of the new record, the same numbering that
  // GetLotCandidate and GetEstimateRecord take.
  return list.GetCount();
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

CAdrsEngine::CAdrsEngine()
    : groupIndexMode_(1),
      statusFilter_(0),
      estimationSwitch_(0),
      historyCheck_(0),
      bit8Switch_(1),
      kanaSwitch_(0),
      numberUnitSwitch_(1),
      matchDepth_(4),
      countyOptional_(1),
      countyInBrackets_(0),
      database_(nullptr),
      historyFromFiles_(0),
      history_(nullptr),
      historyOpenPending_(1),
      codeIndexFromFile_(0),
      codeIndex_(nullptr),
      codeIndexOpenPending_(1),
      estimationRange_(50),
      estimationDistanceLimit_(16000.0),
      unification_(nullptr),
      replacementList_(nullptr),
      extraReplacementList_(nullptr),
      context_(nullptr) {
  // No group index, history or code-index file is named until one is set.
  groupIndexPath_[0] = '\0';
  historyDataPath_[0] = '\0';
  historyIndexPath_[0] = '\0';
  codeIndexPath_[0] = '\0';
  ResetMatchState();
}

CAdrsEngine::~CAdrsEngine() { FreeWorkLists(); }

int CAdrsEngine::Open(const char* path, int32_t kind) {
  // Any earlier index and attachments are dropped before the new open.
  Close();
  openError_ = 0;
  if (!index_.Open(path, kind)) {
    // The index's error is read before the second Close, which drops whatever the failed open
    // left, and is stored after it so that OpenError and IndexFailedToOpen can see it.
    const int error = index_.OpenError();
    Close();
    openError_ = error;
    return 0;
  }
  return 1;
}

// Tells a file that is there but would not open from one that is missing or is no index. The
// engine's recorded error decides first. Kinds 1 and 2, or a null path, stop there with false.
// Otherwise the file is probed, and either a nonzero probe answer or an open-failure error from
// the probe gives true.
bool IndexFailedToOpen(const CAdrsEngine& engine, const char* path, int32_t kind) {
  if (IsOpenFailure(engine.OpenError())) return true;
  if (kind == 1 || kind == 2 || !path) return false;
  int error = 0;
  return ProbeIndexFile(path, &error) != 0 || IsOpenFailure(error);
}

void CAdrsEngine::Close() {
  index_.Close();
  database_ = nullptr;
  // Readers opened from stored paths are closed here and marked pending to open again. Borrowed
  // readers are only forgotten, never closed here.
  if (historyFromFiles_) {
    ownHistory_.Close();
    historyOpenPending_ = 1;
    historyDataPath_[0] = '\0';
    historyIndexPath_[0] = '\0';
  } else {
    history_ = nullptr;
  }
  if (codeIndexFromFile_) {
    ownCodeIndex_.Close();
    codeIndexOpenPending_ = 1;
    codeIndexPath_[0] = '\0';
  } else {
    codeIndex_ = nullptr;
  }
  changeFileFailure_.clear();
  FreeWorkLists();
  // Only these two dictionary pointers are dropped: extraReplacementList_ and context_ stay
  // attached across Close.
  unification_ = nullptr;
  replacementList_ = nullptr;
  ResetMatchState();
}

int CAdrsEngine::GetHeader(TixHeader* header) const {
  if (!index_.IsOpen() || !header) return 0;
  *header = index_.Header();
  return 1;
}

// ---------------------------------------------------------------------------
// Entries

int CAdrsEngine::CheckReady(char* msg) const {
  // Entry reads need both an open index and a database. The first one missing sets its message.
  if (!index_.IsOpen()) {
    SetMessage(msg, kMsgIndexNotOpen);
    return 0;
  }
  if (!database_) {
    SetMessage(msg, kMsgNoDatabase);
    return 0;
  }
  return 1;
}

int CAdrsEngine::ReadEntryAt(int level, uint32_t childBase, uint16_t n, TixEntry* entry,
                             char* msg) {
  if (!CheckReady(msg)) return 0;
  return index_.ReadEntry(level, childBase, n, entry, msg);
}

int CAdrsEngine::ReadPrefectureEntry(uint16_t n, TixEntry* entry, char* msg) {
  // Prefecture entries are read with child base 0.
  return ReadEntryAt(kTixPrefecture, 0, n, entry, msg);
}
int CAdrsEngine::ReadCityEntry(uint32_t childBase, uint16_t n, TixEntry* entry, char* msg) {
  return ReadEntryAt(kTixCity, childBase, n, entry, msg);
}
int CAdrsEngine::ReadOazaEntry(uint32_t childBase, uint16_t n, TixEntry* entry, char* msg) {
  return ReadEntryAt(kTixOaza, childBase, n, entry, msg);
}
uint32_t CAdrsEngine::ReadOazaEntries(uint32_t childBase, uint16_t first, uint32_t count,
                                      TixEntry* entries, char* msg) {
  if (!CheckReady(msg)) return 0;
  return index_.ReadEntries(kTixOaza, childBase, first, count, entries, msg);
}
int CAdrsEngine::ReadChomeEntry(uint32_t childBase, uint16_t n, TixEntry* entry, char* msg) {
  return ReadEntryAt(kTixChome, childBase, n, entry, msg);
}
int CAdrsEngine::ReadBlockEntry(uint32_t childBase, uint16_t n, TixEntry* entry, char* msg) {
  return ReadEntryAt(kTixBlock, childBase, n, entry, msg);
}

// ---------------------------------------------------------------------------
// Attachments

int CAdrsEngine::SetDatabase(CTableDatabase* database) {
  database_ = database;
  return 1;
}

int CAdrsEngine::SetContext(CAdrsContext* context) {
  context_ = context;
  return 1;
}

void CAdrsEngine::SetDictionaries(CCharDictionary* dictionary, CRecordList* replacementList) {
  unification_ = dictionary;
  replacementList_ = replacementList;
  // Changing a list marks the signature built from the lists as stale.
  extraSignatureReady_ = false;
}

void CAdrsEngine::SetExtraReplacementList(CRecordList* list) {
  extraReplacementList_ = list;
  extraSignatureReady_ = false;
}

// ---------------------------------------------------------------------------
// Change history

void CAdrsEngine::CloseOwnChangeHistory() {
  if (!historyFromFiles_) return;
  ownHistory_.Close();
  historyFromFiles_ = 0;
  historyOpenPending_ = 1;
  historyDataPath_[0] = '\0';
  historyIndexPath_[0] = '\0';
}

int CAdrsEngine::AttachChangeHistory(CChangeHistory* reader) {
  // An own history opened from files is closed before a borrowed reader replaces it. The engine
  // never closes the borrowed one.
  CloseOwnChangeHistory();
  history_ = reader;
  return 1;
}

int CAdrsEngine::SetChangeHistoryFiles(const char* dataPath, const char* indexPath) {
  // Both paths are checked before either is kept, so a refusal leaves the earlier paths as they
  // were. Opening the files is only marked as pending here.
  if (!dataPath || !indexPath || std::strlen(dataPath) >= kPathSize ||
      std::strlen(indexPath) >= kPathSize) {
    return 0;
  }
  KeepPath(historyDataPath_, dataPath);
  KeepPath(historyIndexPath_, indexPath);
  history_ = &ownHistory_;
  historyOpenPending_ = 1;
  historyFromFiles_ = 1;
  return 1;
}

void CAdrsEngine::CloseOwnChangeCodeIndex() {
  if (!codeIndexFromFile_) return;
  ownCodeIndex_.Close();
  codeIndexFromFile_ = 0;
  codeIndexOpenPending_ = 1;
  codeIndexPath_[0] = '\0';
}

int CAdrsEngine::AttachChangeCodeIndex(CChangeCodeIndex* reader) {
  CloseOwnChangeCodeIndex();
  codeIndex_ = reader;
  return 1;
}

int CAdrsEngine::SetChangeCodeIndexFile(const char* path) {
  // A path that does not fit leaves the earlier code-index setting unchanged.
  if (!KeepPath(codeIndexPath_, path)) return 0;
  codeIndex_ = &ownCodeIndex_;
  codeIndexOpenPending_ = 1;
  codeIndexFromFile_ = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// Work lists

namespace {

// The work lists of the last engine closed on this thread, set aside for
// the next one: an engine lives for one call, and taking (and zeroing) the
// blocks again on every call would cost more than most matches.
// The four are exchanged together: all of them hold blocks or none does.
thread_local std::array<CRecordList, 4> spareWorkLists;

// Whether every list holds a block (held is true) or none does (false).
bool AllHold(const std::array<CRecordList*, 4>& lists, bool held) {
  // Relies on the lists being exchanged only as a whole set, so each set holds all of its blocks
  // or none.
  for (const CRecordList* list : lists)
    if ((list->GetBuffer() != nullptr) != held) return false;
  return true;
}

void ExchangeWithSpare(const std::array<CRecordList*, 4>& lists) {
  // Swaps each list with the spare at the same position, so every caller must pass the four lists
  // in the same order.
  for (std::size_t i = 0; i < lists.size(); ++i) lists[i]->Swap(spareWorkLists[i]);
}

}  // namespace

void CAdrsEngine::FreeWorkLists() {
  const std::array<CRecordList*, 4> lists = {&lowerNeighbours_, &upperNeighbours_, &estimationList_,
                                             &lotCandidates_};
  // The blocks are set aside only when the spare set is empty and this engine holds all four;
  // otherwise they are just freed. Example: an engine whose allocation failed halfway holds only
  // some blocks, so AllHold fails and they are freed. Checking spare 0 alone relies on the
  // all-or-none rule.
  if (spareWorkLists[0].GetBuffer() == nullptr && AllHold(lists, true)) ExchangeWithSpare(lists);
  for (CRecordList* list : lists) list->Free();
}

int CAdrsEngine::AllocateWorkLists() {
  const std::array<CRecordList*, 4> lists = {&lowerNeighbours_, &upperNeighbours_, &estimationList_,
                                             &lotCandidates_};
  // The spare blocks go only to an engine that holds none, so no block already held is swapped
  // into the spare set and later lost.
  if (spareWorkLists[0].GetBuffer() != nullptr && AllHold(lists, false)) ExchangeWithSpare(lists);
  // A list that still holds its block (made again without a Close in
  // between, or set aside by an engine closed before) starts empty on it:
  // no record above the count is read. For the same reason a new block is
  // not zero-filled (a job that adds no record touches none of its pages).
  auto ready = [](CRecordList& list, uint32_t capacity, uint16_t size) {
    if (list.GetBuffer() != nullptr && list.GetElementSize() == size &&
        list.GetCapacity() >= capacity) {
      list.SetCount(0);
      return 1;
    }
    return list.Create(capacity, size, 128, false);
  };
  // The neighbour lists take 128 records each, and the estimate and lot lists 256 each. A block
  // already held is reused when its record size matches and its capacity is at least this.
  if (ready(lowerNeighbours_, 128, kNeighbourRecordSize) &&
      ready(upperNeighbours_, 128, kNeighbourRecordSize) &&
      ready(estimationList_, 256, kEstimateRecordSize) &&
      ready(lotCandidates_, 256, kLotCandidateRecordSize)) {
    return 1;
  }
  // A failure frees all four lists, so the engine never keeps only part of a set.
  FreeWorkLists();
  return 0;
}

uint32_t CAdrsEngine::AddLotCandidate(uint32_t cityEntry, uint32_t areaEntry, uint32_t blockEntry,
                                      uint32_t changeRecord) {
  const LotCandidateRecord record = {cityEntry, areaEntry, blockEntry, changeRecord};
  return AppendRecord(lotCandidates_, record, kLotCandidateRecordSize);
}

int CAdrsEngine::GetLotCandidate(uint32_t n, uint32_t* cityEntry, uint32_t* areaEntry,
                                 uint32_t* blockEntry, uint32_t* changeRecord) const {
  // n counts from 1 up to the count. The size check rejects a list whose record size is not the
  // lot record's.
  if (n == 0 || n > lotCandidates_.GetCount() ||
      lotCandidates_.GetElementSize() != kLotCandidateRecordSize) {
    return 0;
  }
  const void* bytes = lotCandidates_.GetPtr(n);
  if (!bytes) return 0;
  LotCandidateRecord record;
  std::memcpy(&record, bytes, sizeof record);
  // Each output pointer may be null to skip that field.
  if (cityEntry) *cityEntry = record.cityEntry;
  if (areaEntry) *areaEntry = record.areaEntry;
  if (blockEntry) *blockEntry = record.blockEntry;
  if (changeRecord) *changeRecord = record.changeRecord;
  return 1;
}

uint32_t CAdrsEngine::AddEstimateRecord(const EstimateRecord& record) {
  return AppendRecord(estimationList_, record, kEstimateRecordSize);
}

int CAdrsEngine::GetEstimateRecord(uint32_t n, void* record) const {
  // Same 1-based numbering and size check as GetLotCandidate. The record is copied whole into the
  // caller's buffer.
  if (!record || n == 0 || n > estimationList_.GetCount() ||
      estimationList_.GetElementSize() != kEstimateRecordSize) {
    return 0;
  }
  return estimationList_.GetAt(n, record);
}

char* CAdrsEngine::GetChangeHistoryPath(char* out, std::size_t size) const {
  const char* path = "";
  // Own readers report the stored index path, borrowed readers their own path, and no reader gives
  // an empty text. The copy keeps only whole characters within size.
  if (historyFromFiles_) {
    path = historyIndexPath_;
  } else if (history_) {
    path = history_->GetIndexPath();
  }
  return CopyWholeChars(out, size, path);
}

char* CAdrsEngine::GetChangeCodeIndexPath(char* out, std::size_t size) const {
  const char* path = "";
  if (codeIndexFromFile_) {
    path = codeIndexPath_;
  } else if (codeIndex_) {
    path = codeIndex_->GetPath();
  }
  return CopyWholeChars(out, size, path);
}

// ---------------------------------------------------------------------------
// Switches

int CAdrsEngine::SetSearchFlags(uint32_t flags) {
  // Bits 0 to 3 give the status filter, bit 4 the estimation switch and bit 8 bit8Switch_; every
  // other bit is ignored. Example: 0x113 gives filter 3, estimation 1 and bit8Switch_ 1.
  statusFilter_ = static_cast<int32_t>(flags & 0xFu);
  estimationSwitch_ = static_cast<int32_t>((flags >> 4) & 1u);
  bit8Switch_ = static_cast<int32_t>((flags >> 8) & 1u);
  return 1;
}

int CAdrsEngine::SetNumberUnitMatching(int32_t value) {
  // Any value other than 0 switches the branch on.
  numberUnitSwitch_ = value != 0 ? 1 : 0;
  return 1;
}

int CAdrsEngine::SetKanaMatching(int32_t value) {
  // Only 0 and 1 are accepted here. Any other value answers 0 and keeps the old value, as in
  // SetHistoryCheck and SetCountyOptional.
  if (value != 0 && value != 1) return 0;
  kanaSwitch_ = value;
  return 1;
}

int CAdrsEngine::SetHistoryCheck(int32_t value) {
  if (value != 0 && value != 1) return 0;
  historyCheck_ = value;
  return 1;
}

int CAdrsEngine::SetMatchDepth(int32_t depth) {
  // Taken as given with no range check, unlike the 0/1 switches. SetCountyInBrackets does the
  // same.
  matchDepth_ = depth;
  return 1;
}

int CAdrsEngine::SetCountyOptional(int32_t value) {
  if (value != 0 && value != 1) return 0;
  countyOptional_ = value;
  return 1;
}

int CAdrsEngine::SetCountyInBrackets(int32_t value) {
  countyInBrackets_ = value;
  return 1;
}

int CAdrsEngine::SetGroupIndexFile(int32_t mode, const char* path) {
  // Mode 1 needs a path that fits, and the mode is stored only after that check passes. Any other
  // mode clears the path.
  if (mode == 1) {
    if (!KeepPath(groupIndexPath_, path)) return 0;
  } else {
    groupIndexPath_[0] = '\0';
  }
  groupIndexMode_ = mode;
  return 1;
}

// ---------------------------------------------------------------------------
// Match state

void CAdrsEngine::ResetMatchState() {
  // Clears the per-match rows and texts and marks the extra signature as stale. Both the
  // constructor and Close run this.
  extraSignatureReady_ = false;
  chomeRow_ = 0;
  oazaLevelRow_ = 0;
  matchedCityRow_ = 0;
  matchedNameRow_ = 0;
  matchedPrefectureRow_ = 0;
  unmatchedText_[0] = '\0';
  restAfterOaza_[0] = '\0';
  restAfterChome_[0] = '\0';
  restAfterBlock_[0] = '\0';
  restAfterLot_[0] = '\0';
  specialName_[0] = '\0';
  specialNameCode_[0] = '\0';
  textAfterChome_[0] = '\0';
}

// Texts longer than a field are cut at a whole character, so at most kTextSize bytes are kept
// including the NUL.
void CAdrsEngine::SetUnmatchedText(const char* text) { KeepText(unmatchedText_, text); }
void CAdrsEngine::SetRestAfterOaza(const char* text) { KeepText(restAfterOaza_, text); }
void CAdrsEngine::SetRestAfterChome(const char* text) { KeepText(restAfterChome_, text); }
void CAdrsEngine::SetRestAfterBlock(const char* text) { KeepText(restAfterBlock_, text); }
void CAdrsEngine::SetRestAfterLot(const char* text) { KeepText(restAfterLot_, text); }
void CAdrsEngine::SetTextAfterChome(const char* text) { KeepText(textAfterChome_, text); }

void CAdrsEngine::SetSpecialName(const char* name, const char* placeCode) {
  KeepText(specialName_, name);
  KeepText(specialNameCode_, placeCode);
}

// ---------------------------------------------------------------------------
// Precision classes of coordinate scales

namespace {

struct ScaleRow {
  const char* scale;
  const char* shortCode;
  int code;
  int precision;
};

// Each row ties a scale text, its short form and its numeric code to one precision class. The
// first matching row wins.
constexpr ScaleRow kScaleRows[] = {
    {"10000", "1", 1, 1}, {"2000", "20", 20, 2}, {"25000", "2", 2, 3},
    {"50000", "3", 3, 4}, {"70000", "7", 7, 5},  {"80000", "8", 8, 6},
};

// The class for a null or unmatched scale, one past the classes in the table.
constexpr int kUnknownPrecision = 7;

}  // namespace

int PrecisionFromScale(const char* text, int shortCodes) {
  if (!text) return kUnknownPrecision;
  for (const ScaleRow& row : kScaleRows) {
    // Example: "25000" gives 3. "2" also gives 3, but only when shortCodes is nonzero; otherwise
    // it matches no row and gives 7.
    if (std::strcmp(text, row.scale) == 0) return row.precision;
    if (shortCodes && std::strcmp(text, row.shortCode) == 0) return row.precision;
  }
  return kUnknownPrecision;
}

int PrecisionFromScaleCode(int32_t code) {
  // Only the low byte of the code is compared. Example: 0x114 has low byte 0x14 = 20 and gives 2.
  const int low = static_cast<int>(static_cast<uint32_t>(code) & 0xFFu);
  for (const ScaleRow& row : kScaleRows) {
    if (low == row.code) return row.precision;
  }
  return kUnknownPrecision;
}
