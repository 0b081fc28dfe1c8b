// The entry journal: one CSV line per value entered, in a daily file of the application folder,
// and a journal that cannot be written told once and stopping nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lot_fixture.h"
#include "macros/entry_journal.h"
#include "macros/lot_paste.h"
#include "macros/plc_copy.h"

namespace quarnel::testing {
namespace {

// Checks the journal's line format directly, and its file by writing entries and reading the bytes
// back. The fixture adds to LotFixture a reset of the journal's notice before and after each test,
// since the notice is kept outside the fixture and one test's failed write could reach the next.
// entries() builds on journal_file() and drops the header and the times, which change from run to
// run. The last test drives a whole LOT paste instead of calling write_journal itself.
class EntryJournal : public LotFixture {
 protected:
  void SetUp() override {
    LotFixture::SetUp();
    reset_journal_notice_for_testing();
  }
  void TearDown() override {
    reset_journal_notice_for_testing();
    LotFixture::TearDown();
  }

  // The one file of the journal folder, as bytes.
  std::string journal_file() const {
    std::string text;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "journal")) {
      ++files;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      text = bytes.str();
      EXPECT_EQ(entry.path().extension(), ".csv");
      EXPECT_EQ(entry.path().stem().string().size(), 10u) << entry.path();  // YYYY-MM-DD
    }
    EXPECT_EQ(files, 1);
    return text;
  }

  // The lines after the header, without their times.
  std::vector<std::string> entries() const {
    const std::string text = journal_file();
    std::vector<std::string> lines;
    std::size_t at = text.find("\r\n");
    // `at` stands on the line end before the next line, so the loop stops once only the final CR
    // LF is left. A last line without its CR LF is still returned, because substr clips the
    // oversized length.
    while (at != std::string::npos && at + 2 < text.size()) {
      const std::size_t end = text.find("\r\n", at + 2);
      const std::string line = text.substr(at + 2, end - at - 2);
      lines.push_back(line.substr(line.find(',') + 1));
      at = end;
    }
    return lines;
  }
};

TEST_F(EntryJournal, LinesHoldTheTimeToTheMillisecondAndQuoteWhatCsvMust) {
  using namespace std::chrono;
  const auto when = system_clock::from_time_t(1766300000) + milliseconds(7);
  const std::string line = journal_line({"작업표준 복사", "3번째 행", "1,234", "입력"}, when);
  // Sizes are in bytes, 23 of them for the time. This must be an ASSERT: substr(23) throws on a
  // shorter line. Only length and milliseconds are compared, so the local time zone does not
  // matter.
  ASSERT_EQ(line.size(), 23 + std::string(",작업표준 복사,3번째 행,\"1,234\",입력\r\n").size());
  EXPECT_EQ(line.substr(19, 4), ".007");
  EXPECT_EQ(line.substr(23), ",작업표준 복사,3번째 행,\"1,234\",입력\r\n");
  EXPECT_EQ(journal_line({"m", "p", "say \"A\"\nB", " x"}, when).substr(23),
            ",m,p,\"say \"\"A\"\"\nB\",\" x\"\r\n");
}

TEST_F(EntryJournal, ADailyFileStartsWithTheMarkAndOneHeaderAndGrowsByOneLinePerEntry) {
  write_journal({"작업표준값 붙여넣기", "1번째 행", "10.5", "입력"});
  write_journal({"작업표준값 붙여넣기", "2번째 행", "11", "입력"});
  const std::string text = journal_file();
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF시각,매크로,위치,입력한 값,결과\r\n", 0), 0u) << text;
  // A header repeated by the second write would show up here as an extra entry.
  EXPECT_EQ(entries(), (std::vector<std::string>{"작업표준값 붙여넣기,1번째 행,10.5,입력",
                                                 "작업표준값 붙여넣기,2번째 행,11,입력"}));
  EXPECT_EQ(take_journal_notice(), std::nullopt);
}

TEST_F(EntryJournal, AJournalThatCannotBeWrittenIsToldOnceAndLogged) {
  // A plain file takes the folder's name, so no daily file can be opened beneath it.
  std::ofstream(folder / "journal") << "a file where the folder should be";
  write_journal({"LOT 스캔 붙여넣기", "1번째 제품 행", "A1", "입력됨"});
  write_journal({"LOT 스캔 붙여넣기", "1번째 제품 행", "A2", "입력됨"});
  const auto notice = take_journal_notice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->kind, BoxKind::warning);
  EXPECT_NE(notice->text.find("입력 기록 파일을 쓰지 못했습니다."), std::string::npos);
  EXPECT_NE(notice->text.find("원인: cannot open "), std::string::npos) << notice->text;
  EXPECT_EQ(take_journal_notice(), std::nullopt) << "told twice";
  const std::string log = read_log();
  EXPECT_NE(log.find("LOT 스캔 붙여넣기 | journal not written: cannot open"), std::string::npos)
      << log;
  // If the first find gave npos, adding 1 would wrap to 0 and this check would pass on an empty
  // log; the check before it rules that out.
  EXPECT_EQ(log.find("journal not written", log.find("journal not written") + 1), std::string::npos)
      << "logged for every line: " << log;
}

// Each LOT's line comes once its outcome is seen, in the order the LOTs were typed.
TEST_F(EntryJournal, TheLotPasteWritesEachTypedLotWithItsOutcome) {
  set_lot("maximum_paste_delay", 0);
  screen.show("lot_input.png", {true, true, true}, false);
  screen.show("first_in.png", {false, false, true, true, false});
  screen.show("alert.png", {false, true, false, false});
  input.copied_cells = {"LOT: F7 가"};
  answers = {false};
  paste_lot_no({{"A1", "A2"}, {"B1", "B2", "B3"}}, lot_env);
  // B1 has two lines because it is typed again after F7, the LOT read from the prompt's text. B2
  // and B3 are never typed and get none.
  EXPECT_EQ(entries(), (std::vector<std::string>{
                           "LOT 스캔 붙여넣기,1번째 제품 행,A1,입력됨",
                           "LOT 스캔 붙여넣기,1번째 제품 행,A2,알림으로 거부됨",
                           "LOT 스캔 붙여넣기,2번째 제품 행,B1,선입 확인창에서 지움",
                           "LOT 스캔 붙여넣기,2번째 제품 행 (선입),F7,입력됨",
                           "LOT 스캔 붙여넣기,2번째 제품 행,B1,중지되어 확인하지 못함",
                       }))
      << ::testing::PrintToString(trace);
}

}  // namespace
}  // namespace quarnel::testing
