/*
 * Checks that open_folder starts xdg-open with the folder path untouched by a shell, and that a
 * missing program raises an error. A small script takes the place of the real opener and records
 * what it was given, so nothing appears on the desktop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/open_folder.h"
#include "settings/temp_folder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::write_bytes;

// Puts a stand-in "xdg-open" first on PATH that writes each argument it receives, NUL
// terminated, to a file.
class OpenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    bin_ = scratch_.path() / "bin";
    fs::create_directories(bin_);
    record_ = scratch_.path() / "arguments";
    // The script writes to a .part file and then renames it, so wait_for_record cannot see a
    // half-written record.
    write_bytes(bin_ / "xdg-open",
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" +
                    record_.string() + ".part\"\nmv \"" + record_.string() + ".part\" \"" +
                    record_.string() + "\"\n");
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
  }
  void TearDown() override {
    // PATH and the working directory belong to the whole process and would carry over into later
    // tests.
    setenv("PATH", saved_path_.c_str(), 1);
    fs::current_path(saved_cwd_);
  }

  std::string wait_for_record() {
    // Gives up after 500 waits of 10 ms, about 5 seconds.
    for (int k = 0; k < 500 && !fs::exists(record_); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_bytes(record_);
  }

  testing_support::TempFolder scratch_;
  fs::path bin_;
  fs::path record_;
  std::string saved_path_;
  fs::path saved_cwd_;
};

TEST_F(OpenFolderTest, StartsXdgOpenWithThePathAsItsOnlyArgument) {
  setenv("PATH", (bin_.string() + ":" + saved_path_).c_str(), 1);
  // A shell would split this name at the spaces and run the touch command inside it.
  fs::path folder = scratch_.path() / "값 folder $(touch pwned) 'q' \"d\" ;x";
  fs::create_directories(folder);
  fs::current_path(scratch_.path());  // where a shell would have run the touch
  open_folder(folder);
  // One NUL at the very end proves that there was exactly one argument.
  EXPECT_EQ(wait_for_record(), folder.string() + '\0');
  EXPECT_FALSE(fs::exists(scratch_.path() / "pwned"));
}

TEST_F(OpenFolderTest, MissingOpenerIsReportedAsAnError) {
  // This folder is never created, so the search for xdg-open finds nothing.
  setenv("PATH", (scratch_.path() / "empty").c_str(), 1);
  try {
    open_folder(scratch_.path());
    FAIL() << "no error for a missing xdg-open";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("xdg-open"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quarnel
