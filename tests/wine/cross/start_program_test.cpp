#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/start_program.h"
#include "test_support.h"

namespace quarnel {
namespace {

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::filesystem::exists(path);
}

// The installer is started through the shell, by a path with a space and Hangul in it, and
// the call returns without waiting for it; a missing file is reported, with no dialog. The
// program started shows no window, like a silent installer: a window of its own would take the
// focus from the tests after this one at a moment nobody can wait for.
TEST(StartProgram, StartsTheFileThroughTheShellAndReportsAMissingOne) {
  const auto folder = std::filesystem::temp_directory_path() /
                      (L"quarnel start " + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  const auto program = folder / L"설치 파일.exe";
  std::filesystem::copy_file(
      std::filesystem::path(wine_test::self_path()).parent_path() / L"start_marker.exe", program);

  ASSERT_TRUE(start_program_detached(program));
  EXPECT_TRUE(wait_for_file(folder / L"marker.txt", std::chrono::seconds(20)));
  EXPECT_FALSE(start_program_detached(folder / L"absent.exe"));

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace quarnel
