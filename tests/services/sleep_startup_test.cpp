#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app_folder.h"
#include "services/sleep_service.h"

namespace quarnel {
namespace {

// A desktop without a reachable server: the hook cannot be installed, start-up goes on.
TEST(KeyboardHookAtStartUp, FailureWritesOneLineToTheFailureLogAndReturns) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("quarnel-sleep-startup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  set_application_folder(folder);
  ::setenv("DISPLAY", ":97531", 1);

  EXPECT_FALSE(install_keyboard_hook_at_start_up());
  EXPECT_FALSE(install_keyboard_hook_at_start_up());  // tried once per run, logged once

  std::ifstream log(folder / "macro_errors.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" | 화면 보호기 방지 | keyboard hook not installed: "),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(":97531"), std::string::npos) << lines[0];
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarnel
