#pragma once
// The category list and the administrative-area list over the tree file
// 施設検索.TDB of the facility data folder (top node → its first child →
// "STRING" → 大分類 → 中分類 → 小分類 → administrative names such as
// 東京都千代田区), which help a host build the conditions of the facility
// search.
//
// The category text holds up to three blank-separated category names
// (大分類, 中分類, 小分類; a double-quoted word may hold blanks).
//
// Category list: one row per category name one level below the named ones
// (the category list reads the first two words only), in tree order,
// without "公衆トイレ", "使用しない" and "その他"; with a prefecture filter
// only categories with at least one administrative name below them that
// begins with that prefecture (and, with a municipality filter too, whose
// rest equals it).
//
// Administrative-area list: one row "prefecture,rest" per administrative
// name below the named categories, each name once, in ascending byte
// order of the names; a name that begins with no prefecture gives an
// empty first field. The names are collected, sorted and made unique in
// memory: the list writes no working file.
//
// A category word that names no node gives no row, success and an
// untouched overflow flag. The maximum counts rows; the list that would
// write one row more sets the overflow flag to 1 (else it is set to 0).
// A tree that cannot be read (a sibling chain that loops, a name of 1,024
// bytes or more) is refused with "ファイルの読み込みに失敗しました!(%s)"
// naming the tree, as is an administrative name longer than 511 bytes when
// its row comes (the rows before it stay).
//
// Functions answer 1 for success and 0 for failure with one message in the
// caller's buffer (kMessageSize bytes, null for none); rows written before
// a failure stay in the array (the file forms delete their file).

#include <cstdint>
#include <string>
#include <vector>

#include "matching/adrs_context.h"
#include "tool/result_sink.h"

class CTagDb;
struct TagNode;

// A negative maximum fails with "最大検索数が不正です[BUNRUI_FINDLISTFIRST]".
int ListCategories(CAdrsContext* output, const char* categoryText, const char* prefecture,
                   const char* municipality, const char* folder, int32_t maximum, int32_t* overflow,
                   char* msg);
// What the category list takes, in the order of the exports' arguments.
struct CategoryQuery {
  const char* categoryText;
  const char* prefecture;
  const char* municipality;
  const char* folder;
  int32_t maximum;
  int32_t* overflow;
  char* msg;
};
// ListCategories into the sink (gazref/search_sink.h). Empty result:
// "条件にあてはまる分類はありません！".
int ListCategories(ResultSink&& out, const CategoryQuery& query);

// A negative maximum fails with "最大検索数が不正です！[GYOSEI_FINDLISTFIRST]".
int ListAreas(CAdrsContext* output, const char* categoryText, const char* folder, int32_t maximum,
              int32_t* overflow, char* msg);
// What the administrative-area list takes, in the order of the exports'
// arguments.
struct AreaQuery {
  const char* categoryText;
  const char* folder;
  int32_t maximum;
  int32_t* overflow;
  char* msg;
};
// ListAreas into the sink. Empty result:
// "条件にあてはまる都道府県市区町村名はありません！".
int ListAreas(ResultSink&& out, const AreaQuery& query);

// Whether an administrative name `depth` levels below the node (the node's
// own name at depth 0) passes the filters: the prefecture filter empty, or
// equal to the name's prefecture and the municipality filter empty or
// equal to the rest. *readFailed is set when the tree cannot be read.
bool SubtreeHasArea(CTagDb* tree, const TagNode& node, const std::string& name,
                    const char* prefecture, const char* municipality, int depth, bool* readFailed);

// The administrative names below the categories of the text, each once,
// in ascending byte order (a word that names no node gives none); 0 with
// the message (the tree's open or read error).
int CollectAreaNames(std::vector<std::string>* names, const char* treePath,
                     const char* categoryText, char* msg);
