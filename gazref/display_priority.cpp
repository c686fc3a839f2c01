/*
 * Builds the path of the display-priority table and hands facility or category rows to the CSV
 * sorters; for categories, the number of words in the category text chooses the sorter. Sorted
 * decides the outcome: a failed sort is forgiven only when the table is not there, and otherwise
 * the sorter's message, written into a local scratch buffer, is copied to msg. An empty result is
 * never sorted and never fails.
 */
#include "gazref/display_priority.h"

#include <cstring>
#include <vector>

#include "common/file_access.h"
#include "common/message.h"
#include "tool/csv_sort.h"

namespace {

constexpr char kPriorityTable[] = "表示優先.tbl";

// The blank-separated words of the text (blanks as the C library's isspace
// knows them; Shift-JIS trail bytes are never among them).
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  if (!text) return words;
  // The six blanks of isspace in the C locale, spelled out so that no byte above 0x7F ever counts
  // as one.
  const auto isBlank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  for (const char* p = text; *p;) {
    while (*p && isBlank(*p)) ++p;
    const char* start = p;
    while (*p && !isBlank(*p)) ++p;
    // Runs of blanks, and blanks at either end, yield no empty words: "  a  b " gives two words.
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

// Whether the sort's answer lets the search stand: it sorted, or there is
// no table to sort by. Otherwise its message goes to msg.
bool Sorted(int sorted, const std::string& table, const char* scratch, char* msg) {
  // The table's presence is checked only after a failed sort; for example, a failure with no table
  // returns true and leaves msg untouched.
  if (sorted || !FileIsThere(table.c_str())) return true;
  SetMessage(msg, "%s", scratch);
  return false;
}

}  // namespace

std::string DisplayPriorityTablePath(const char* dataFolder) {
  std::string folder = dataFolder ? dataFolder : "";
  // Only one trailing blank goes: "data  " becomes "data \\表示優先.tbl".
  if (!folder.empty() && folder.back() == ' ') folder.pop_back();
  return folder + "\\" + kPriorityTable;
}

bool ReorderFacilityRowsByPriority(CStringArray* rows, int32_t total, const char* dataFolder,
                                   char* msg) {
  if (total == 0) return true;
  char scratch[kMessageSize] = "";
  const std::string table = DisplayPriorityTablePath(dataFolder);
  // Fields 8, 9 and 10 of each facility row are the sort keys.
  return Sorted(SortCsvArrayByPriority(rows, 8, 9, 10, table.c_str(), scratch), table, scratch,
                msg);
}

bool ReorderCategoryRowsByPriority(CStringArray* rows, int32_t total, const char* categoryText,
                                   const char* dataFolder, char* msg) {
  if (total == 0) return true;
  char scratch[kMessageSize] = "";
  const std::string table = DisplayPriorityTablePath(dataFolder);
  const std::vector<std::string> words = Words(categoryText);
  int sorted = 1;
  // Three or more words leave sorted at 1, so the rows keep their search order and the call
  // succeeds.
  switch (words.size()) {
    case 0:
      sorted = SortCategoryArrayByPriority1(rows, table.c_str(), scratch);
      break;
    case 1:
      sorted = SortCategoryArrayByPriority2(rows, words[0].c_str(), table.c_str(), scratch);
      break;
    case 2:
      sorted = SortCategoryArrayByPriority3(rows, words[0].c_str(), words[1].c_str(),
                                            table.c_str(), scratch);
      break;
    default:
      break;
  }
  return Sorted(sorted, table, scratch, msg);
}
