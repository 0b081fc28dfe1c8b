/*
 * Runs the probecheck tool on drawn screens and checks its exit status, its Korean report and its
 * JSON. The reference pictures are generated and pasted at known places, so the expected
 * coordinates are simply the paste positions. Most tests call run_probecheck in the process, with
 * an environment that hands out a prepared screen and records waits instead of sleeping; the last
 * one starts the built program. Across the tests, status 0 means that all pictures were found, 1
 * that one was missed, and 2 that something could not be checked or the arguments were wrong.
 */
#include "probecheck.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <random>
#include <sstream>

#include "platform/input_layer.h"
#include "platform/reference_picture.h"

namespace quarnel {
namespace {

// A piece of a window: a framed field with a few blocks of "text".
QImage widget_picture(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(250, 250, 252));
  QPainter painter(&image);
  painter.setPen(QColor(70, 90, 140));
  painter.drawRect(0, 0, width - 1, height - 1);
  // The seed alone tells pictures of equal size apart, and the same seed draws the same blocks
  // again in the same build.
  std::mt19937 gen(seed);
  for (int i = 0; i < 6; ++i) {
    // The width must be above 20 and the height above 12, or the remainder has no valid range. For
    // a width of 180 the blocks start at x = 6 to 165; what sticks out on the right is clipped by
    // the painter.
    const int x = 6 + static_cast<int>(gen() % (width - 20));
    const int y = 4 + static_cast<int>(gen() % (height - 12));
    painter.fillRect(x, y, 4 + static_cast<int>(gen() % 14), 6,
                     QColor(static_cast<int>(gen() % 200), 40, static_cast<int>(gen() % 255)));
  }
  return image;
}

QImage desktop_with(const std::vector<std::pair<QImage, QPoint>>& parts) {
  QImage desktop(800, 500, QImage::Format_RGB32);
  // A gentle colour gradient, so that the background is not one flat colour. At 800×500 red runs
  // from 60 to 139 and blue from 120 to 182, well inside the range of a channel.
  for (int y = 0; y < desktop.height(); ++y) {
    for (int x = 0; x < desktop.width(); ++x)
      desktop.setPixel(x, y, qRgb(60 + x / 10, 80, 120 + y / 8));
  }
  QPainter painter(&desktop);
  // The point is the top left corner of the picture, and later parts are drawn over earlier ones.
  for (const auto& [picture, at] : parts) painter.drawImage(at, picture);
  return desktop;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ProbecheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on missing
    // pictures.
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path().toStdString();
    // PNG is lossless, so the saved picture matches its pasted copy pixel for pixel and can reach
    // a score of 1.000.
    ASSERT_TRUE(lot_input_.save(path("lot_input.png")));
    ASSERT_TRUE(first_in_.save(path("first_in.png")));
    ASSERT_TRUE(alert_.save(path("alert.png")));
    // The LOT input ready and a first-in prompt; no alert.
    ASSERT_TRUE(
        desktop_with({{lot_input_, {300, 200}}, {first_in_, {50, 60}}}).save(path("two.png")));
    // The three areas do not overlap and lie fully inside the 800×500 screen, so each picture
    // stays whole.
    ASSERT_TRUE(
        desktop_with({{lot_input_, {300, 200}}, {first_in_, {50, 60}}, {alert_, {420, 330}}})
            .save(path("all.png")));
  }

  QString path(const char* name) const { return dir_.filePath(name); }

  Outcome run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    // Uses env_ as it is at the time of the call, so a test may change the screen or the capture
    // function between two runs.
    const int status = run_probecheck(arguments, env_, out, err);
    return {status, out.str(), err.str()};
  }

  QTemporaryDir dir_;
  std::string folder_;
  // Different sizes and seeds keep the three pictures from being mistaken for one another.
  const QImage lot_input_ = widget_picture(180, 28, 1);
  const QImage first_in_ = widget_picture(240, 40, 2);
  const QImage alert_ = widget_picture(200, 36, 3);
  std::vector<std::chrono::seconds> waits_;
  ScreenPixels live_screen_;
  int captures_ = 0;
  // The functions capture this and read live_screen_ only when called, so a test can fill it after
  // the fixture is built. The counter shows whether the live screen was used at all.
  ProbecheckEnvironment env_{[this] {
                               ++captures_;
                               return live_screen_;
                             },
                             [this](std::chrono::seconds s) { waits_.push_back(s); }, ""};
};

TEST_F(ProbecheckTest, ExitStatus) {
  const std::string two = path("two.png").toStdString();
  const std::string all = path("all.png").toStdString();
  // This folder lacks the alert picture. A missing reference must give status 2, an error, and not
  // 1, which stands for a picture that was looked for and not found.
  QTemporaryDir without_alert;
  lot_input_.save(without_alert.filePath("lot_input.png"));
  first_in_.save(without_alert.filePath("first_in.png"));
  QFile garbage(dir_.filePath("garbage.png"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("not a picture");
  // Closing writes out the buffered bytes before the tool opens the file.
  garbage.close();
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // The usage rows cover an option without its value, a delay that is no number or is negative, a
  // delay combined with a screen file, a second folder and an unknown option.
  const std::vector<Case> cases = {
      {{"--screen", all, folder_}, 0},
      {{"--json", "--screen", all, folder_}, 0},
      {{"--screen", two, folder_}, 1},
      {{"--screen", all, without_alert.path().toStdString()}, 2},
      {{"--screen", path("missing.png").toStdString(), folder_}, 2},
      {{"--screen", path("garbage.png").toStdString(), folder_}, 2},
      {{"--screen"}, 2},
      {{"--delay", "x", folder_}, 2},
      {{"--delay", "-1", folder_}, 2},
      {{"--delay", "2", "--screen", all, folder_}, 2},
      {{"--screen", all, folder_, folder_}, 2},
      {{"--bogus", folder_}, 2},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    EXPECT_EQ(run(c.arguments).status, c.status) << joined;
  }
}

TEST_F(ProbecheckTest, ReportsEachPictureWithItsScorePlaceAndTimes) {
  const Outcome o = run({"--screen", path("two.png").toStdString(), folder_});
  // One missed picture decides the status, yet the two that were found are still reported in full.
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("lot_input.png: 찾음\n  최고 점수 1.000, 위치 (300, 200), 그림 180×28"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("first_in.png: 찾음\n  최고 점수 1.000, 위치 (50, 60), 그림 240×40"),
            std::string::npos)
      << o.out;
  // Only the start of the score is fixed, as the best match of an absent picture depends on the
  // drawing.
  EXPECT_NE(o.out.find("alert.png: 못 찾음\n  최고 점수 0."), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("판정 "), std::string::npos);
  EXPECT_NE(o.out.find("전체 해상도 검색 "), std::string::npos);
  EXPECT_NE(o.out.find("화면: 파일 "), std::string::npos);
  EXPECT_EQ(o.out.find("주의"), std::string::npos) << "the fast and the plain search disagree";
  // With a screen file given, the live screen must not be captured.
  EXPECT_EQ(captures_, 0);
}

// What cannot be checked is said in Korean; the system's words may follow in brackets.
TEST_F(ProbecheckTest, PicturesThatCannotBeCheckedAreToldWhyInKorean) {
  QTemporaryDir odd;
  QFile garbage(odd.filePath("lot_input.png"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("not a picture");
  garbage.close();
  ASSERT_TRUE(widget_picture(900, 40, 4).save(odd.filePath("first_in.png")));  // wider than 800
  ASSERT_TRUE(alert_.save(odd.filePath("alert.png")));
  const Outcome o = run({"--screen", path("all.png").toStdString(), odd.path().toStdString()});
  // An unreadable picture and one larger than the screen make the whole run an error, even though
  // the alert is still searched and found.
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(
      o.out.find("lot_input.png: 검사할 수 없음 — 그림 파일을 읽을 수 없습니다. 파일이 없거나 "
                 "그림 파일이 아닙니다.\n"),
      std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("first_in.png: 검사할 수 없음 — 그림(900×40)이 화면(800×500)보다 커서 찾을 "
                       "수 없습니다.\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("alert.png: 찾음"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("probecheck: first_in.png: 그림(900×40)이"), std::string::npos) << o.err;

  const Outcome no_screen =
      run({"--screen", path("missing.png").toStdString(), odd.path().toStdString()});
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix. The text after the opening bracket is left open.
  EXPECT_EQ(no_screen.err.rfind("probecheck: 화면을 읽을 수 없습니다. 파일이 없거나 그림 파일이 "
                                "아닙니다. (",
                                0),
            0u)
      << no_screen.err;
}

TEST_F(ProbecheckTest, JsonForScripts) {
  const Outcome o = run({"--json", "--screen", path("two.png").toStdString(), folder_});
  rapidjson::Document doc;
  // Parsing the whole output also proves that nothing but the JSON document was written to it.
  ASSERT_FALSE(doc.Parse(o.out.c_str()).HasParseError()) << o.out;
  EXPECT_STREQ(doc["screen"]["source"].GetString(), "file");
  EXPECT_EQ(doc["screen"]["width"].GetInt(), 800);
  EXPECT_EQ(doc["confidence"].GetDouble(), 0.8);
  const auto& pictures = doc["pictures"];
  ASSERT_EQ(pictures.Size(), 3u);
  struct Expected {
    const char* name;
    bool found;
    int x, y;
  };
  // The pictures are expected in this fixed order, which is not alphabetical. The -1 places are
  // fillers; they are never compared, because places are checked only for found pictures.
  const Expected expected[] = {{"lot_input.png", true, 300, 200},
                               {"first_in.png", true, 50, 60},
                               {"alert.png", false, -1, -1}};
  for (rapidjson::SizeType i = 0; i < 3; ++i) {
    const auto& p = pictures[i];
    EXPECT_STREQ(p["name"].GetString(), expected[i].name);
    EXPECT_EQ(p["found"].GetBool(), expected[i].found) << expected[i].name;
    if (expected[i].found) {
      // Leaves a little room for rounding instead of demanding exactly 1.
      EXPECT_GT(p["score"].GetDouble(), 0.999);
      EXPECT_EQ(p["x"].GetInt(), expected[i].x);
      EXPECT_EQ(p["y"].GetInt(), expected[i].y);
    } else {
      EXPECT_LT(p["score"].GetDouble(), 0.8);
    }
    EXPECT_GE(p["search_ms"].GetDouble(), 0);
  }
}

TEST_F(ProbecheckTest, CountsDownThenSearchesTheLiveScreen) {
  live_screen_ = read_reference_picture(path("all.png").toStdString());
  const Outcome o = run({"--delay", "3", folder_});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  // Three waits of one second rather than one of three, which lets the message count down from 3
  // to 1.
  EXPECT_EQ(waits_, std::vector<std::chrono::seconds>(3, std::chrono::seconds(1)));
  // The countdown must not take a picture for each second; a single capture serves the whole
  // search.
  EXPECT_EQ(captures_, 1);
  EXPECT_NE(o.err.find("3초 후에"), std::string::npos);
  EXPECT_NE(o.err.find("1초 후에"), std::string::npos);
  EXPECT_NE(o.out.find("화면: 현재 화면 800×500 (캡처 "), std::string::npos) << o.out;

  // No screen to capture is an error, not a miss.
  env_.capture_screen = []() -> ScreenPixels { throw InputError("no display"); };
  // With only the folder given, the tool turns to the live screen, so the throwing capture
  // function is reached.
  const Outcome failed = run({folder_});
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("probecheck: 화면을 캡처할 수 없습니다. (no display)"),
            std::string::npos)
      << failed.err;
}

TEST_F(ProbecheckTest, TheProgramChecksAScreenshot) {
  QProcess process;
  process.start(QStringLiteral(PROBECHECK_PROGRAM),
                {"--json", "--screen", path("two.png"), QString::fromStdString(folder_)});
  // False if the program could not start or is still running after 30 seconds; the test then stops
  // before reading its results.
  ASSERT_TRUE(process.waitForFinished(30000));
  // The exit code means something only after a normal exit, so a crash is told apart first.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
  rapidjson::Document doc;
  // Reading empties the output buffer of the process, so the bytes are kept for both the parser
  // and the failure message.
  const QByteArray out = process.readAllStandardOutput();
  ASSERT_FALSE(doc.Parse(out.constData()).HasParseError()) << out.toStdString();
  EXPECT_TRUE(doc["pictures"][0]["found"].GetBool());
  // Index 2 is the alert, which two.png does not contain; this is also why the exit code above is
  // 1.
  EXPECT_FALSE(doc["pictures"][2]["found"].GetBool());
}

}  // namespace
}  // namespace quarnel
