/*
 * Follows a spec file from raw bytes to accepted lines: choosing the encoding, removing block
 * comments, judging each line, and reporting a message box when nothing usable comes out. Tests on
 * the fixture write real files into a ScratchFolder and call read_spec_file, while the plain tests
 * pass bytes or decoded text straight to the decoding and filtering functions. googletest builds a
 * new fixture for each test, so no files carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_folder.h"
#include "text/unicode_text.h"
#include "values/spec_file.h"
#include "values/spec_file_lines.h"
#include "values/spec_file_text.h"

namespace quarnel {
namespace {

using Lines = std::vector<std::string>;

class SpecFileReadingTest : public ::testing::Test {
 protected:
  // Takes the name without its extension: the file is written as name.txt, and read_spec_file adds
  // the same ending when it looks the choice up. A name already ending in .txt would not be found
  // this way, since such a choice is used as it is.
  SpecFileReading read(const std::string& name, std::string_view bytes) {
    folder_.write(name + ".txt", bytes);
    return read_spec_file(name, folder_.path());
  }
  ScratchFolder folder_;
};

// One spec file with Korean comments, headings and a block comment, in four encodings. Every
// Korean character here is in KS X 1001, so the EUC-KR bytes equal the CP949 ones.
const char* const utf8_sheet =
    "# 작업표준 외경\n"
    "[외경]\n"
    "12.5 ±0.3   # 작업표준\n"
    "10.5 ; 0.2 ; 이전\n"
    "/* 주석\n"
    "   규격 */\n"
    "-- 주석 5\n"
    "3.0;+0.5 -0.1\n";
// The literal is split after \xbe because the 0 of "0.3" is a hex digit and would otherwise be
// read as part of the escape.
const std::string cp949_sheet =
    "# \xc0\xdb\xbe\xf7\xc7\xa5\xc1\xd8 \xbf\xdc\xb0\xe6\n"
    "[\xbf\xdc\xb0\xe6]\n"
    "12.5 \xa1\xbe"
    "0.3   # \xc0\xdb\xbe\xf7\xc7\xa5\xc1\xd8\n"
    "10.5 ; 0.2 ; \xc0\xcc\xc0\xfc\n"
    "/* \xc1\xd6\xbc\xae\n"
    "   \xb1\xd4\xb0\xdd */\n"
    "-- \xc1\xd6\xbc\xae 5\n"
    "3.0;+0.5 -0.1\n";
// Puts a carriage return before each line feed. The input must not contain CRLF already, or its
// carriage returns would be doubled.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The trailing remark is cut, the third field of the second value line is dropped along with the
// blanks around ";", and the blank inside "+0.5 -0.1" stays.
const Lines sheet_lines = {"12.5 ±0.3", "10.5;0.2", "3.0;+0.5 -0.1"};

// UTF-8 without a byte-order mark is also reported as utf-8-sig, because that decoding accepts
// text with or without the mark.
TEST_F(SpecFileReadingTest, SameLinesInEveryEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
  };
  const std::vector<Case> cases = {
      {"bom", std::string("\xef\xbb\xbf") + utf8_sheet, "utf-8-sig"},
      {"plain", utf8_sheet, "utf-8-sig"},
      {"cp949", cp949_sheet, "cp949"},
      // EUC-KR bytes are valid code page 949 too, which is tried first.
      {"euckr", cp949_sheet, "cp949"},
      {"crlf", with_crlf(cp949_sheet), "cp949"},
  };
  for (const Case& c : cases) {
    const SpecFileReading reading = read(c.name, c.bytes);
    EXPECT_FALSE(reading.failure) << c.name;
    EXPECT_EQ(reading.accepted_lines, sheet_lines) << c.name;
    EXPECT_EQ(reading.encoding, c.encoding) << c.name;
  }
}

// The first decoding that accepts the bytes and yields some text wins. "5\xff" gets as far as
// latin1, since 0xFF is valid in neither UTF-8 nor code page 949, while Latin-1 has a character
// for each byte.
TEST(SpecFileDecoding, EncodingTrialOrder) {
  struct Case {
    std::string bytes;
    const char* encoding;
    std::u32string text;
  };
  const std::vector<Case> cases = {
      {"12", "utf-8-sig", U"12"},
      {"\xef\xbb\xbf"
       "12",
       "utf-8-sig", U"12"},
      // A lone byte-order mark is empty under utf-8-sig and one character under utf-8.
      {"\xef\xbb\xbf", "utf-8", U"\uFEFF"},
      // An invalid UTF-8 byte that is valid code page 949.
      {"12 # \xc0\xdb\xbe\xf7", "cp949", U"12 # 작업"},
      {"\x8c\x63 5", "cp949", U"똠 5"},
      {"5\xff", "latin1", U"5\u00FF"},
  };
  for (const Case& c : cases) {
    const auto text = decode_spec_file_bytes(c.bytes);
    ASSERT_TRUE(text) << c.bytes;
    EXPECT_EQ(text->encoding, c.encoding) << c.bytes;
    EXPECT_EQ(text->text, c.text) << c.bytes;
  }
  // Zero bytes give no text under any decoding, so there is no result at all.
  EXPECT_FALSE(decode_spec_file_bytes(""));
  // The fallback drops both the byte-order mark and the invalid 0xFF, leaving "1" and "2" side by
  // side.
  EXPECT_EQ(decode_spec_file_fallback("\xef\xbb\xbf"
                                      "1\xff"
                                      "2")
                .text,
            U"12");
}

TEST(SpecFileLines, FilterAndFields) {
  struct Case {
    const char* text;
    Lines accepted;
  };
  // Comments are cut before fields are split: "5 ; 0.2 # c ; 9" loses "# c ; 9" first, then
  // becomes "5;0.2". The row of twelve numbers uses the same line breaks as Python's
  // str.splitlines, with "\r\n" counting as one.
  const std::vector<Case> cases = {
      {"12.5 # note", {"12.5"}},
      {"10.5 ; 0.2 ; old", {"10.5;0.2"}},
      {"5 ; 0.2 # c ; 9", {"5;0.2"}},
      {"abc;5", {}},  // left as it is, then not a valid spec line
      {"x ; 5", {}},
      {"-5\n--5", {"-5"}},
      {"Remark 12\nremove 5\nREM 5\nrem5", {}},
      {"[12]\n* 3\n; 4\n// 5\n# 6\n/* 7", {}},
      {"\"\"\"5", {}},  // passes the file filter, turned away by the evaluation
      {"abc\n\n   \n\u3000", {}},
      {"\u3000 12 \u00a0", {"12"}},
      {"1\r\n2\r3\n4\v5\f6\x1c"
       "7\x1d"
       "8\x1e"
       "9\u0085"
       "10\u2028"
       "11\u2029"
       "12",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
      // Block comments: removed with their line breaks, so the remainders join.
      {"10 /* first\nold */ ;0.5", {"10;0.5"}},
      {"\"\"\"\n12\n\"\"\"\n13", {"13"}},
      {"'''x\n5\n'''6", {"6"}},
      {"'''''' 5", {"5"}},
      {"\"\"\" /* \"\"\" 7 */ 8", {"7 */ 8"}},  // quotes go first, so this "/*" is gone
      {"1 /* a */ 2 /* b */ ;3", {"1  2;3"}},
      // An unclosed "/*" stays: its line is skipped and the rest read normally.
      {"5\n/* unclosed\n6\n", {"5", "6"}},
      {"5\n7 /* unclosed\n6\n", {"5", "7", "6"}},
  };
  for (const Case& c : cases) {
    const std::u32string text = decode_utf8_replacing_invalid(c.text);
    EXPECT_EQ(accepted_spec_lines(text), c.accepted) << c.text;
  }
}

TEST(SpecFileLines, VerdictsAndLineNumbers) {
  const std::u32string text =
      U"abc\n10 /* x\r\ny */ ;0.5\r\n\n# c\n[h]\nx;5\r12\n\"\"\"9\nRemark 12";
  const std::vector<SpecFileLine> lines = filter_spec_text(text);
  struct Expected {
    std::size_t line_number;
    const char* text;
    SpecLineVerdict verdict;
    const char* accepted;
  };
  const std::vector<Expected> expected = {
      {1, "abc", SpecLineVerdict::no_digit, ""},
      {2, "10  ;0.5", SpecLineVerdict::accepted, "10;0.5"},
      {5, "# c", SpecLineVerdict::comment, ""},
      {6, "[h]", SpecLineVerdict::heading, ""},
      {7, "x;5", SpecLineVerdict::not_valid, ""},
      {8, "12", SpecLineVerdict::accepted, "12"},
      {9, "\"\"\"9", SpecLineVerdict::not_valid, ""},
      {10, "Remark 12", SpecLineVerdict::comment, ""},
  };
  // The loop indexes both lists, so a difference in length has to stop the test here.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].line_number, expected[i].line_number) << i;
    EXPECT_EQ(lines[i].text, expected[i].text) << i;
    EXPECT_EQ(lines[i].verdict, expected[i].verdict) << i;
    EXPECT_EQ(lines[i].accepted_text, expected[i].accepted) << i;
  }
}

TEST_F(SpecFileReadingTest, TheFourMessageBoxes) {
  const BoxRequest no_choice{
      BoxKind::error, "오류",
      "선택된 작업표준값 파일이 없습니다.\nvalue 폴더에 .txt 파일을 넣어주세요."};
  const BoxRequest no_data{BoxKind::warning, "경고",
                           "선택한 txt 파일에 입력할 유효한 데이터(숫자 규격)가 없습니다."};
  // The message names the file that was looked for, with its extension, not the bare choice.
  const auto not_found = [](const std::string& name) {
    return BoxRequest{BoxKind::error, "오류", "'" + name + "' 파일을 찾을 수 없습니다."};
  };
  folder_.write("x.txt.txt", "5");
  folder_.write("a.TXT", "5");
  folder_.write("empty.txt", "");
  folder_.write("blank.txt", "\n  \r\n\t\n");
  // Each line falls out in its own way: comment marks, a heading, two kinds of block comment, a
  // "Rem" start, and a line without digits.
  folder_.write("comments.txt", "# 1\n[2]\n-- 3\n/* 4 */\n\"\"\"5\"\"\"\nRemark 6\nabc\n");
  folder_.write("bom.txt", "\xef\xbb\xbf");

  struct Case {
    std::string choice;
    BoxRequest box;
  };
  const std::vector<Case> cases = {
      {"", no_choice},
      {"missing", not_found("missing.txt")},
      {"x.txt", not_found("x.txt")},  // the list shows x.txt.txt as x.txt
      {"a", not_found("a.txt")},      // this file system tells letter case apart
      {"empty", no_data},
      {"blank", no_data},
      {"comments", no_data},
      {"bom", no_data},
  };
  for (const Case& c : cases) {
    const SpecFileReading reading = read_spec_file(c.choice, folder_.path());
    // Must stop on failure, as the next line dereferences the optional.
    ASSERT_TRUE(reading.failure) << c.choice;
    EXPECT_EQ(*reading.failure, c.box) << c.choice;
    EXPECT_TRUE(reading.accepted_lines.empty()) << c.choice;
  }
  // The encoding is filled in even though the read ends in a message box.
  EXPECT_EQ(read_spec_file("bom", folder_.path()).encoding, "utf-8");

  // A folder where the file should be exists, but cannot be read.
  std::filesystem::create_directory(folder_.path() / "dir.txt");
  const SpecFileReading unreadable = read_spec_file("dir", folder_.path());
  ASSERT_TRUE(unreadable.failure);
  EXPECT_EQ(unreadable.failure->kind, BoxKind::error);
  EXPECT_EQ(unreadable.failure->title, "오류");
  const std::string prefix = "파일을 읽을 수 없습니다: ";
  EXPECT_EQ(unreadable.failure->text.substr(0, prefix.size()), prefix);
  // The reason after the prefix may vary in wording, so only its presence is checked, as more than
  // five further bytes.
  EXPECT_GT(unreadable.failure->text.size(), prefix.size() + 5);
}

// The ending is matched without regard to letter case, so "A.TXT" is opened under that name and
// not as "A.TXT.txt".
TEST_F(SpecFileReadingTest, ChoiceEndingInTxtIsUsedAsItIs) {
  folder_.write("A.TXT", "7 ±1");
  const SpecFileReading reading = read_spec_file("A.TXT", folder_.path());
  EXPECT_FALSE(reading.failure);
  EXPECT_EQ(reading.accepted_lines, Lines{"7 ±1"});
}

TEST_F(SpecFileReadingTest, KoreanFileNameAndLatin1File) {
  const SpecFileReading korean = read("작업표준", "5\n6");
  EXPECT_EQ(korean.accepted_lines, (Lines{"5", "6"}));
  // 0xB1 followed by "0" is no valid code page 949 pair, which leaves Latin-1. The second line
  // becomes a single letter without a digit and is skipped.
  const SpecFileReading latin1 = read("latin",
                                      "12.5\xb1"
                                      "0.3\n\xff");
  EXPECT_EQ(latin1.encoding, "latin1");
  // Read as Latin-1, 0xB1 is "±".
  EXPECT_EQ(latin1.accepted_lines, Lines{"12.5±0.3"});
}

}  // namespace
}  // namespace quarnel
