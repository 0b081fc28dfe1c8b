/*
 * Drives the settings panel's update button against a loopback server and checks that two quick
 * presses give two requests and two boxes without holding up the GUI thread. Clicks go through the
 * wired main window; the recording handler notes for both boxes whether it ran on the GUI thread.
 * Handler and test share one mutex and one list, and the test pumps Qt events until two boxes are
 * there or ten seconds have passed. QApplication has to exist before the window, so main creates
 * it ahead of the tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "look/look.h"
#include "app/main_window.h"
#include "app/main_wiring.h"
#include "loopback_server.h"
#include "platform/app_folder.h"
#include "platform/gui_thread.h"
#include "platform/message_box.h"
#include "../values/scratch_folder.h"
#include "settings/settings_store.h"

namespace quarnel {
namespace {

struct ShownBox {
  BoxRequest box;
  bool on_gui = false;
};

// The settings panel's "업데이트 확인" as the program wires it: each press is a check of its
// own on another thread, the window stays usable, and the boxes come up on the GUI thread.
TEST(UpdateButton, EachPressChecksOnAThreadOfItsOwnAndShowsTheBoxOnTheGuiThread) {
  ScratchFolder folder;
  set_application_folder(folder.path());
  load_all_settings();
  init_panel_fields();

  test::LoopbackServer server;
  // The delay gives the timing check its meaning: one press that waited for the answer would take
  // at least 300 ms, above the 200 ms limit for both.
  server.on("/quarnel_version.txt", [](const httplib::Request&, httplib::Response& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    r.set_content("2.3.1", "text/plain");
  });
  ASSERT_EQ(setenv("QUARNEL_UPDATE_BASE_URL", server.base_url().c_str(), 1), 0);

  std::mutex mutex;
  std::vector<ShownBox> shown;
  set_message_box_handler([&](const BoxRequest& box) {
    std::lock_guard lock(mutex);
    shown.push_back({box, on_gui_thread()});
    return true;
  });

  MainWindow window(make_main_window_actions());
  apply_theme_and_styles();
  window.build_content();
  window.show_panel("settings");
  auto* button = window.findChild<QPushButton*>("update_button");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->text(), QStringLiteral("업데이트 확인"));

  const auto before = std::chrono::steady_clock::now();
  button->click();
  button->click();
  const auto pressing = std::chrono::steady_clock::now() - before;
  EXPECT_LT(pressing, std::chrono::milliseconds(200)) << "a press waited for the server";

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Locked after processEvents, not around it: a box shown on this thread runs the handler
    // inside that call, and it takes the same non-recursive mutex.
    std::lock_guard lock(mutex);
    if (shown.size() >= 2) break;
  }
  // The handler refers to the mutex and the list in this stack frame, so it is taken out before
  // they go.
  set_message_box_handler(nullptr);
  unsetenv("QUARNEL_UPDATE_BASE_URL");

  std::lock_guard lock(mutex);
  ASSERT_EQ(shown.size(), 2u);
  for (const ShownBox& s : shown) {
    EXPECT_EQ(s.box, (BoxRequest{BoxKind::information, "업데이트 확인",
                                 "현재 최신 버전을 사용 중입니다."}));
    EXPECT_TRUE(s.on_gui);
  }
  EXPECT_EQ(server.count_of("/quarnel_version.txt"), 2u);
}

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // As the program does: check threads that are still winding down are not waited for.
  std::fflush(nullptr);
  std::_Exit(status);
}
