// The display-priority step: the table path, the stable reordering of
// facility rows by their three category fields, the category modes chosen
// by the number of words, a missing table leaving the rows alone and one
// that cannot be read failing the step.

#include "gazref/display_priority.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/message.h"
#include "plat/fault_injection.h"

#include "support/test_util.h"

namespace {

using testutil::Sjis;

class DisplayPriorityTest : public ::testing::Test {
 protected:
  void WriteTable(std::u8string_view text) {
    ASSERT_TRUE(testutil::WriteBytes(dir_.Native(reinterpret_cast<const char*>(u8"表示優先.tbl")),
                                     Sjis(text)));
  }
  testutil::TempDir dir_;
};

TEST(DisplayPriorityTablePath, DropsOneTrailingBlankAndAlwaysAddsTheSeparator) {
  const std::string name = Sjis(u8"表示優先.tbl");
  EXPECT_EQ(DisplayPriorityTablePath("/d"), "/d\\" + name);
  EXPECT_EQ(DisplayPriorityTablePath("/d "), "/d\\" + name);
  EXPECT_EQ(DisplayPriorityTablePath("/d  "), "/d \\" + name);
  EXPECT_EQ(DisplayPriorityTablePath("/d\\"), "/d\\\\" + name);
  EXPECT_EQ(DisplayPriorityTablePath(nullptr), "\\" + name);
}

TEST_F(DisplayPriorityTest, FacilityRowsReorderStablyByCategory) {
  // CR LF lines, as a table made on Windows has them.
  WriteTable(u8"2,交通,鉄道,駅\r\n1,飲食,喫茶,\r\n");
  auto row = [](const char8_t* name, const char8_t* l, const char8_t* m, const char8_t* s) {
    return Sjis(name) + ",,0,0,,,," + Sjis(l) + "," + Sjis(m) + "," + Sjis(s) + ",0";
  };
  CStringArray rows = {
      row(u8"駅1", u8"交通", u8"鉄道", u8"駅"), row(u8"店1", u8"買物", u8"本", u8"書店"),
      row(u8"駅2", u8"交通", u8"鉄道", u8"駅"), row(u8"喫茶1", u8"飲食", u8"喫茶", u8"珈琲"),
      row(u8"駅3", u8"交通", u8"鉄道", u8"駅")};
  const CStringArray unchanged = rows;
  // A total of 0 (as an FL search leaves it) does nothing.
  EXPECT_TRUE(ReorderFacilityRowsByPriority(&rows, 0, dir_.path().c_str(), nullptr));
  EXPECT_EQ(rows, unchanged);
  EXPECT_TRUE(ReorderFacilityRowsByPriority(&rows, 5, dir_.path().c_str(), nullptr));
  // The tea room by its two-level key first, then the stations in their
  // search order, then the unknown category.
  EXPECT_EQ(rows,
            (CStringArray{unchanged[3], unchanged[0], unchanged[2], unchanged[4], unchanged[1]}));
}

TEST_F(DisplayPriorityTest, CategoryModesFollowTheNumberOfWords) {
  WriteTable(
      u8"3,交通,,\n1,飲食,,\n2,買物,,\n1,飲食,喫茶,\n2,飲食,和食,\n"
      u8"2,飲食,和食,寿司\n1,飲食,和食,蕎麦\n");
  const CStringArray top = {Sjis(u8"交通"), Sjis(u8"買物"), Sjis(u8"飲食")};
  CStringArray rows = top;
  EXPECT_TRUE(
      ReorderCategoryRowsByPriority(&rows, 3, "", dir_.path().c_str(), nullptr));
  EXPECT_EQ(rows, (CStringArray{top[2], top[1], top[0]}));

  const CStringArray second = {Sjis(u8"和食"), Sjis(u8"喫茶")};
  rows = second;
  EXPECT_TRUE(
      ReorderCategoryRowsByPriority(&rows, 2, Sjis(u8" 飲食 ").c_str(), dir_.path().c_str(), nullptr));
  EXPECT_EQ(rows, (CStringArray{second[1], second[0]}));

  const CStringArray third = {Sjis(u8"寿司"), Sjis(u8"蕎麦")};
  rows = third;
  EXPECT_TRUE(
      ReorderCategoryRowsByPriority(&rows, 2, Sjis(u8"飲食 和食").c_str(), dir_.path().c_str(), nullptr));
  EXPECT_EQ(rows, (CStringArray{third[1], third[0]}));

  // Three words: no reordering.
  rows = third;
  EXPECT_TRUE(
      ReorderCategoryRowsByPriority(&rows, 2, Sjis(u8"飲食 和食 寿司").c_str(), dir_.path().c_str(), nullptr));
  EXPECT_EQ(rows, third);
}

TEST_F(DisplayPriorityTest, AMissingTableLeavesTheRows) {
  CStringArray rows = {"b,,,,,,,x,y,z", "a,,,,,,,x,y,z"};
  const CStringArray unchanged = rows;
  char msg[kMessageSize] = "";
  EXPECT_TRUE(ReorderFacilityRowsByPriority(&rows, 2, dir_.path().c_str(), msg));
  EXPECT_EQ(rows, unchanged);
  EXPECT_TRUE(ReorderCategoryRowsByPriority(&rows, 2, "", dir_.path().c_str(), msg));
  EXPECT_EQ(rows, unchanged);
  EXPECT_STREQ(msg, "");
}

// A table that is there but whose read fails is no missing table: the rows
// are not handed out in another order with success.
TEST_F(DisplayPriorityTest, ATableThatCannotBeReadFailsWithItsMessage) {
  WriteTable(u8"1,飲食,,\n2,交通,,\n");
  const std::string table = dir_.Native(reinterpret_cast<const char*>(u8"表示優先.tbl"));
  CStringArray rows = {Sjis(u8"交通"), Sjis(u8"飲食")};
  const CStringArray unchanged = rows;
  ASSERT_TRUE(plat::FailReadsOfFileForTests(table.c_str(), EIO));
  char msg[kMessageSize] = "";
  const bool category = ReorderCategoryRowsByPriority(&rows, 2, "", dir_.path().c_str(), msg);
  const bool facility = ReorderFacilityRowsByPriority(&rows, 2, dir_.path().c_str(), nullptr);
  plat::ClearFaultsForTests();
  EXPECT_FALSE(category);
  EXPECT_FALSE(facility);
  EXPECT_EQ(rows, unchanged);
  EXPECT_NE(testutil::Show(msg).find(reinterpret_cast<const char*>(u8"表示優先.tbl")),
            std::string::npos)
      << testutil::Show(msg);
  EXPECT_TRUE(ReorderCategoryRowsByPriority(&rows, 2, "", dir_.path().c_str(), msg));
  EXPECT_EQ(rows, (CStringArray{unchanged[1], unchanged[0]}));
}

}  // namespace
