#include "editing/coordinate_capture.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "editing/settings_editor.h"
#include "editing_fixture.h"

namespace quarnel::testing {
namespace {

class CaptureTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    editor_ = open_group_editor(main_window_.get(), "작업표준 설정");
    QApplication::processEvents();
    row_ = editor_->row("input_position");
  }
  // The editor is closed before the base class takes down the fixture it was opened from. The
  // answer is queued before close(), so that a question about unsaved changes does not find the
  // list empty.
  void TearDown() override {
    if (editor_) {
      boxes_.answers = {true};
      editor_->close();
    }
    EditingTest::TearDown();
  }

  // Presses the row's "캡처" and returns the confirmation window.
  QWidget* press_capture() {
    // Events are processed after the click so that the window can appear before it is looked up.
    // The result is null when there is no such window.
    QTest::mouseClick(row_->capture, Qt::LeftButton);
    QApplication::processEvents();
    return capture_confirmation_window();
  }
  bool all_shown() const { return main_window_->isVisible() && editor_ && editor_->isVisible(); }
  // Not the negation of all_shown(): with one window visible, or with the editor gone, both are
  // false.
  bool none_shown() const { return !main_window_->isVisible() && editor_ && !editor_->isVisible(); }
  QString shown_point() const { return row_->x_display->text() + "," + row_->y_display->text(); }

  // QPointer turns null when the editor is destroyed, which the checks above rely on; row_ is a
  // plain pointer and gets no such reset.
  QPointer<SettingsEditor> editor_;
  const SettingsEditor::Row* row_ = nullptr;
};

TEST_F(CaptureTest, ConfirmationWindowStandsAloneOnTopWhileTheOthersAreHidden) {
  QWidget* confirmation = press_capture();
  ASSERT_NE(confirmation, nullptr);
  EXPECT_TRUE(none_shown()) << "editor and main window hidden, not minimised";
  EXPECT_TRUE(confirmation->isVisible());
  EXPECT_EQ(confirmation->parentWidget(), nullptr) << "owned by none of the hidden windows";
  EXPECT_TRUE(confirmation->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(confirmation->windowTitle(), QStringLiteral("좌표 캡처"));
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(confirmation->size(), QSize(360, 130));
  EXPECT_EQ(confirmation->minimumSize(), confirmation->maximumSize());
  // Centred across, a third of the free height down, in whole pixels: on a 1920 x 1080 screen that
  // is x = 1560 / 2 = 780 and y = 950 / 3 = 316.
  EXPECT_EQ(confirmation->pos(), QPoint((screen.width() - 360) / 2, (screen.height() - 130) / 3));
  auto* text = confirmation->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("확인을 누르면 3초 뒤 마우스 위치를 캡처합니다."));
  EXPECT_EQ(text->y(), 24);
  EXPECT_EQ(text->width(), 350) << "wrapped at 350 px";
  EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is not cut off";
  auto* ok = confirmation->findChild<QPushButton*>("capture_ok");
  auto* cancel = confirmation->findChild<QPushButton*>("capture_cancel");
  EXPECT_EQ(ok->text(), QStringLiteral("확인"));
  EXPECT_EQ(cancel->text(), QStringLiteral("취소"));
  for (QPushButton* button : {ok, cancel}) {
    EXPECT_GE(button->width(),
              11 * QFontMetrics(button->font()).horizontalAdvance(QLatin1Char('0')))
        << button->text().toStdString() << ": as wide as a themed button, room for a finger";
  }
  EXPECT_EQ(cancel->x() - (ok->x() + ok->width()), 26);
  EXPECT_LT(ok->x(), cancel->x());
  // Each button counts with 13 px on either side, which also makes the gap of 26. With buttons 88
  // px wide, ok at 79 and cancel at 193 leave 66 px on both sides; an odd remainder makes the
  // sides differ by one, hence the tolerance.
  EXPECT_NEAR(ok->x() - 13, 360 - (cancel->x() + cancel->width() + 13), 1) << "centred";
  EXPECT_GE(ok->y(), text->y() + text->height() + 12);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(settle_until([&] { return all_shown(); }));
}

TEST_F(CaptureTest, CancelOrCloseBoxBringsTheWindowsBackAtOnceUnchanged) {
  // The second pass clicks the same row again, so it also needs the first to have brought the
  // editor back.
  for (const bool close_box : {false, true}) {
    QWidget* confirmation = press_capture();
    ASSERT_NE(confirmation, nullptr);
    if (close_box) {
      confirmation->close();
    } else {
      QTest::mouseClick(confirmation->findChild<QPushButton*>("capture_cancel"), Qt::LeftButton);
    }
    EXPECT_TRUE(settle_until([&] { return all_shown(); })) << close_box;
    EXPECT_EQ(shown_point(), QStringLiteral("1139,437"));
    EXPECT_FALSE(editor_->check_changes());
  }
  EXPECT_TRUE(sleeper_.waits().empty()) << "no delay without confirmation";
}

TEST_F(CaptureTest, PointerIsReadThreeSecondsAfterConfirmationOffTheGuiThread) {
  input_.point = ScreenPoint{-1280, 5};  // a monitor left of the main one
  QWidget* confirmation = press_capture();
  QTest::mouseClick(confirmation->findChild<QPushButton*>("capture_ok"), Qt::LeftButton);
  ASSERT_TRUE(settle_until([] { return capture_confirmation_window() == nullptr; }));
  // Waiting for the delay to begin ensures that the checks below see the held state, not the
  // moment before it.
  ASSERT_TRUE(sleeper_.wait_started(std::chrono::seconds(3)));
  // While the delay runs, everything stays hidden and the displays unchanged.
  QApplication::processEvents();
  EXPECT_TRUE(none_shown());
  EXPECT_EQ(shown_point(), QStringLiteral("1139,437"));
  EXPECT_EQ(sleeper_.waits(), std::vector<double>{3.0});
  // The test body runs on the GUI thread, so a different id means that the delay does not block
  // the interface.
  EXPECT_NE(sleeper_.slept_on(), std::this_thread::get_id());

  sleeper_.open();
  ASSERT_TRUE(settle_until([&] { return all_shown(); }));
  EXPECT_EQ(shown_point(), QStringLiteral("-1280,5"));
  EXPECT_NE(input_.read_on, std::this_thread::get_id());
  EXPECT_TRUE(editor_->check_changes());

  // Nothing is stored until the save, which stores the negative point.
  EXPECT_EQ(*plc_settings.value("input_position"), Value(Array{1139, 437}));
  editor_->save();
  EXPECT_EQ(*plc_settings.value("input_position"), Value(Array{-1280, 5}));
}

// A macro start minimises the main window; the operator brings it back from the task bar, and
// the window system does not always tell the toolkit. Shown again after a capture, the windows
// must be on screen, not in the task bar.
TEST_F(CaptureTest, WindowsLeftMinimisedComeBackShownNotMinimised) {
  sleeper_.open();
  for (const bool confirm : {false, true}) {
    // Or-ing the flag in keeps the window's other state bits.
    main_window_->setWindowState(main_window_->windowState() | Qt::WindowMinimized);
    QApplication::processEvents();
    QWidget* confirmation = press_capture();
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(
        confirmation->findChild<QPushButton*>(confirm ? "capture_ok" : "capture_cancel"),
        Qt::LeftButton);
    ASSERT_TRUE(settle_until([&] { return all_shown(); })) << confirm;
    // Qt reports a minimised window as visible, so all_shown() alone would not notice one left in
    // the task bar.
    EXPECT_FALSE(main_window_->windowState() & Qt::WindowMinimized) << confirm;
    EXPECT_FALSE(editor_->windowState() & Qt::WindowMinimized) << confirm;
  }
}

TEST_F(CaptureTest, FailedPointerReadStillBringsEveryWindowBack) {
  // An empty point stands for a read that failed; the row must then keep the value it showed
  // before.
  input_.point.reset();
  sleeper_.open();
  QWidget* confirmation = press_capture();
  QTest::mouseClick(confirmation->findChild<QPushButton*>("capture_ok"), Qt::LeftButton);
  ASSERT_TRUE(settle_until([&] { return all_shown(); }));
  EXPECT_EQ(shown_point(), QStringLiteral("1139,437"));
  EXPECT_FALSE(editor_->check_changes());
}

TEST_F(CaptureTest, ClosingTheConfirmationDoesNotEndTheProgram) {
  // The real main loop with its quit-on-last-window rule: with the editor and the main
  // window hidden, the confirmation window is the last one shown.
  ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
  sleeper_.open();
  input_.point = ScreenPoint{10, 20};
  int step = 0;
  // The zero timer fires only once exec() is running, so every step below happens inside the real
  // loop.
  QTimer::singleShot(0, [&] {
    QWidget* confirmation = press_capture();
    confirmation->close();  // the close box
    // Returning to the loop for 300 ms gives a quit caused by the closed window time to take
    // effect before the next capture.
    QTimer::singleShot(300, [&] {
      step = all_shown() ? 1 : -1;
      QWidget* again = press_capture();
      QTest::mouseClick(again->findChild<QPushButton*>("capture_ok"), Qt::LeftButton);
      QTimer::singleShot(300, [&] {
        // Reaches 2 only if both rounds restored the windows: a first failure leaves -1, which
        // becomes -2 even when the second round succeeds.
        step = step == 1 && all_shown() ? 2 : -2;
        QCoreApplication::exit(7);
      });
    });
  });
  // A quit by the last-window rule would return 0, so 7 can only come from the explicit exit at
  // the end of the steps.
  EXPECT_EQ(QApplication::exec(), 7) << "the loop ended by itself";
  EXPECT_EQ(step, 2);
  EXPECT_EQ(shown_point(), QStringLiteral("10,20"));
}

}  // namespace
}  // namespace quarnel::testing
