#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"

namespace quarnel::wine_test {
namespace {

namespace fs = std::filesystem;

// The settings store names the reason of a failed save from the portable condition the error
// carries; a Win32 code that maps to none would leave the operator with the generic sentence.
std::error_code failure_of(const fs::path& target) {
  try {
    replace_file_atomically(target, "new");
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

TEST(AtomicFileReason, Win32FailuresCarryThePortableCondition) {
  const fs::path folder =
      fs::temp_directory_path() / ("quarnel-reason-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path read_only = folder / "plc_settings.json";
  std::ofstream(read_only) << "old";
  SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY);

  const std::error_code denied = failure_of(read_only);
  EXPECT_EQ(denied, std::errc::permission_denied) << denied.message();
  const std::error_code missing = failure_of(folder / "no" / "plc_settings.json");
  EXPECT_EQ(missing, std::errc::no_such_file_or_directory) << missing.message();

  SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quarnel::wine_test
