// gtest main for desktop tests without an application object of their own: the programs
// under test open their windows as soon as a test starts them.
#include <gtest/gtest.h>

#include "settled_desktop.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) quarnel::e2e::wait_for_settled_desktop();
  return RUN_ALL_TESTS();
}
