#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app_folder.h"
#include "child_process.h"
#include "polling.h"
#include "x_desktop.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using namespace quarnel::e2e;

const std::string kTitle = "작업표준, LOT 스캔 복사";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class StartupE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
    screen_ = std::make_unique<XDesktop>();
    folder_ = make_app_folder(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                              QUARNEL_BINARY);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  std::unique_ptr<XDesktop> screen_;
};

TEST_F(StartupE2E, FirstStartCreatesItsFilesAndShowsThePlacedFixedWindow) {
  // Started from another working folder: the files must still land beside the executable.
  ::chdir("/");
  ChildProcess tool(folder_ / "quarnel");
  auto id = screen_->wait_for_window(kTitle, tool.pid(), 20s);
  ASSERT_TRUE(id) << "main window did not appear";

  for (const char* name : {"plc_settings.json", "lot_settings.json", "etc_settings.json"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / name)) << name;
  }
  // The window is on screen, still empty, before its content is built; building the spec
  // file list is what creates the folder.
  EXPECT_TRUE(wait_for([&] { return std::filesystem::is_directory(folder_ / "value"); }, 10s));
  EXPECT_EQ(read_file(folder_ / "plc_settings.json").substr(0, 3), "{\r\n");

  const auto client = screen_->client_rect(*id);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->width, 500);
  EXPECT_EQ(client->height, 560);
  // The program places the window manager's frame (title bar included) at
  // ((1920-500) div 2, (1080-560) div 3).
  // The window manager decorates and places a new window a moment after it is mapped.
  const auto origin = wait_for(
      [&]() -> std::optional<std::pair<int, int>> {
        auto at = screen_->frame_origin(*id);
        return at && *at == std::make_pair(710, 173) ? at : std::nullopt;
      },
      5s);
  ASSERT_TRUE(origin) << "frame not at (710, 173); last seen at "
                      << (screen_->frame_origin(*id)
                              ? std::to_string(screen_->frame_origin(*id)->first) + "," +
                                    std::to_string(screen_->frame_origin(*id)->second)
                              : std::string("no frame"));
  EXPECT_EQ(origin->first, 710);
  EXPECT_EQ(origin->second, 173);

  // Fixed size: the window manager is told the minimum and maximum are the same.
  const auto hints = screen_->size_hints(*id);
  ASSERT_TRUE(hints) << "no size hints";
  EXPECT_EQ(hints->min_width, 500);
  EXPECT_EQ(hints->min_height, 560);
  EXPECT_EQ(hints->max_width, 500);
  EXPECT_EQ(hints->max_height, 560);
}

TEST_F(StartupE2E, DamagedSettingsFileIsReportedOnceTheMainWindowIsUp) {
  // Cut short, as a power failure leaves it: the engineer's points are in it.
  const std::string damaged =
      "{\r\n\"default_value\": \"이전 측정값2\",\r\n\"delay\": 0.01,"
      "\r\n\"repeat_count\": 35,\r\n\"use_random\": true,\r\n\"rand";
  {
    std::ofstream out(folder_ / "plc_settings.json", std::ios::binary);
    out << damaged;
  }
  ChildProcess tool(folder_ / "quarnel");
  const auto main = screen_->wait_for_window(kTitle, tool.pid(), 20s);
  ASSERT_TRUE(main) << "main window did not appear";
  const auto box = screen_->wait_for_window("경고", tool.pid(), 20s);
  ASSERT_TRUE(box) << "no warning about the reset file";
  EXPECT_TRUE(screen_->viewable(*main)) << "the main window is up under the box";
  EXPECT_EQ(read_file(folder_ / "plc_settings.json.broken"), damaged);
  EXPECT_EQ(read_file(folder_ / "plc_settings.json").substr(0, 3), "{\r\n");
  EXPECT_TRUE(wait_for([&] { return screen_->active_window() == *box; }, 5s))
      << "the box has the focus";
  screen_->press_keys("Return");
  EXPECT_TRUE(screen_->wait_until_gone(*box, 5s));
  EXPECT_FALSE(tool.wait_exit(300ms)) << "the program runs on";

  // The next start finds a sound file and says nothing.
  tool.kill_now();
  ChildProcess again(folder_ / "quarnel");
  ASSERT_TRUE(screen_->wait_for_window(kTitle, again.pid(), 20s));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(screen_->windows_titled("경고", again.pid(), false).empty());
}

TEST_F(StartupE2E, SecondCopyIsRefusedWithTheBoxAndExitsZeroUntilTheFirstIsKilled) {
  ChildProcess first(folder_ / "quarnel");
  ASSERT_TRUE(screen_->wait_for_window(kTitle, first.pid(), 20s));
  // A settings file lacking keys: the refused copy still completes it before it ends.
  std::filesystem::remove(folder_ / "lot_settings.json");

  ChildProcess second(folder_ / "quarnel");
  auto box = screen_->wait_for_window("경고", second.pid(), 20s);
  ASSERT_TRUE(box) << "no refusal box";
  EXPECT_TRUE(screen_->windows_titled(kTitle, second.pid(), false).empty())
      << "second copy built a main window";
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "lot_settings.json"));
  // Its owner is a hidden window with no place: the box sits in the middle of the screen
  // and has the focus, so Enter answers it.
  const auto centred = wait_for(
      [&]() -> std::optional<std::pair<int, int>> {
        const auto origin = screen_->frame_origin(*box);
        const auto client = screen_->client_rect(*box);
        const auto extents = screen_->frame_extents(*box);
        if (!origin || !client || !extents) return std::nullopt;
        const int width = client->width + static_cast<int>(extents->left + extents->right);
        const int height = client->height + static_cast<int>(extents->top + extents->bottom);
        const std::pair<int, int> middle{(screen_->screen_width() - width) / 2,
                                         (screen_->screen_height() - height) / 2};
        return *origin == middle ? origin : std::nullopt;
      },
      5s);
  EXPECT_TRUE(centred) << "the box is not in the middle of the screen";
  EXPECT_TRUE(wait_for([&] { return screen_->active_window() == *box; }, 5s))
      << "the box has no focus";
  screen_->press_keys("Return");
  auto status = second.wait_exit(10s);
  ASSERT_TRUE(status) << "refused copy did not end after its box";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(first.wait_exit(100ms)) << "the first copy must keep running";

  // A crashed copy leaves no lock behind.
  first.kill_now();
  ChildProcess third(folder_ / "quarnel");
  EXPECT_TRUE(screen_->wait_for_window(kTitle, third.pid(), 20s));
  EXPECT_TRUE(screen_->windows_titled("경고", third.pid(), false).empty());
}

TEST_F(StartupE2E, ClosingTheMainWindowEndsTheProcess) {
  ChildProcess tool(folder_ / "quarnel");
  auto id = screen_->wait_for_window(kTitle, tool.pid(), 20s);
  ASSERT_TRUE(id);
  // As the operator would: Alt+F4, which the window manager turns into a close request.
  ASSERT_TRUE(screen_->activate(*id, 5s));
  screen_->press_keys("alt+F4");
  auto status = tool.wait_exit(10s);
  ASSERT_TRUE(status) << "process still running after its window was closed";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace quarnel
