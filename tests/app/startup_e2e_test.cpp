#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop_helpers.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using namespace quarnel::testing;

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
    folder_ = make_app_folder(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                              QUARNEL_BINARY);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(StartupE2E, FirstStartCreatesItsFilesAndShowsThePlacedFixedWindow) {
  // Started from another working folder: the files must still land beside the executable.
  ::chdir("/");
  Process tool(folder_ / "quarnel");
  auto id = wait_for_window(kTitle, tool.pid(), 20s);
  ASSERT_TRUE(id) << "main window did not appear";

  for (const char* name : {"plc_settings.json", "lot_settings.json", "etc_settings.json"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / name)) << name;
  }
  // The window is on screen, still empty, before its content is built; building the spec
  // file list is what creates the folder.
  EXPECT_TRUE(wait_for([&] { return std::filesystem::is_directory(folder_ / "value"); }, 10s));
  EXPECT_EQ(read_file(folder_ / "plc_settings.json").substr(0, 3), "{\r\n");

  const Geometry g = window_geometry(*id);
  EXPECT_EQ(g.width, 500);
  EXPECT_EQ(g.height, 560);
  // The program places the window manager's frame (title bar included) at
  // ((1920-500) div 2, (1080-560) div 3).
  // The window manager decorates and places a new window a moment after it is mapped.
  const auto origin = wait_for(
      [&]() -> std::optional<std::pair<int, int>> {
        auto at = frame_origin(*id);
        return at && *at == std::make_pair(710, 173) ? at : std::nullopt;
      },
      5s);
  ASSERT_TRUE(origin) << "frame not at (710, 173); last seen at "
                      << (frame_origin(*id) ? std::to_string(frame_origin(*id)->first) + "," +
                                                  std::to_string(frame_origin(*id)->second)
                                            : std::string("no frame"));
  EXPECT_EQ(origin->first, 710);
  EXPECT_EQ(origin->second, 173);

  // Fixed size: the window manager is told the minimum and maximum are the same.
  const std::string hints = run_capture("xprop -id " + *id + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 500 by 560"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 500 by 560"), std::string::npos) << hints;
}

TEST_F(StartupE2E, SecondCopyIsRefusedWithTheBoxAndExitsZeroUntilTheFirstIsKilled) {
  Process first(folder_ / "quarnel");
  ASSERT_TRUE(wait_for_window(kTitle, first.pid(), 20s));
  // A settings file lacking keys: the refused copy still completes it before it ends.
  std::filesystem::remove(folder_ / "lot_settings.json");

  Process second(folder_ / "quarnel");
  auto box = wait_for_window("경고", second.pid(), 20s);
  ASSERT_TRUE(box) << "no refusal box";
  EXPECT_TRUE(windows_titled(kTitle, second.pid()).empty()) << "second copy built a main window";
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "lot_settings.json"));
  run_capture("xdotool windowactivate --sync " + *box + " key --clearmodifiers Return");
  auto status = second.wait_exit(10s);
  ASSERT_TRUE(status) << "refused copy did not end after its box";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(first.wait_exit(100ms)) << "the first copy must keep running";

  // A crashed copy leaves no lock behind.
  first.kill_hard();
  Process third(folder_ / "quarnel");
  EXPECT_TRUE(wait_for_window(kTitle, third.pid(), 20s));
  EXPECT_TRUE(windows_titled("경고", third.pid()).empty());
}

TEST_F(StartupE2E, ClosingTheMainWindowEndsTheProcess) {
  Process tool(folder_ / "quarnel");
  auto id = wait_for_window(kTitle, tool.pid(), 20s);
  ASSERT_TRUE(id);
  // As the operator would: Alt+F4, which the window manager turns into a close request.
  run_capture("xdotool windowactivate --sync " + *id + " key alt+F4");
  auto status = tool.wait_exit(10s);
  ASSERT_TRUE(status) << "process still running after its window was closed";
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace quarnel
