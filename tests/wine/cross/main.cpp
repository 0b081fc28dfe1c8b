/*
 * Acts as a helper process when the command line names a role, and otherwise runs the tests.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "test_support.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int exit_code = 0;
  if (argv != nullptr && quarnel::wine_test::run_helper_role(argc, argv, exit_code)) {
    return exit_code;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
