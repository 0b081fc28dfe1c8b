/*
 * Tests the speccheck command at two levels. Most tests call run_speccheck in-process, with string
 * streams standing for standard input, output and errors, and check the status together with the
 * report, the JSON or the drawn values. The last test starts the program named by
 * SPECCHECK_PROGRAM, to show that arguments, input and exit status pass through a real process.
 * Input files live in a ScratchFolder that belongs to the running test.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "speccheck.h"

namespace quarnel {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The arguments leave out the program name. Input defaults to empty, so a bare --eval meets the
// end of its input at once and returns 0.
Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_speccheck(arguments, in, out, err);
  return {status, out.str(), err.str()};
}

class SpeccheckTest : public ::testing::Test {
 protected:
  // Returns the full path, because that is what goes on the command line.
  std::string write(const std::string& name, std::string_view bytes) {
    return folder_.write(name, bytes).string();
  }
  ScratchFolder folder_;
};

TEST_F(SpeccheckTest, ExitStatus) {
  const std::string good = write("good.txt", "12.5 ±0.3\n");
  const std::string empty = write("empty.txt", "# 주석만\n");
  const std::string missing = (folder_.path() / "missing.txt").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // 0 means that each file has an accepted line, 1 that some file has none, and 2 a wrong command
  // line or a file that cannot be read. The worst outcome wins, so an empty file followed by a
  // missing one gives 2. --eval takes no files, and --draws needs both --eval and a positive
  // number.
  const std::vector<Case> cases = {
      {{good}, 0},
      {{good, good}, 0},
      {{empty}, 1},
      {{good, empty}, 1},
      {{missing}, 2},
      {{empty, missing}, 2},
      {{"--json", empty}, 1},
      {{"--json", missing}, 2},
      {{}, 2},
      {{"--bogus", good}, 2},
      {{"--eval", good}, 2},
      {{"--draws", "3", good}, 2},
      {{"--eval", "--draws", "0"}, 2},
      {{"--eval", "--draws", "x"}, 2},
      {{"--eval", "--draws"}, 2},
      {{"--eval"}, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, c.status) << shown;
    if (c.status == 2) {
      EXPECT_FALSE(r.err.empty()) << shown;
    }
  }
}

TEST_F(SpeccheckTest, HumanReport) {
  const std::string path = write("sheet.txt",
                                 "# 작업표준\n"
                                 "[외경]\n"
                                 "12.5 ±0.3 # 메모\n"
                                 "abc\n"
                                 "x;5\n"
                                 "12.5;0.00\n");
  const Outcome r = run({path});
  // Skipped lines do not raise the status as long as the file has an accepted one.
  EXPECT_EQ(r.status, 0);
  // 12.5 ±0.3 runs from 12.2 to 12.8 in steps of 0.1, which makes 7 values. A tolerance of 0.00
  // leaves a single value, padded to two decimals as 12.50.
  const std::string expected = "파일: " + path +
                               "\n"
                               "인코딩: utf-8-sig\n"
                               "1행: 건너뜀(주석) # 작업표준\n"
                               "2행: 건너뜀(제목) [외경]\n"
                               "3행: 수락 12.5 ±0.3 → 최소 12.2, 최대 12.8, 간격 0.1, 값 7개\n"
                               "4행: 건너뜀(숫자 없음) abc\n"
                               "5행: 건너뜀(유효한 규격 아님) x;5\n"
                               "6행: 수락 12.5;0.00 → 고정값 12.50\n"
                               "수락 2줄, 건너뜀 4줄\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");

  const Outcome missing = run({(folder_.path() / "nope.txt").string()});
  EXPECT_EQ(missing.status, 2);
  // Only the end of the message is searched for, as the folder part of the path differs from run
  // to run.
  EXPECT_NE(missing.err.find("nope.txt' 파일을 찾을 수 없습니다."), std::string::npos)
      << missing.err;
}

TEST_F(SpeccheckTest, JsonReport) {
  // The first line is Korean in code page 949 and not valid UTF-8, which decides the encoding for
  // the whole file.
  const std::string path =
      write("sheet.txt", "\xc0\xdb\xbe\xf7 # \xb8\xde\xb8\xf0\n5~-5\n10.5 ; 0.2 ; old\n");
  const std::string missing = (folder_.path() / "nope.txt").string();
  const Outcome r = run({"--json", path, missing});
  // The missing file sets the status, yet the document is still complete and lists both files in
  // the order of the arguments.
  EXPECT_EQ(r.status, 2);
  rapidjson::Document doc;
  doc.Parse(r.out.c_str());
  // Member access below relies on a parsed document, so a parse error must end the test.
  ASSERT_FALSE(doc.HasParseError()) << r.out;
  const auto& files = doc["files"];
  ASSERT_EQ(files.Size(), 2u);

  const auto& sheet = files[0];
  EXPECT_EQ(std::string(sheet["path"].GetString()), path);
  EXPECT_EQ(std::string(sheet["encoding"].GetString()), "cp949");
  EXPECT_EQ(sheet["accepted"].GetUint64(), 2u);
  EXPECT_EQ(sheet["skipped"].GetUint64(), 1u);
  const auto& lines = sheet["lines"];
  ASSERT_EQ(lines.Size(), 3u);
  // "text" keeps the line as written, remark included; the cleaned form is in "accepted_text".
  EXPECT_EQ(std::string(lines[0]["text"].GetString()), "작업 # 메모");
  EXPECT_EQ(std::string(lines[0]["status"].GetString()), "skipped");
  EXPECT_EQ(std::string(lines[0]["reason"].GetString()), "no_digit");
  const auto& range = lines[1];
  EXPECT_EQ(range["line"].GetUint64(), 2u);
  EXPECT_EQ(std::string(range["status"].GetString()), "accepted");
  EXPECT_EQ(std::string(range["form"].GetString()), "range");
  EXPECT_EQ(std::string(range["smallest"].GetString()), "-5");
  EXPECT_EQ(std::string(range["largest"].GetString()), "5");
  EXPECT_EQ(std::string(range["step"].GetString()), "1");
  EXPECT_EQ(range["count"].GetUint64(), 11u);
  EXPECT_FALSE(range["fixed"].GetBool());
  const auto& fields = lines[2];
  EXPECT_EQ(std::string(fields["text"].GetString()), "10.5 ; 0.2 ; old");
  EXPECT_EQ(std::string(fields["accepted_text"].GetString()), "10.5;0.2");
  EXPECT_EQ(std::string(fields["form"].GetString()), "tolerance");
  EXPECT_EQ(fields["decimals"].GetInt(), 1);
  // 10.5 ±0.2 at one decimal gives 10.3 to 10.7, five values.
  EXPECT_EQ(fields["count"].GetUint64(), 5u);

  EXPECT_EQ(std::string(files[1]["path"].GetString()), missing);
  EXPECT_TRUE(files[1].HasMember("error"));
  EXPECT_FALSE(files[1].HasMember("lines"));
}

TEST_F(SpeccheckTest, EvalDrawsEachLine) {
  // With 200 draws from five equally likely values, the chance of missing one is about 2 in 10^19,
  // so the sets can be compared for equality.
  const Outcome r = run({"--eval", "--draws", "200"}, "10~12\n±0.3\n12.5;0.00\n# 5\n-0.1 ±0.2\n");
  EXPECT_EQ(r.status, 0);
  std::vector<std::vector<std::string>> rows;
  std::istringstream out(r.out);
  std::string row;
  while (std::getline(out, row)) {
    std::vector<std::string> cells;
    std::istringstream cells_in(row);
    std::string cell;
    while (std::getline(cells_in, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  // Lines that give no value still produce an empty output line, which keeps row i matched to
  // input line i.
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::set<std::string>> allowed = {
      {"10", "11", "12"}, {}, {"12.50"}, {}, {"-0.3", "-0.2", "-0.1", "0.0", "0.1"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (allowed[i].empty()) {
      EXPECT_TRUE(rows[i].empty()) << i;
      continue;
    }
    ASSERT_EQ(rows[i].size(), 200u) << i;
    std::set<std::string> seen(rows[i].begin(), rows[i].end());
    EXPECT_EQ(seen, allowed[i]) << i;
  }
  EXPECT_EQ(run({"--eval"}, "5 +0.2\n").out.size(), 4u);  // one draw: "5.x\n"
}

// The installed program itself: arguments, standard input and the exit status.
TEST_F(SpeccheckTest, ProgramExitsWithTheStatus) {
  const std::string good = write("good.txt", "10 +-2\n");
  const std::string none = write("none.txt", "abc\n");
  struct Case {
    QStringList arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {{QString::fromStdString(good)}, 0},
      {{QString::fromStdString(none)}, 1},
      {{QString::fromStdString(good + ".missing")}, 2},
      {{}, 2},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.start(QStringLiteral(SPECCHECK_PROGRAM), c.arguments);
    // The limit of ten seconds turns a hanging program into a failed test.
    ASSERT_TRUE(process.waitForFinished(10000));
    // An exit code means something only after a normal exit, not after a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.status) << c.arguments.join(' ').toStdString();
  }
  QProcess eval;
  eval.start(QStringLiteral(SPECCHECK_PROGRAM), {"--eval", "--draws", "3"});
  eval.write("7;0\nabc\n");
  // Closing the channel marks the end of the input; without it the program would keep waiting for
  // more lines.
  eval.closeWriteChannel();
  ASSERT_TRUE(eval.waitForFinished(10000));
  EXPECT_EQ(eval.exitCode(), 0);
  // A tolerance of 0 makes all three draws 7, so the output is predictable despite the random
  // source. "abc" leaves an empty line and does not change the status.
  EXPECT_EQ(eval.readAllStandardOutput().toStdString(), "7\t7\t7\n\n");
}

}  // namespace
}  // namespace quarnel
