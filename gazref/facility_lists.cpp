/*
 * Answers two list requests from a tag tree file in a data folder. One lists the categories named
 * below the words of a category text, optionally only those whose subtree holds a given prefecture
 * and municipality; the other lists the area names below them. Both open the tree, find its STRING
 * node and descend by the non-empty words. Each level passed lowers the depth still to go from 3,
 * so area names always lie four levels below STRING. ListCategories writes the children it reaches
 * as counted rows, while ListAreas writes the sorted, deduplicated names that CollectAreaNames
 * gathers, each split into prefecture and rest. The ResultSink overloads run the same work through
 * RunSearchOnSink.
 */
#include "gazref/facility_lists.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/field_split.h"
#include "common/file_access.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/path_util.h"
#include "common/text_file_ops.h"
#include "gazref/facility_candidates.h"
#include "gazref/facility_search.h"
#include "gazref/facility_tree.h"
#include "gazref/search_sink.h"
#include "matching/match_driver.h"
#include "plat/output_file.h"
#include "tabledb/file_cache.h"
#include "tabledb/tag_db.h"

namespace {

// Labels naming each request in messages and in WriteCountedRow; the third marks failures inside
// CollectAreaNames.
constexpr char kCategoryLabel[] = "BUNRUI_FINDLISTFIRST";
constexpr char kAreaLabel[] = "GYOSEI_FINDLISTFIRST";
constexpr char kCollectLabel[] = "GYOSEI_FINDLISTFIRST_SUB";

constexpr const char* kOpenMessage = kMsgFileOpen;
constexpr const char* kReadMessage = kMsgFileRead;
constexpr char kStoreMessage[] = "検索結果の登録に失敗しました！[%s]";

// Longest name of the area list.
constexpr std::size_t kAreaLineMax = 511;

// Category names ListCategories never lists, matched exactly.
const char* const kExcludedCategories[] = {"公衆トイレ", "使用しない", "その他"};

// Opens the tree and finds its "STRING" node.
int OpenListTree(CTagDb* tree, const char* treePath, TagNode* stringNode, char* msg) {
  if (!tree->Open(treePath)) {
    SetMessage(msg, kOpenMessage, treePath);
    return 0;
  }
  int found = 0;
  // FindTreeGroup's 0 is a read failure, while found 0 means the tree lacks the node; each gets
  // its own message.
  if (!FindTreeGroup(tree, "STRING", stringNode, &found)) {
    SetReadFailureMessage(msg, treePath);
    return 0;
  }
  if (!found) {
    SetMessage(msg, "インデックスのレコードが見つかりません！[INDEX:%s][RECORD:%s]", treePath,
               "STRING");
    return 0;
  }
  return 1;
}

// The first three words of the category text.
int SplitCategoryWords(const char* text, std::string words[3], const char* label, char* msg) {
  auto fields = std::make_unique<CBlankFieldList>();
  fields->Split(TextOrEmpty(text));
  // An empty split is reported with the memory message under the given label.
  if (fields->GetCount() == 0) {
    SetMessage(msg, kMsgMemory, label);
    return 0;
  }
  // The buffer holds the whole text and its NUL, so any field fits; fields are numbered from 1.
  std::string word(std::strlen(TextOrEmpty(text)) + 1, '\0');
  for (int n = 0; n < 3; ++n) {
    fields->GetField(word.data(), n + 1);
    words[n] = word.c_str();
  }
  return 1;
}

// From the "STRING" node down by each non-empty word: *level becomes the
// node whose children are listed, *depth the levels left below them.
// *found 0 when a word names no node. 0 on a read failure.
int DescendByWords(CTagDb* tree, const std::string* words, int wordCount, TagNode* level,
                   int* depth, int* found) {
  *depth = 3;
  *found = 1;
  // Example: words A, empty, C lower the depth twice to 1 and end at C, a child of A; a word
  // naming no child stops at once with *found 0.
  for (int n = 0; n < wordCount; ++n) {
    if (words[n].empty()) continue;
    --*depth;
    if (!FindTreeChild(tree, level->firstChild, words[n].c_str(), level, found)) return 0;
    if (!*found) return 1;
  }
  return 1;
}

// A name that cannot be written as one line of a text file.
bool BreaksLine(const std::string& name) {
  // CR, LF or the 0x1A byte in a name would break or end a line of the written list.
  return name.find_first_of("\r\n\x1a") != std::string::npos;
}

// What writing the leaf names came to.
enum LeafWrite { kLeavesWritten, kLeafNotWritten, kTreeNotRead };

// Adds the names of the nodes `depth` levels below the node (its own at
// depth 0) to the names.
LeafWrite CollectLeafNames(std::vector<std::string>* names, CTagDb* tree, const TagNode& node,
                           const std::string& name, int depth) {
  // One unwritable name stops the whole collection; names pushed before it stay.
  if (depth < 1) {
    if (BreaksLine(name)) return kLeafNotWritten;
    names->push_back(name);
    return kLeavesWritten;
  }
  TreeChain chain(tree, node.firstChild);
  uint32_t child = 0;
  std::string childName;
  TagNode record;
  while (chain.Next(&child, &childName, &record)) {
    const LeafWrite written = CollectLeafNames(names, tree, record, childName, depth - 1);
    if (written != kLeavesWritten) return written;
  }
  // Tells a chain that stopped on a read failure from one that simply ended.
  return chain.Failed() ? kTreeNotRead : kLeavesWritten;
}

}  // namespace

bool SubtreeHasArea(CTagDb* tree, const TagNode& node, const std::string& name,
                    const char* prefecture, const char* municipality, int depth, bool* readFailed) {
  // At the leaf the name is split into prefecture and rest; an empty prefecture matches any leaf,
  // an empty municipality any leaf of the prefecture.
  if (depth < 1) {
    char head[kPrefectureTextSize];
    const char* rest = "";
    SplitPrefectureName(name.c_str(), head, &rest);
    if (*TextOrEmpty(prefecture) == '\0') return true;
    return std::strcmp(prefecture, head) == 0 &&
           (*TextOrEmpty(municipality) == '\0' || std::strcmp(municipality, rest) == 0);
  }
  TreeChain chain(tree, node.firstChild);
  uint32_t child = 0;
  std::string childName;
  TagNode record;
  while (chain.Next(&child, &childName, &record)) {
    if (SubtreeHasArea(tree, record, childName, prefecture, municipality, depth - 1, readFailed))
      return true;
    // A failure flagged below ends the scan, so the caller must check readFailed to tell it from
    // no match.
    if (*readFailed) return false;
  }
  if (chain.Failed()) *readFailed = true;
  return false;
}

int ListCategories(CAdrsContext* output, const char* categoryText, const char* prefecture,
                   const char* municipality, const char* folder, int32_t maximum, int32_t* overflow,
                   char* msg) {
  // A negative maximum is refused before the tree is opened.
  if (maximum < 0) {
    SetMessage(msg, "最大検索数が不正です[%s]", kCategoryLabel);
    return 0;
  }
  int32_t ownOverflow = 0;
  // overflow may be null; the flag is then written to a local.
  if (!overflow) overflow = &ownOverflow;
  const std::string treePath = FolderWithBackslash(folder) + kFacilityListTreeFile;
  CTagDb tree;
  TagNode level;
  std::string words[3];
  if (!OpenListTree(&tree, treePath.c_str(), &level, msg) ||
      !SplitCategoryWords(categoryText, words, kCategoryLabel, msg)) {
    return 0;
  }
  int depth = 3;
  int found = 0;
  // Only the first two words are used, so the area test always looks at least one level down.
  // Example: text "A B" lists the children of B and tests each child's own children.
  if (!DescendByWords(&tree, words, 2, &level, &depth, &found)) {
    SetReadFailureMessage(msg, treePath.c_str());
    return 0;
  }
  // A word naming no node is success with no rows and the overflow flag as the caller left it.
  if (!found) return 1;
  *overflow = 0;
  int64_t count = 0;
  TreeChain chain(&tree, level.firstChild);
  uint32_t node = 0;
  std::string name;
  TagNode record;
  while (chain.Next(&node, &name, &record)) {
    // The area test runs only when a prefecture is given; a municipality alone filters nothing.
    if (*TextOrEmpty(prefecture) != '\0') {
      bool readFailed = false;
      if (!SubtreeHasArea(&tree, record, name, prefecture, municipality, depth, &readFailed)) {
        if (!readFailed) continue;
        SetReadFailureMessage(msg, treePath.c_str());
        return 0;
      }
    }
    bool excluded = false;
    for (const char* skip : kExcludedCategories) excluded = excluded || name == skip;
    if (excluded) continue;
    const RowOutcome outcome =
        WriteCountedRow(output, name.c_str(), &count, maximum, overflow, kCategoryLabel, msg);
    // Reaching the maximum ends the list with success; a failed write returns 0 after the rows
    // before it.
    if (outcome != kRowWritten) return outcome == kRowOverflow ? 1 : 0;
  }
  if (chain.Failed()) {
    SetReadFailureMessage(msg, treePath.c_str());
    return 0;
  }
  return 1;
}

int CollectAreaNames(std::vector<std::string>* names, const char* treePath,
                     const char* categoryText, char* msg) {
  // Emptied first; a failure can leave the names gathered so far.
  names->clear();
  CTagDb tree;
  TagNode level;
  std::string words[3];
  if (!OpenListTree(&tree, treePath, &level, msg) ||
      !SplitCategoryWords(categoryText, words, kCollectLabel, msg)) {
    return 0;
  }
  int depth = 3;
  int found = 0;
  // All three words count here: with three, the children of the third word's node are the area
  // names themselves, at depth 0.
  if (!DescendByWords(&tree, words, 3, &level, &depth, &found)) {
    SetMessage(msg, kReadMessage, treePath);
    return 0;
  }
  if (!found) return 1;
  TreeChain chain(&tree, level.firstChild);
  uint32_t node = 0;
  std::string name;
  TagNode record;
  // A chain that cannot be read (a looping chain, a name too long for a
  // row of the list) is a read failure of the tree.
  while (chain.Next(&node, &name, &record)) {
    // Each child's subtree is walked down to the area level; the two failure kinds get different
    // messages.
    const LeafWrite written = CollectLeafNames(names, &tree, record, name, depth);
    if (written == kTreeNotRead) {
      SetMessage(msg, kReadMessage, treePath);
      return 0;
    }
    if (written == kLeafNotWritten) {
      SetMessage(msg, kStoreMessage, kCollectLabel);
      return 0;
    }
  }
  if (chain.Failed()) {
    SetMessage(msg, kReadMessage, treePath);
    return 0;
  }
  // Sorting by bytes and removing adjacent equals leaves each area once, however many categories
  // hold it.
  std::sort(names->begin(), names->end());
  names->erase(std::unique(names->begin(), names->end()), names->end());
  return 1;
}

int ListAreas(CAdrsContext* output, const char* categoryText, const char* folder, int32_t maximum,
              int32_t* overflow, char* msg) {
  if (maximum < 0) {
    SetMessage(msg, "最大検索数が不正です！[%s]", kAreaLabel);
    return 0;
  }
  int32_t ownOverflow = 0;
  if (!overflow) overflow = &ownOverflow;
  const std::string treePath = FolderWithBackslash(folder) + kFacilityListTreeFile;
  std::vector<std::string> names;
  if (!CollectAreaNames(&names, treePath.c_str(), categoryText, msg)) return 0;
  // The flag is cleared with the first name: a category word that names no
  // node leaves an empty list and the flag as the caller set it.
  int64_t count = 0;
  for (const std::string& line : names) {
    if (count == 0) *overflow = 0;
    // A name too long for a row is a read failure of the tree (the rows
    // before it stay).
    if (line.size() > kAreaLineMax) {
      SetMessage(msg, kReadMessage, treePath.c_str());
      return 0;
    }
    char prefecture[kPrefectureTextSize];
    const char* rest = "";
    // The prefecture part and the rest are joined by a comma into one row.
    SplitPrefectureName(line.c_str(), prefecture, &rest);
    const std::string row = std::string(prefecture) + "," + rest;
    const RowOutcome outcome =
        WriteCountedRow(output, row.c_str(), &count, maximum, overflow, kAreaLabel, msg);
    if (outcome == kRowFailed) return 0;
    // Reaching the maximum stops the rows with success.
    if (outcome == kRowOverflow) break;
  }
  return 1;
}

// Hands RunSearchOnSink the label, a message text, q.msg and a lambda capturing q by reference
// that runs the CAdrsContext overload on the output it is given.
int ListCategories(ResultSink&& out, const CategoryQuery& q) {
  return RunSearchOnSink(std::move(out), kCategoryLabel, "条件にあてはまる分類はありません！",
                         q.msg, [&](CAdrsContext* output) {
                           return ListCategories(output, q.categoryText, q.prefecture,
                                                 q.municipality, q.folder, q.maximum, q.overflow,
                                                 q.msg);
                         });
}

// Same wiring as the category overload, for the area list.
int ListAreas(ResultSink&& out, const AreaQuery& q) {
  return RunSearchOnSink(
      std::move(out), kAreaLabel, "条件にあてはまる都道府県市区町村名はありません！", q.msg,
      [&](CAdrsContext* output) {
        return ListAreas(output, q.categoryText, q.folder, q.maximum, q.overflow, q.msg);
      });
}
