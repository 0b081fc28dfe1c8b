// lot_numbers.json: the exact bytes written, and what the paste accepts or refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "macro_fixture.h"
#include "macros/lot_numbers_file.h"

namespace quarnel::testing {
namespace {

TEST(LotNumbersText, ExactBytes) {
  struct Case {
    LotRows rows;
    std::string bytes;
  };
  // Brace depth matters: {} is a list with no product rows, {{}} is one row without LOTs, and
  // {{""}} is one row holding an empty LOT. The control-character case passes its length because a
  // plain literal would end at the leading NUL.
  const Case cases[] = {
      {{}, "[]"},
      {{{}}, "[[]]"},
      {{{}, {}, {}}, "[[], [], []]"},
      {{{"A24001", "A24002", "A24003"}, {"B17"}}, R"([["A24001", "A24002", "A24003"], ["B17"]])"},
      {{{""}}, R"([[""]])"},
      {{{"A1\r\n"}}, R"([["A1\r\n"]])"},
      {{{"\"q\" \\ /"}}, R"([["\"q\" \\ /"]])"},
      {{{"\t\b\f"}}, R"([["\t\b\f"]])"},
      {{{std::string("\x00\x01\x1f\x1b", 4)}}, R"([["\u0000\u0001\u001f\u001b"]])"},
      {{{"\x7f"}}, "[[\"\x7f\"]]"},
      {{{"가나다 LOT", "品番", "\u2028", "😀"}}, "[[\"가나다 LOT\", \"品番\", \"\u2028\", \"😀\"]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(lot_numbers_json_text(c.rows), c.bytes);
  }
}

TEST(LotNumbersParse, WhatTheCopyWritesReadsBackUnchanged) {
  // Values a lossy round trip would drop or merge: an empty LOT, an empty row between two others,
  // an embedded NUL and a character that needs four UTF-8 bytes.
  const LotRows rows = {
      {"A1", "", "가나", "x\r\n\"y\"\\", std::string("\x00\x1f", 2)}, {}, {"😀", "\u2028"}};
  const LotNumbersReading r = parse_lot_numbers(lot_numbers_json_text(rows));
  // Fatal, because the next line dereferences rows, which a refused parse leaves empty.
  ASSERT_FALSE(r.failure) << r.failure->text;
  EXPECT_EQ(*r.rows, rows);
}

TEST(LotNumbersParse, OtherLayoutsOfTheSameContentAreAccepted) {
  struct Case {
    std::string bytes;
    LotRows rows;
  };
  const Case cases[] = {
      {"[\r\n  [\"A\",\"B\"],\r\n  []\r\n]\r\n", {{"A", "B"}, {}}},
      {"\xEF\xBB\xBF[[\"A\"]]", {{"A"}}},
      {R"([["\u0041\uac00\ud83d\ude00\/"]])", {{"A가😀/"}}},
      {" [ ] ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const LotNumbersReading r = parse_lot_numbers(c.bytes);
    ASSERT_FALSE(r.failure) << r.failure->text;
    EXPECT_EQ(*r.rows, c.rows);
  }
}

// Encoding is judged before syntax, and syntax before shape: the bytes \xb0\xa1 are neither UTF-8
// nor JSON and are reported as not UTF-8. Shape errors name the first offender, counted from 1, so
// 17 in [["A"], ["B", 17]] is value 2 of product item 2.
TEST(LotNumbersParse, ContentThatIsNoListOfLotListsIsRefusedWithItsReason) {
  const std::string again = "\nLOT 스캔 복사를 다시 실행해 주세요.";
  const std::string not_utf8 =
      "LOT 데이터 파일(lot_numbers.json)이 UTF-8 텍스트가 아닙니다." + again;
  const std::string not_json =
      "LOT 데이터 파일(lot_numbers.json)의 내용이 올바른 JSON이 아닙니다." + again;
  const std::string not_list =
      "LOT 데이터 파일(lot_numbers.json)의 내용이 제품별 LOT 목록이 아닙니다." + again;
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Only one byte order mark is skipped. The length 8 keeps a NUL behind the seven characters of
  // [["A"]], where it counts as trailing content. A lone surrogate escape passes the encoding and
  // syntax checks and is refused per value.
  const Case cases[] = {
      {"", not_json},
      {"   ", not_json},
      {"[[\"A\"]", not_json},
      {"[[\"A\"]] []", not_json},
      {"[['A']]", not_json},
      {"[[\"A\",]]", not_json},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[]", not_json},
      {std::string("[[\"A\"]]\0", 8), not_json},
      {"[[\"\xff\"]]", not_utf8},
      {"[[\"\xc0\xaf\"]]", not_utf8},
      {"[[\"\xed\xa0\x80\"]]", not_utf8},
      {"\xb0\xa1", not_utf8},  // code page 949
      {"{}", not_list},
      {"\"A1\"", not_list},
      {"null", not_list},
      {"[\"A1\", \"A2\"]",
       "LOT 데이터 파일(lot_numbers.json)의 1번째 제품 항목이 LOT 목록이 아닙니다." + again},
      {"[[], {\"a\": []}]",
       "LOT 데이터 파일(lot_numbers.json)의 2번째 제품 항목이 LOT 목록이 아닙니다." + again},
      {"[[\"A\"], [\"B\", 17]]",
       "LOT 데이터 파일(lot_numbers.json)의 2번째 제품 항목의 2번째 "
       "값이 LOT 번호(문자열)가 아닙니다." +
           again},
      {"[[null]]",
       "LOT 데이터 파일(lot_numbers.json)의 1번째 제품 항목의 1번째 값이 LOT "
       "번호(문자열)가 아닙니다." +
           again},
      {R"([["A1"], ["B1", "\udddd"]])",
       "LOT 데이터 파일(lot_numbers.json)의 2번째 제품 항목의 "
       "2번째 값에 쓸 수 없는 문자가 있습니다." +
           again},
      {R"([["A\udc00B"]])",
       "LOT 데이터 파일(lot_numbers.json)의 1번째 제품 항목의 1번째 값에 "
       "쓸 수 없는 문자가 있습니다." +
           again},
      {"[[[\"A\"]]]",
       "LOT 데이터 파일(lot_numbers.json)의 1번째 제품 항목의 1번째 값이 LOT "
       "번호(문자열)가 아닙니다." +
           again},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const LotNumbersReading r = parse_lot_numbers(c.bytes);
    // A refusal hands out no partial rows, even when earlier items were fine.
    EXPECT_FALSE(r.rows);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(*r.failure, (BoxRequest{BoxKind::error, "오류", c.text}));
  }
}

TEST(LotNumbersParse, DeepNestingIsRefusedNotFollowed) {
  // The brackets balance, so only the depth is unusual. A parser that recurses once per level
  // could exhaust the stack here.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const LotNumbersReading r = parse_lot_numbers(deep);
  EXPECT_FALSE(r.rows);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->title, "오류");
}

using LotNumbersRead = MacroFixture;

TEST_F(LotNumbersRead, MissingUnreadableAndPresentFiles) {
  const auto path = folder / "lot_numbers.json";
  LotNumbersReading r = read_lot_numbers(path);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(*r.failure, (BoxRequest{BoxKind::error, "오류", "복사된 LOT 데이터가 없습니다."}));

  // A directory under the file's name exists but cannot be read as a file, which separates
  // unreadable from missing. It must be removed again before the stream below can create the file.
  std::filesystem::create_directory(path);
  r = read_lot_numbers(path);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(*r.failure, (BoxRequest{BoxKind::error, "오류",
                                    "LOT 데이터 파일(lot_numbers.json)을 읽을 수 없습니다."}));
  std::filesystem::remove(path);

  // The temporary stream is closed at the end of this statement, so the bytes are written before
  // the read.
  std::ofstream(path, std::ios::binary) << R"([["A1"], []])";
  r = read_lot_numbers(path);
  ASSERT_FALSE(r.failure);
  EXPECT_EQ(*r.rows, (LotRows{{"A1"}, {}}));

  std::ofstream(path, std::ios::binary) << "[";
  r = read_lot_numbers(path);
  ASSERT_TRUE(r.failure);
  EXPECT_NE(r.failure->text.find("JSON"), std::string::npos);
}

TEST_F(LotNumbersRead, WritingReplacesTheWholeFile) {
  const auto path = folder / "lot_numbers.json";
  write_lot_numbers(path, {{"A1", "A2"}, {"B1"}, {"C1"}, {"D1"}});
  // Shorter than the first text, so an overwrite without truncation would leave old bytes behind
  // [["E1"]].
  write_lot_numbers(path, {{"E1"}});
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, R"([["E1"]])");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left beside it
}

}  // namespace
}  // namespace quarnel::testing
