/*
 * Runs a keyword address search over per-prefecture data files and writes the hits to a file, a
 * string array or a buffer. Each entry fills a KeywordQuery, and RunKeywordSearch hands it to
 * KeywordSearchCore, with KeywordSearchWithOptions first when output options are given. The core
 * checks the arguments, loads the dictionaries and runs SearchByKeyword; when no rows come back it
 * retries once with "大字" removed. SearchKeywordSteps normalizes the texts, reads the prefecture
 * order and, for each prefecture with a .NDB file, builds a PrefectureSearch and lets TypeStages
 * choose the stages: the plain municipality and oaza stages, or NumberStages' block or
 * change-number sequences. Every stage refills one shared WorkPositions vector by a name-index
 * search, then writes rows; one row counter and the interrupted flag run through every stage.
 */
#include "tool/keyword_search.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/allocation_guard.h"
#include "common/file_access.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_parse.h"
#include "common/open_error.h"
#include "common/path_util.h"
#include "common/read_failure.h"
#include "common/record_array.h"
#include "common/record_stack.h"
#include "common/sjis_text.h"
#include "matching/dictionary_loaders.h"
#include "matching/match_driver.h"
#include "matching/match_entries.h"
#include "matching/normalize.h"
#include "matching/result_channel.h"
#include "plat/file.h"
#include "plat/path.h"
#include "tabledb/change_code_index.h"
#include "tabledb/change_history.h"
#include "tabledb/dictionaries.h"
#include "tabledb/name_index.h"
#include "tabledb/place_code_registry.h"
#include "tool/keyword_numbers.h"
#include "tool/keyword_rows.h"
#include "tool/result_sink.h"

namespace {

// Formats for SetMessage. The registry reset failure reuses the memory message, with the registry
// name as its argument.
constexpr const char* kInvalidParameter = kMsgInvalidParameter;
constexpr const char* kFileOpenError = kMsgFileOpen;
constexpr const char* kNoData = kMsgNoTargetData;
constexpr const char* kRegistryInitError = kMsgMemory;
// Appended to the data folder, with its backslash, as the datum parameter file when output options
// are set.
constexpr char kDatumParameterFile[] = "TKY2JGD.PAR";
constexpr char kFullWidthBlank[] = "　";
constexpr char kOazaWord[] = "大字";
// Each prefecture order line is cut to this many bytes before it is parsed as a number.
constexpr int kOrderLineSize = 512;

// Dataset name used by every entry that takes none. SetKeywordSearchDataset sets it, and each
// KeywordQuery reads it when it is built.
std::string g_dataset = "VRG_BASIC";

// Every full-width blank of the text turned into " " (whole characters).
std::string FullWidthBlanksToBlanks(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    const unsigned char b = static_cast<unsigned char>(*p);
    // A byte from 0x81 to 0x9F, or from 0xE0 up, opens a two-byte character unless the next byte
    // is the terminator. A lone lead byte at the end is then copied as one byte, and the scan
    // never reads past the end.
    const int len = ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && p[1] != '\0' ? 2 : 1;
    if (len == 2 && std::memcmp(p, kFullWidthBlank, 2) == 0)
      out += ' ';
    else
      out.append(p, static_cast<std::size_t>(len));
    p += len;
  }
  return out;
}

// The text without its leading and trailing ASCII blanks.
std::string TrimmedCopy(const std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return text.substr(b, e - b);
}

// NormalizeSearchWords on a text of any length.
void NormalizeWords(CCharDictionary* unification, CRecordList* replacements, std::string* text) {
  // NormalizeSearchWords works inside a fixed buffer of the size it is given. Four times the text
  // plus 1024 zero bytes leaves it room beyond the text and keeps the result terminated; the text
  // is read back up to the first NUL.
  std::vector<char> buffer(text->size() * 4 + 1024, '\0');
  std::memcpy(buffer.data(), text->data(), text->size());
  NormalizeSearchWords(unification, replacements, buffer.data(), buffer.size());
  *text = buffer.data();
}

// The record positions of one prefecture's latest name-index search, which
// the stage after it reads.
using WorkPositions = std::vector<uint32_t>;

// Names the file from the pattern QVAD%02d plus the tail, numbered by the prefecture in the
// folder. For example, prefecture 7 with "_CD2.INX" gives QVAD07_CD2.INX.
std::string PrefectureFile(const std::string& folder, int32_t prefecture, const char* tail) {
  return NumberedFilePath(folder, (std::string("QVAD%02d") + tail).c_str(), prefecture);
}

// One prefecture's stages; the row count so far, or a negative value.
struct PrefectureSearch {
  // Shared stage arguments. Its text pointers point into SearchKeywordSteps' strings, so those
  // strings must outlive every stage.
  KeywordStageArgs args;
  // The index key from BuildIndexKey. Run searches both the municipality and the oaza index with
  // it.
  std::string key;
  // The index files of this prefecture. The municipality and oaza indexes are chosen by kana; cd5
  // is the municipality filter; cd2 serves the oaza and number stages. cd4 is set only by
  // TypeStages for search types 3 and 4.
  std::string cityIndexSif, oazaIndexSif, cd2, cd4, cd5;

  // The name-index search into the work positions; false (message set) on
  // failure.
  bool IndexSearch(WorkPositions& work, const std::string& index) const {
    // A nonzero result from SearchNameIndexToPositions counts as success. The character-pair and
    // all-words options are the same for every search.
    return SearchNameIndexToPositions(&work, index.c_str(), args.databasePath, key.c_str(),
                                      kNameIndexCharacterPair, kNameIndexAllWords,
                                      args.message) != 0;
  }

  // Municipality stage (with the oaza filter unless filter is false), then
  // for representative 1 or 0 the oaza stage. 1 go on, 0 stop (interrupted),
  // -1 failure.
  int Run(WorkPositions& work, bool filter, int32_t representative) const {
    // The municipality stage reads the positions this search just put into work, so the search
    // must come first.
    if (!IndexSearch(work, cityIndexSif)) return -1;
    // An empty path in place of cd5 turns the oaza filter off.
    int result = WriteMunicipalityHitsFor(work, filter ? cd5.c_str() : "", args);
    if (result < 0) return -1;
    // Interruption is checked after each stage that writes, so a stop keeps the rows already
    // written and returns 0, not -1.
    if (*args.interrupted == 1) return 0;
    // Representative -1 ends after the municipality stage. Search type 0 and every number sequence
    // call Run this way.
    if (representative < 0) return 1;
    // The oaza index is searched anew, so work now holds oaza positions for the oaza stage.
    if (!IndexSearch(work, oazaIndexSif)) return -1;
    result = WriteOazaHitsFor(work, representative, cd2.c_str(), args);
    if (result < 0) return -1;
    return *args.interrupted == 1 ? 0 : 1;
  }
};

// Names the change file QAD_CH%02d plus the extension. For example, prefecture 13 with ".CDB"
// gives QAD_CH13.CDB.
std::string ChangeFile(const std::string& folder, int32_t prefecture, const char* extension) {
  return NumberedFilePath(folder, (std::string("QAD_CH%02d") + extension).c_str(), prefecture);
}

// The stage sequences of search types 3 and 4 for one prefecture; each
// answers 1 go on, 0 stop (interrupted), -1 failure.
struct NumberStages {
  // Copied in each Call, so the prefecture-wide words and key in s stay unchanged between calls.
  const PrefectureSearch& s;
  // The single positions vector, shared with every stage of every prefecture.
  WorkPositions& work;
  // The split search words, numbered from 1 by WordsWithout and by the number analyses.
  const std::vector<std::string>& words;
  // Registries A and C go to every number stage. B is added only for the marked-word calls of
  // MarkedWords.
  CPlaceCodeRegistry* registryA;
  CPlaceCodeRegistry* registryB;
  CPlaceCodeRegistry* registryC;

  // The words without word n (and without word m), then the extra text.
  std::string WordsWithout(int n, int m = 0, const std::string& extra = "") const {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Words are numbered from 1, so n = 0 removes none. For example, words {a, b, c} with n = 2
      // and extra "x" give "a c x".
      const int w = static_cast<int>(i) + 1;
      if (w == n || w == m) continue;
      if (!out.empty()) out += ' ';
      out += words[i];
    }
    if (!extra.empty()) (out += ' ') += extra;
    return out;
  }

  // After a change file's Open failed: true when the file is missing or is
  // no change file (the stages go on without it); false, with the reader's
  // "ファイルオープンエラー!(%s)", when it is there but did not open.
  template <typename Reader>
  bool OpenedOrMissing(const Reader& reader, const char* message) const {
    if (!IsOpenFailure(reader.OpenError())) return true;
    // The reader's open message is copied to the caller's message buffer only here. Otherwise it
    // stays in the scratch buffer.
    SetMessage(s.args.message, "%s", message);
    return false;
  }

  // Index search in the oaza index with the words' key, then the stage
  // (block or change) with those words. 1 also when the key is empty.
  template <typename Stage>
  int Call(const std::string& callWords, bool keyNeeded, Stage stage) const {
    // The copy lets this call's words and key differ from the prefecture's without changing s.
    PrefectureSearch call = s;
    call.args.words = callWords.c_str();
    // The key comes from the reduced words. When these split into nothing, BuildIndexKey falls
    // back to the municipality restriction.
    BuildIndexKey(call.key, callWords.c_str(), s.args.prefectureRestriction,
                  s.args.municipalityRestriction);
    // With keyNeeded, an empty key skips the call as success. Without it, the index search runs
    // even on an empty key.
    if (keyNeeded && TrimmedCopy(call.key).empty()) return 1;
    // Every number call searches the oaza index, replacing what the previous stage left in work.
    if (!call.IndexSearch(work, s.oazaIndexSif)) return -1;
    // The stage receives the copy's arguments, so it sees the reduced words, not the full ones.
    const int result = stage(call.args);
    if (result < 0) return -1;
    return *s.args.interrupted == 1 ? 0 : 1;
  }

  // The call of a number stage with the numbers n.
  auto Stage(decltype(&WriteBlockHitsFor) stage, const KeywordNumberArgs& n) const {
    return [this, stage, n](const KeywordStageArgs& args) {
      return stage(work, s.cd2.c_str(), s.cd4.c_str(), args, n);
    };
  }

  // Search type 3: a filtered municipality stage, one block stage with all words, then either the
  // hyphen word or each numeral and trailing-number word, each as a call without that word.
  int Blocks(const BlockNumberWords& numbers, const std::string& cdiPath) const {
    CChangeCodeIndex codeIndex;
    // Open writes its message here. The message reaches the caller only when the file exists but
    // failed to open.
    char scratch[kMessageSize];
    // The code index is opened only for index kind 2 with change history in use. A missing file
    // leaves it closed and the stages run without it.
    if (s.args.context->GetIndexKind() == 2 && s.args.context->UsesChangeHistory() &&
        !codeIndex.Open(cdiPath.c_str(), scratch) && !OpenedOrMissing(codeIndex, scratch))
      return -1;
    KeywordNumberArgs base;
    base.registryA = registryA;
    base.registryC = registryC;
    // codeIndex lives in this frame, so the pointer is valid only for the stages called from
    // Blocks.
    base.codeIndex = codeIndex.IsOpen() ? &codeIndex : nullptr;
    int r = s.Run(work, true, -1);
    if (r <= 0) return r;
    auto block = [&](const KeywordNumberArgs& n) { return Stage(WriteBlockHitsFor, n); };
    r = Call(WordsWithout(0), false, block(base));
    if (r <= 0) return r;
    // Only the first block call keeps firstCall as set in base. Every later call is marked as not
    // first.
    base.firstCall = 0;
    // A hyphen word takes precedence: its single call is the answer, and numerals and trailing
    // numbers are not tried.
    if (numbers.hyphenWord != 0) {
      KeywordNumberArgs n = base;
      const std::string value = FullWidthNumber(numbers.hyphenValue);
      n.azaText = numbers.hyphenHead.c_str();
      n.blockNumber = value.c_str();
      n.numberMode = 1;
      // The hyphen word is replaced by its head, which is also the aza text. The value goes as a
      // full-width block number in mode 1.
      return Call(WordsWithout(numbers.hyphenWord, 0, numbers.hyphenHead), true, block(n));
    }
    for (const auto& numeral : numbers.numerals) {
      KeywordNumberArgs n = base;
      const std::string value = FullWidthNumber(numeral.value);
      n.blockNumber = value.c_str();
      r = Call(WordsWithout(numeral.word), true, block(n));
      if (r <= 0) return r;
    }
    for (const auto& trailing : numbers.trailing) {
      KeywordNumberArgs n = base;
      // trailing.word is 1-based, hence the -1. The head is the word's first headLength bytes; for
      // example, headLength 3 on a 5-byte word keeps its first 3 bytes.
      const std::string head =
          words[static_cast<std::size_t>(trailing.word - 1)].substr(0, trailing.headLength);
      const std::string value = FullWidthNumber(trailing.value);
      n.azaText = head.c_str();
      n.blockNumber = value.c_str();
      n.numberMode = 1;
      // The word is dropped and its head appended, so the key still holds the name part without
      // the number.
      r = Call(WordsWithout(trailing.word, 0, head), true, block(n));
      if (r <= 0) return r;
    }
    return 1;
  }

  // Search type 4: nothing unless the context uses change history. The change history (CDB with
  // CIX) and the code index are opened as available, and one change stage runs with all words. The
  // number words are then tried according to how many hyphens the analysis found.
  int Changes(const ChangeNumberWords& numbers, const std::string& cdb, const std::string& cix,
              const std::string& cdi) const {
    if (!s.args.context->UsesChangeHistory()) return 1;
    CChangeHistory history;
    CChangeCodeIndex codeIndex;
    char scratch[kMessageSize];
    // A missing history file is tolerated. A history that exists but fails to open ends the
    // prefecture with -1.
    if (!history.Open(cdb.c_str(), cix.c_str(), scratch) && !OpenedOrMissing(history, scratch))
      return -1;
    // The code index is needed when there is no history, or when the index kind is 2.
    if ((!history.IsOpen() || s.args.context->GetIndexKind() == 2) &&
        !codeIndex.Open(cdi.c_str(), scratch) && !OpenedOrMissing(codeIndex, scratch))
      return -1;
    // With neither file open there is nothing to look up, so the prefecture counts as done.
    if (!history.IsOpen() && !codeIndex.IsOpen()) return 1;
    KeywordNumberArgs base;
    base.registryA = registryA;
    base.registryC = registryC;
    base.history = history.IsOpen() ? &history : nullptr;
    base.codeIndex = codeIndex.IsOpen() ? &codeIndex : nullptr;
    // Mode 2 is the base for the all-words call and for the marked-word calls.
    base.numberMode = 2;
    int r = s.Run(work, true, -1);
    if (r <= 0) return r;
    auto change = [&](const KeywordNumberArgs& n) { return Stage(WriteChangeHitsFor, n); };
    r = Call(WordsWithout(0), false, change(base));
    if (r <= 0) return r;
    base.firstCall = 0;
    // No hyphen: the words themselves are matched against the history's number names.
    if (numbers.hyphenCount == 0) return MarkedWords(base, history, change);
    // Two hyphens: one mode 3 call with head, first and second number. The key is not required,
    // and this call's result is the answer.
    if (numbers.hyphenCount == 2) {
      KeywordNumberArgs n = base;
      n.azaText = numbers.head.c_str();
      n.firstNumber = numbers.first.c_str();
      n.secondNumber = numbers.second.c_str();
      n.numberMode = 3;
      r = Call(WordsWithout(numbers.word, 0, numbers.head), false, change(n));
      return r;
    }
    // Any other hyphen count tries two readings. Mode 4 takes the head as aza text and the first
    // part as a number. Mode 5 takes head and first as the two numbers, with the word dropped and
    // no head appended.
    KeywordNumberArgs a = base;
    a.azaText = numbers.head.c_str();
    a.firstNumber = numbers.first.c_str();
    a.numberMode = 4;
    r = Call(WordsWithout(numbers.word, 0, numbers.head), true, change(a));
    if (r <= 0) return r;
    KeywordNumberArgs b = base;
    b.firstNumber = numbers.head.c_str();
    b.secondNumber = numbers.first.c_str();
    b.numberMode = 5;
    return Call(WordsWithout(numbers.word), true, change(b));
  }

  // Hyphen count 0: the words that can be a first or a second number name.
  template <typename Change>
  int MarkedWords(const KeywordNumberArgs& base, CChangeHistory& history, Change change) const {
    // Bit 1 marks a first-number name and bit 2 a second-number name. Without an open history
    // every mark stays 0, no call is made and the answer is 1.
    std::vector<int> marks(words.size(), 0);
    std::vector<std::string> numbers(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (history.IsOpen()) {
        if (history.IsFirstNumberName(words[i].c_str())) marks[i] |= 1;
        if (history.IsSecondNumberName(words[i].c_str())) marks[i] |= 2;
      }
      const int32_t value = NumeralWordValue(words[i]);
      // A numeral word goes to the stages as its full-width number; any other word goes as it
      // stands.
      numbers[i] = value >= 0 ? FullWidthNumber(value) : words[i];
    }
    KeywordNumberArgs withB = base;
    withB.registryB = registryB;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (marks[i] == 0) continue;
      bool seen = false;
      // A word equal to an earlier marked word is skipped, so the same text is never searched
      // twice on its own.
      for (std::size_t j = 0; j < i; ++j) seen = seen || (marks[j] != 0 && words[j] == words[i]);
      if (seen) continue;
      const int word = static_cast<int>(i) + 1;
      // A word marked with both bits gets two calls: once as a first number, once as a second.
      for (const int bit : {1, 2}) {
        if ((marks[i] & bit) == 0) continue;
        KeywordNumberArgs n = withB;
        (bit == 1 ? n.firstNumber : n.secondNumber) = numbers[i].c_str();
        const int r = Call(WordsWithout(word), true, change(n));
        if (r <= 0) return r;
      }
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        const int wi = static_cast<int>(i) + 1, wj = static_cast<int>(j) + 1;
        KeywordNumberArgs n = withB;
        // Each pair i < j is tried once, with i as the first and j as the second number when the
        // marks allow. The reverse is used only when the two numbers differ. For example, w1
        // marked 2 and w2 marked 1 give first w2 and second w1, on words without both.
        if ((marks[i] & 1) && (marks[j] & 2)) {
          n.firstNumber = numbers[i].c_str();
          n.secondNumber = numbers[j].c_str();
        } else if ((marks[j] & 1) && (marks[i] & 2) && numbers[i] != numbers[j]) {
          n.firstNumber = numbers[j].c_str();
          n.secondNumber = numbers[i].c_str();
        } else {
          continue;
        }
        const int r = Call(WordsWithout(wi, wj), true, change(n));
        if (r <= 0) return r;
      }
    }
    return 1;
  }
};

}  // namespace

// ---- Helpers ----

int LoadPrefectureOrder(const char* fileName, int32_t order[48], char* message) {
  // order[0] stays 0 and is never read. Without a file, order[1..47] is 1..47.
  for (int32_t i = 0; i <= 47; ++i) order[i] = i;
  if (!fileName || !*fileName) return 1;
  plat::File file;
  if (!OpenTextFileForRead(&file, fileName)) {
    SetMessage(message, kFileOpenError, fileName);
    return 0;
  }
  bool listed[48] = {};
  int next = 1;
  std::string line;
  while (file.ReadString(line)) {
    // Long lines are cut before parsing, so a line over the limit is parsed from its first 512
    // bytes only.
    if (line.size() > kOrderLineSize) line.resize(kOrderLineSize);
    int32_t p = 0;
    // Lines that are not a number from 1 to 47, and prefectures already listed, are skipped.
    if (!ParseIntInRange(line.c_str(), &p, 1, 47) || listed[p]) continue;
    listed[p] = true;
    // next never passes 47: each prefecture is placed at most once, here or in the fill below.
    order[next++] = p;
  }
  // A read that failed is no end of the list: the order would be another.
  if (file.Failed()) {
    SetMessage(message, kMsgFileRead, fileName);
    return 0;
  }
  // Unlisted prefectures follow in ascending order. For example, lines "13", "13", "1" and "x"
  // give 13, 1, 2, ..., 12, 14, ..., 47.
  for (int32_t p = 1; p <= 47; ++p) {
    if (!listed[p]) order[next++] = p;
  }
  return 1;
}

// Joins the split words with single blanks; the prefecture text is not read. When the words split
// into nothing, the municipality restriction's words become the key.
std::string& BuildIndexKey(std::string& out, const char* words, const char* /*prefecture*/,
                           const char* municipalityRestriction) {
  std::vector<std::string> parts = SplitKeywordWords(words);
  if (parts.empty()) parts = SplitKeywordWords(municipalityRestriction);
  out.clear();
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

// Drops the n-th split word, counting from 1; an n outside the range keeps every word. The rest
// are joined with single blanks.
std::string& RemoveWordAt(const char* text, int n, std::string& out) {
  const std::vector<std::string> words = SplitKeywordWords(text);
  out.clear();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (static_cast<int>(i) + 1 == n) continue;
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

int DeleteFileIfExists(const char* path) {
  // Null or absent counts as success (1). Otherwise the result is RemoveFile's.
  if (!path || !plat::path::PathExists(path)) return 1;
  return RemoveFile(path);
}

// ---- Driver ----

namespace {

// The search words and the two restriction texts as the stages take them
// (full-width blanks turned into blanks, normalized), and whether they are
// read as kana.
struct KeywordTexts {
  std::string words;
  std::string prefecture;
  std::string municipality;
  // Starts as kana. It is cleared when any non-empty text is not a kana reading, and can be
  // overridden by the context's text kind.
  int32_t kana = 1;

  // True only when all three texts are blanks or empty after normalization. The search then
  // returns 0 without reading any prefecture.
  bool Empty() const {
    return TrimmedCopy(words).empty() && TrimmedCopy(prefecture).empty() &&
           TrimmedCopy(municipality).empty();
  }
};

// The stages of the search type for one prefecture (whose key is set):
// 1 go on, 0 stop (interrupted), -1 failure.
struct TypeStages {
  // 0 to 4, already checked by SearchKeywordSteps.
  int32_t searchType;
  const std::string& folder;
  const std::vector<std::string>& words;
  const BlockNumberWords& blockNumbers;
  const ChangeNumberWords& changeNumbers;
  CPlaceCodeRegistry* registries;  // three
  char* message;

  // Type 0 is the municipality stage without filter. Types 1 and 2 are the filtered municipality
  // stage followed by the oaza stage with representative 1 or 0; for example, type 2 runs
  // s.Run(work, true, 0). Types 3 and 4 are the number sequences.
  int Run(PrefectureSearch& s, WorkPositions& work, int32_t p) const {
    if (searchType <= 2)
      return searchType == 0 ? s.Run(work, false, -1) : s.Run(work, true, searchType == 1 ? 1 : 0);
    // The registries are reset for each prefecture before the number stages, so codes registered
    // earlier do not carry over. B is reset only for type 4, the only type that passes it.
    if (!registries[0].ResetBuckets() || (searchType == 4 && !registries[1].ResetBuckets())) {
      SetMessage(message, kRegistryInitError, "地名コード登録初期化");
      return -1;
    }
    s.cd4 = PrefectureFile(folder, p, "_CD4.INX");
    NumberStages stages{s, work, words, &registries[0], &registries[1], &registries[2]};
    if (searchType == 3) return stages.Blocks(blockNumbers, ChangeFile(folder, p, ".CDI"));
    return stages.Changes(changeNumbers, ChangeFile(folder, p, ".CDB"),
                          ChangeFile(folder, p, ".CIX"), ChangeFile(folder, p, ".CDI"));
  }
};

}  // namespace

namespace {

int SearchKeywordSteps(const char* searchText, const char* dataFolder, CAdrsContext* context,
                       int32_t searchType, CCharDictionary* unification, CRecordList* replacements,
                       int32_t rowLimit, int32_t* interrupted, char* message,
                       const char* prefectureRestriction, const char* municipalityRestriction,
                       int32_t restrictionMode, const char* prefectureOrderFile) {
  // A search type outside 0 to 4 is answered as no rows, not as a failure.
  if (searchType < 0 || searchType > 4) return 0;
  KeywordTexts t;
  // The restriction texts are taken only in mode 1. In any other mode they stay empty.
  if (restrictionMode == 1) {
    t.prefecture = FullWidthBlanksToBlanks(prefectureRestriction ? prefectureRestriction : "");
    t.municipality =
        FullWidthBlanksToBlanks(municipalityRestriction ? municipalityRestriction : "");
  }
  const std::string text = searchText ? searchText : "";
  // In output style 2, the restrictions and the text, joined without any blanks, must pass
  // CheckSearchTextKind. Otherwise the answer is 0 rows.
  if (context->GetOutputStyle() == 2) {
    std::string whole = FullWidthBlanksToBlanks((t.prefecture + t.municipality + text).c_str());
    std::string compact;
    for (char c : whole)
      if (c != ' ') compact += c;
    if (!CheckSearchTextKind(context, compact.c_str())) return 0;
  }
  int32_t order[48];
  // The order is read before any prefecture file is opened. An unreadable order file fails the
  // whole search.
  if (!LoadPrefectureOrder(prefectureOrderFile, order, message)) return -1;

  t.words = FullWidthBlanksToBlanks(text.c_str());
  // Each non-empty text is tested for kana before it is normalized, so the test sees the caller's
  // characters.
  for (std::string* part : {&t.words, &t.prefecture, &t.municipality}) {
    if (TrimmedCopy(*part).empty()) continue;
    if (!IsKanaReadingText(part->c_str())) t.kana = 0;
    NormalizeWords(unification, replacements, part);
  }
  int32_t kind = 0;
  // A text kind given by the context overrides the test: kind 1 means not kana, any other kind
  // means kana.
  if (context->GetOutputStyle() == 2 && context->GetSearchTextKind(&kind))
    t.kana = kind == 1 ? 0 : 1;
  if (t.Empty()) return 0;
  // The words and their number analyses are computed once and shared by every prefecture.
  const std::vector<std::string> wordList = SplitKeywordWords(t.words.c_str());
  const BlockNumberWords blockNumbers = AnalyzeBlockNumbers(wordList);
  const ChangeNumberWords changeNumbers = AnalyzeChangeNumbers(wordList);
  // Three registries, shared across prefectures and reset per prefecture by TypeStages.
  CPlaceCodeRegistry registries[3];

  const std::string folder = dataFolder ? dataFolder : "";
  const TypeStages stages{searchType,    folder,     wordList, blockNumbers,
                          changeNumbers, registries, message};
  // One count for the whole search, so the result is the total of rows from every prefecture.
  int32_t counter = 0;
  *interrupted = 0;
  WorkPositions work;
  for (int i = 1; i <= 47; ++i) {
    // Prefectures are visited in the loaded order, from order[1] to order[47].
    const int32_t p = order[i];
    const std::string database = PrefectureFile(folder, p, ".NDB");
    // A prefecture without its .NDB file is skipped.
    if (!FileIsThere(database.c_str())) continue;
    PrefectureSearch s;
    s.args.context = context;
    // Points into database, which lives only for this iteration, as long as the stages run.
    s.args.databasePath = database.c_str();
    s.args.unification = unification;
    s.args.replacements = replacements;
    s.args.counter = &counter;
    s.args.limit = rowLimit;
    s.args.interrupted = interrupted;
    s.args.message = message;
    s.args.prefectureRestriction = t.prefecture.c_str();
    s.args.municipalityRestriction = t.municipality.c_str();
    s.args.words = t.words.c_str();
    s.args.kana = t.kana;
    s.args.restrictionMode = restrictionMode;
    // Kana searches use the H-prefixed index files.
    s.cityIndexSif = PrefectureFile(folder, p, t.kana ? "_HSHI.SIF" : "_SHI.SIF");
    s.oazaIndexSif = PrefectureFile(folder, p, t.kana ? "_HOAZA.SIF" : "_OAZA.SIF");
    s.cd2 = PrefectureFile(folder, p, "_CD2.INX");
    s.cd5 = PrefectureFile(folder, p, "_CD5.INX");
    BuildIndexKey(s.key, t.words.c_str(), t.prefecture.c_str(), t.municipality.c_str());
    // A prefecture whose key is blank is skipped, not failed.
    if (TrimmedCopy(s.key).empty()) continue;

    const int result = stages.Run(s, work, p);
    if (result < 0) return -1;
    // On interruption, the rows counted so far are the answer.
    if (result == 0) return counter;
  }
  return counter;
}

}  // namespace

int SearchByKeyword(const char* searchText, const char* dataFolder, CAdrsContext* context,
                    int32_t searchType, CCharDictionary* unification, CRecordList* replacements,
                    int32_t rowLimit, int32_t* interrupted, char* message,
                    const char* prefectureRestriction, const char* municipalityRestriction,
                    int32_t restrictionMode, const char* prefectureOrderFile) {
  // A data file whose read failed is the answer, never rows that passed
  // over what it could not read (common/read_failure.h).
  const ReadFailureScope reads;
  // The scope covers the whole search, so a failed read in any prefecture's files decides the
  // result through Answer.
  return ReadFailureScope::Answer(
      SearchKeywordSteps(searchText, dataFolder, context, searchType, unification, replacements,
                         rowLimit, interrupted, message, prefectureRestriction,
                         municipalityRestriction, restrictionMode, prefectureOrderFile),
      message, -1);
}

// ---- Entry core ----

int KeywordSearchCore(CAdrsContext* context, int32_t searchType, char* searchText,
                      const char* dataFolder, int32_t rowLimit, int32_t* interrupted, char* message,
                      const char* prefectureRestriction, const char* municipalityRestriction,
                      int32_t restrictionMode, const char* datasetName,
                      const char* prefectureOrderFile) {
  // A null text, or one longer than the limit, is rejected before anything is read. The message
  // names the search string.
  if (!searchText || std::strlen(searchText) > static_cast<std::size_t>(kKeywordTextMaxLength)) {
    SetMessage(message, kInvalidParameter, "検索文字列");
    return 0;
  }
  if (!interrupted) {
    SetMessage(message, kInvalidParameter, "検索中断フラグ");
    return 0;
  }
  *interrupted = 0;
  // Null restrictions are taken as empty, so they pass the length check and the later texts.
  const char* prefR = prefectureRestriction ? prefectureRestriction : "";
  const char* cityR = municipalityRestriction ? municipalityRestriction : "";
  if (std::strlen(prefR) > static_cast<std::size_t>(kKeywordTextMaxLength) ||
      std::strlen(cityR) > static_cast<std::size_t>(kKeywordTextMaxLength)) {
    SetMessage(message, kInvalidParameter, "検索文字列");
    return 0;
  }
  // The folder keeps its trailing backslash, so every file name can be appended directly.
  const std::string folder = FolderWithBackslash(dataFolder);

  SearchDictionaries d;
  // The dictionaries are loaded on every call. If they fail, the answer is 0 with Load's message.
  if (!d.Load(folder, message)) return 0;
  PrepareContextForDataset(context, datasetName, folder.c_str());

  int result = SearchByKeyword(searchText, folder.c_str(), context, searchType, d.Unification(),
                               d.Replacements(), rowLimit, interrupted, message, prefR, cityR,
                               restrictionMode, prefectureOrderFile);
  // A failure leaves the message set by the search and answers 0.
  if (result < 0) return 0;
  // Only a search with no rows, whose text holds "大字", is retried. The word is removed from the
  // caller's buffer in place, so the caller sees the changed text; the length bound is enough
  // because removal only shortens it. For example, "大字X" becomes "X".
  if (result == 0 && FindSubstring(kOazaWord, searchText) != 0) {
    ReplaceAll(searchText, kOazaWord, "", std::strlen(searchText) + 1);
    result = SearchByKeyword(searchText, folder.c_str(), context, searchType, d.Unification(),
                             d.Replacements(), rowLimit, interrupted, message, prefR, cityR,
                             restrictionMode, prefectureOrderFile);
    if (result < 0) return 0;
  }
  // Any row found answers 1 and clears the message.
  if (result > 0) {
    if (message) message[0] = '\0';
    return 1;
  }
  // The no-data message names the text as last searched, after any removal.
  SetMessage(message, kNoData, searchText);
  return 0;
}

int KeywordSearchWithOptions(CAdrsContext* context, int32_t searchType, char* searchText,
                             const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                             char* message, const char* prefectureRestriction,
                             const char* municipalityRestriction, int32_t restrictionMode,
                             const char* datasetName, int32_t searchTextKind, int32_t datum,
                             int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                             int32_t readingFormat, const char* prefectureOrderFile) {
  // Checked options come first; on bad options nothing is searched.
  if (!SetOutputOptions(context, message, searchTextKind, datum, coordinateFormat, chomeFormat,
                        numberFormat, readingFormat))
    return 0;
  // Output style 2 turns on the text-kind check and the kind override in SearchKeywordSteps.
  context->SetOutputStyle(2);
  context->SetDatumParameterFile((FolderWithBackslash(dataFolder) + kDatumParameterFile).c_str());
  return KeywordSearchCore(context, searchType, searchText, dataFolder, rowLimit, interrupted,
                           message, prefectureRestriction, municipalityRestriction, restrictionMode,
                           datasetName, prefectureOrderFile);
}

// ---- Entries ----

namespace {

// Everything a keyword search takes. Every entry fills it from its own
// arguments; the short forms leave what they do not take as it stands (no
// restriction, the dataset set by SetKeywordSearchDataset, no prefecture
// order file, the context's output options as they are).
struct KeywordQuery {
  int32_t searchType = 0;
  char* searchText = nullptr;
  const char* dataFolder = nullptr;
  int32_t rowLimit = 0;
  int32_t* interrupted = nullptr;
  char* message = nullptr;
  const char* prefectureRestriction = "";
  const char* municipalityRestriction = "";
  int32_t restrictionMode = 0;
  // Read when the query is built, so a later SetKeywordSearchDataset does not change a query
  // already made.
  const char* datasetName = GetKeywordSearchDataset();
  const char* prefectureOrderFile = "";
  // The six output options, set first (and checked) when withOptions.
  bool withOptions = false;
  int32_t searchTextKind = 0;
  int32_t datum = 0;
  int32_t coordinateFormat = 0;
  int32_t chomeFormat = 0;
  int32_t numberFormat = 0;
  int32_t readingFormat = 0;

  KeywordQuery(int32_t type, char* text, const char* folder, int32_t limit, int32_t* flag,
               char* msg)
      : searchType(type),
        searchText(text),
        dataFolder(folder),
        rowLimit(limit),
        interrupted(flag),
        message(msg) {}

  // Mode 1 by default, the mode the restricted forms use.
  KeywordQuery& Restricted(const char* prefecture, const char* municipality, int32_t mode = 1) {
    prefectureRestriction = prefecture;
    municipalityRestriction = municipality;
    restrictionMode = mode;
    return *this;
  }
  KeywordQuery& Dataset(const char* name, const char* orderFile) {
    datasetName = name;
    prefectureOrderFile = orderFile;
    return *this;
  }
  // Keeps the dataset as it stands and sets only the order file.
  KeywordQuery& Ordered(const char* orderFile) { return Dataset(datasetName, orderFile); }
  KeywordQuery& Options(int32_t kind, int32_t outDatum, int32_t coordinate, int32_t chome,
                        int32_t number, int32_t reading) {
    withOptions = true;
    searchTextKind = kind;
    datum = outDatum;
    coordinateFormat = coordinate;
    chomeFormat = chome;
    numberFormat = number;
    readingFormat = reading;
    return *this;
  }
};

// The one run of every entry: the query's search into the sink.
int RunKeywordSearch(ResultSink&& sink, const KeywordQuery& q) {
  // The context comes from RunOnSink. withOptions decides whether the output options are set
  // before the core runs.
  return RunOnSink(sink, q.message, [&q](CAdrsContext* context) {
    if (!q.withOptions) {
      return KeywordSearchCore(context, q.searchType, q.searchText, q.dataFolder, q.rowLimit,
                               q.interrupted, q.message, q.prefectureRestriction,
                               q.municipalityRestriction, q.restrictionMode, q.datasetName,
                               q.prefectureOrderFile);
    }
    return KeywordSearchWithOptions(context, q.searchType, q.searchText, q.dataFolder, q.rowLimit,
                                    q.interrupted, q.message, q.prefectureRestriction,
                                    q.municipalityRestriction, q.restrictionMode, q.datasetName,
                                    q.searchTextKind, q.datum, q.coordinateFormat, q.chomeFormat,
                                    q.numberFormat, q.readingFormat, q.prefectureOrderFile);
  });
}

}  // namespace

// The plain forms take restrictions, dataset and order file, but no output options.
// KeywordSearchCore runs without SetOutputOptions.
int KeywordSearchPlainToFile(const char* resultFile, int32_t searchType, char* searchText,
                             const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                             char* message, const char* prefectureRestriction,
                             const char* municipalityRestriction, int32_t restrictionMode,
                             const char* datasetName, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Restricted(prefectureRestriction, municipalityRestriction, restrictionMode)
      .Dataset(datasetName, prefectureOrderFile);
  return RunKeywordSearch(FileSink(resultFile), q);
}
int KeywordSearchPlainToArray(CStringArray* array, int32_t searchType, char* searchText,
                              const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                              char* message, const char* prefectureRestriction,
                              const char* municipalityRestriction, int32_t restrictionMode,
                              const char* datasetName, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Restricted(prefectureRestriction, municipalityRestriction, restrictionMode)
      .Dataset(datasetName, prefectureOrderFile);
  return RunKeywordSearch(ArraySink(array), q);
}
int KeywordSearchPlainToBuffer(char* buffer, int32_t bufferSize, int32_t searchType,
                               char* searchText, const char* dataFolder, int32_t rowLimit,
                               int32_t* interrupted, char* message,
                               const char* prefectureRestriction,
                               const char* municipalityRestriction, int32_t restrictionMode,
                               const char* datasetName, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Restricted(prefectureRestriction, municipalityRestriction, restrictionMode)
      .Dataset(datasetName, prefectureOrderFile);
  return RunKeywordSearch(BufferSink(buffer, bufferSize), q);
}

// These forms also set and check the six output options before the search.
int KeywordSearchToFile(const char* resultFile, int32_t searchType, char* searchText,
                        const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                        char* message, const char* prefectureRestriction,
                        const char* municipalityRestriction, int32_t restrictionMode,
                        const char* datasetName, int32_t searchTextKind, int32_t datum,
                        int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                        int32_t readingFormat, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Restricted(prefectureRestriction, municipalityRestriction, restrictionMode)
      .Dataset(datasetName, prefectureOrderFile)
      .Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(FileSink(resultFile), q);
}
int KeywordSearchToArray(CStringArray* array, int32_t searchType, char* searchText,
                         const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                         char* message, const char* prefectureRestriction,
                         const char* municipalityRestriction, int32_t restrictionMode,
                         const char* datasetName, int32_t searchTextKind, int32_t datum,
                         int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                         int32_t readingFormat, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Restricted(prefectureRestriction, municipalityRestriction, restrictionMode)
      .Dataset(datasetName, prefectureOrderFile)
      .Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(ArraySink(array), q);
}
int KeywordSearchToBuffer(char* buffer, int32_t bufferSize, int32_t searchType, char* searchText,
                          const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                          char* message, const char* prefectureRestriction,
                          const char* municipalityRestriction, int32_t restrictionMode,
                          const char* datasetName, int32_t searchTextKind, int32_t datum,
                          int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                          int32_t readingFormat, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Restricted(prefectureRestriction, municipalityRestriction, restrictionMode)
      .Dataset(datasetName, prefectureOrderFile)
      .Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(BufferSink(buffer, bufferSize), q);
}

void SetKeywordSearchDataset(const char* datasetName) {
  // A null name is stored as an empty name.
  g_dataset = datasetName ? datasetName : "";
}
// The pointer stays valid until the next SetKeywordSearchDataset.
const char* GetKeywordSearchDataset() { return g_dataset.c_str(); }

// The simple forms search with no restriction, the stored dataset and no order file.
int SimpleKeywordSearchPlainToFile(const char* resultFile, int32_t searchType, char* searchText,
                                   const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                                   char* message) {
  return RunKeywordSearch(FileSink(resultFile), KeywordQuery(searchType, searchText, dataFolder,
                                                             rowLimit, interrupted, message));
}
int SimpleKeywordSearchPlainToArray(CStringArray* array, int32_t searchType, char* searchText,
                                    const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                                    char* message) {
  return RunKeywordSearch(ArraySink(array), KeywordQuery(searchType, searchText, dataFolder,
                                                         rowLimit, interrupted, message));
}
int SimpleKeywordSearchPlainToBuffer(char* buffer, int32_t bufferSize, int32_t searchType,
                                     char* searchText, const char* dataFolder, int32_t rowLimit,
                                     int32_t* interrupted, char* message) {
  return RunKeywordSearch(
      BufferSink(buffer, bufferSize),
      KeywordQuery(searchType, searchText, dataFolder, rowLimit, interrupted, message));
}
int SimpleKeywordSearchToFile(const char* resultFile, int32_t searchType, char* searchText,
                              const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                              char* message, int32_t searchTextKind, int32_t datum,
                              int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                              int32_t readingFormat) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(FileSink(resultFile), q);
}
int SimpleKeywordSearchToArray(CStringArray* array, int32_t searchType, char* searchText,
                               const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                               char* message, int32_t searchTextKind, int32_t datum,
                               int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                               int32_t readingFormat) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(ArraySink(array), q);
}
int SimpleKeywordSearchToBuffer(char* buffer, int32_t bufferSize, int32_t searchType,
                                char* searchText, const char* dataFolder, int32_t rowLimit,
                                int32_t* interrupted, char* message, int32_t searchTextKind,
                                int32_t datum, int32_t coordinateFormat, int32_t chomeFormat,
                                int32_t numberFormat, int32_t readingFormat) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(BufferSink(buffer, bufferSize), q);
}

// The ordered forms keep the stored dataset, add an order file and set the output options.
int OrderedKeywordSearchToFile(const char* resultFile, int32_t searchType, char* searchText,
                               const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                               char* message, int32_t searchTextKind, int32_t datum,
                               int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                               int32_t readingFormat, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Ordered(prefectureOrderFile)
      .Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(FileSink(resultFile), q);
}
int OrderedKeywordSearchToArray(CStringArray* array, int32_t searchType, char* searchText,
                                const char* dataFolder, int32_t rowLimit, int32_t* interrupted,
                                char* message, int32_t searchTextKind, int32_t datum,
                                int32_t coordinateFormat, int32_t chomeFormat, int32_t numberFormat,
                                int32_t readingFormat, const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Ordered(prefectureOrderFile)
      .Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(ArraySink(array), q);
}
int OrderedKeywordSearchToBuffer(char* buffer, int32_t bufferSize, int32_t searchType,
                                 char* searchText, const char* dataFolder, int32_t rowLimit,
                                 int32_t* interrupted, char* message, int32_t searchTextKind,
                                 int32_t datum, int32_t coordinateFormat, int32_t chomeFormat,
                                 int32_t numberFormat, int32_t readingFormat,
                                 const char* prefectureOrderFile) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  q.Ordered(prefectureOrderFile)
      .Options(searchTextKind, datum, coordinateFormat, chomeFormat, numberFormat, readingFormat);
  return RunKeywordSearch(BufferSink(buffer, bufferSize), q);
}

// The restricted forms take the two texts with restriction mode 1.
int RestrictedKeywordSearchPlainToFile(const char* resultFile, int32_t searchType, char* searchText,
                                       const char* dataFolder, int32_t rowLimit,
                                       int32_t* interrupted, char* message,
                                       const char* prefectureRestriction,
                                       const char* municipalityRestriction) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  // Restricted returns the query itself, so the restricted query passes straight to the run.
  return RunKeywordSearch(FileSink(resultFile),
                          q.Restricted(prefectureRestriction, municipalityRestriction));
}
int RestrictedKeywordSearchPlainToArray(CStringArray* array, int32_t searchType, char* searchText,
                                        const char* dataFolder, int32_t rowLimit,
                                        int32_t* interrupted, char* message,
                                        const char* prefectureRestriction,
                                        const char* municipalityRestriction) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  return RunKeywordSearch(ArraySink(array),
                          q.Restricted(prefectureRestriction, municipalityRestriction));
}
int RestrictedKeywordSearchPlainToBuffer(char* buffer, int32_t bufferSize, int32_t searchType,
                                         char* searchText, const char* dataFolder, int32_t rowLimit,
                                         int32_t* interrupted, char* message,
                                         const char* prefectureRestriction,
                                         const char* municipalityRestriction) {
  KeywordQuery q(searchType, searchText, dataFolder, rowLimit, interrupted, message);
  return RunKeywordSearch(BufferSink(buffer, bufferSize),
                          q.Restricted(prefectureRestriction, municipalityRestriction));
}
