// The running popup as a real window on a desktop with a window manager: its outer place and
// size, staying on screen and on top while the main window is minimised.
#include <gtest/gtest.h>

#include <iostream>

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "macros/macro_frame.h"
#include "macros/running_popup.h"

namespace quarnel {
namespace {

// Checks the popup as the window manager treats it, which an offscreen run cannot show. Each test
// shows the popup over a host window, waits until it is exposed and then compares geometry or X
// properties; the helper runs xprop on a window's id and returns its output, which is empty if the
// tool cannot be started. Window managers act with a delay, so states are polled before they are
// judged.
std::string x_window_state(QWidget* w) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(w->winId()), "_NET_WM_STATE", "WM_STATE"});
  xprop.waitForFinished(5000);
  return xprop.readAllStandardOutput().toStdString();
}

class PopupOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window.setWindowTitle("main");
    main_window.resize(500, 560);
    main_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
    // No input or sleeper is needed, because these tests show the popup without starting a worker.
    set_macro_host({&main_window, nullptr, nullptr, {}});
  }
  // Runs before the member window is destroyed, so the popup and the host's pointer are gone
  // first.
  void TearDown() override {
    close_running_popup();
    set_macro_host({});
  }
  QWidget main_window;
};

TEST_F(PopupOnDesktop, OuterPlaceAndSizeFollowTheScreen) {
  running_macro = "작업표준 복사";
  QWidget* popup = show_running_popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const PopupGeometry g = running_popup_geometry(screen.width(), screen.height());
  // The window manager may settle the frame a moment after mapping.
  (void)QTest::qWaitFor([&] { return popup->frameGeometry().topLeft() == QPoint(g.x, g.y); }, 3000);
  EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(g.x, g.y));
  EXPECT_EQ(popup->size(), QSize(g.width, g.height));
  // Fixed numbers for two known screens, so that an error in running_popup_geometry() cannot hide
  // by appearing on both sides of the comparison.
  if (screen == QSize(1920, 1080)) {
    EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(749, 32));
    EXPECT_EQ(popup->size(), QSize(422, 237));
  } else if (screen == QSize(1366, 768)) {
    EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(533, 23));
    EXPECT_EQ(popup->size(), QSize(300, 168));
  }
  std::cout << "screen " << screen.width() << "x" << screen.height() << ": popup " << popup->width()
            << "x" << popup->height() << " at " << popup->frameGeometry().x() << ","
            << popup->frameGeometry().y() << "\n";
}

// A 1366 x 768 screen gives the popup 168 pixels: the stop button and its label must still
// show whole, inside the window.
TEST_F(PopupOnDesktop, StopButtonShowsWholeInsideThePopup) {
  running_macro = "LOT 스캔 붙여넣기";
  QWidget* popup = show_running_popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  auto* stop = popup->findChild<QWidget*>("running_popup_stop");
  auto* warning = popup->findChild<QWidget*>("running_popup_warning");
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(warning, nullptr);
  // The button's position is relative to its parent, so it is mapped into the popup before the two
  // rectangles are compared.
  const QRect button(stop->mapTo(popup, QPoint(0, 0)), stop->size());
  EXPECT_TRUE(popup->rect().contains(button))
      << "button at " << button.y() << ".." << button.bottom() << " in a popup of height "
      << popup->height();
  // A layout short of room can squeeze a widget until it fits, so lying inside is not enough: the
  // height must also reach what the label needs.
  EXPECT_GE(stop->height(), stop->sizeHint().height());
  EXPECT_GE(warning->height(), warning->sizeHint().height());
}

TEST_F(PopupOnDesktop, StaysOnScreenAndOnTopWhileTheMainWindowIsMinimised) {
  running_macro = "작업표준 복사";
  QWidget* popup = show_running_popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  main_window.showMinimized();
  // Minimising is a request to the window manager, so its effect is polled until the window is
  // reported as Iconic.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return x_window_state(&main_window).find("Iconic") != std::string::npos; }, 3000))
      << x_window_state(&main_window);
  // Gives the window manager time to hide the popup along with its owner; checked too early, the
  // popup would pass before that happened.
  QTest::qWait(200);
  const std::string state = x_window_state(popup);
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  EXPECT_EQ(state.find("_NET_WM_STATE_HIDDEN"), std::string::npos) << state;
  EXPECT_NE(state.find("Normal"), std::string::npos) << state;
  EXPECT_TRUE(popup->isVisible());
}

// Uses an owner of its own that can be destroyed in mid-test. Both pointers must be null right
// after that, so the popup is deleted together with its owner.
TEST_F(PopupOnDesktop, ClosingTheMainWindowTakesThePopupWithIt) {
  auto owner = std::make_unique<QWidget>();
  owner->show();
  set_macro_host({owner.get(), nullptr, nullptr, {}});
  QPointer<QWidget> popup = show_running_popup();
  owner.reset();
  EXPECT_TRUE(popup.isNull());
  EXPECT_TRUE(running_popup.isNull());
}

}  // namespace
}  // namespace quarnel
