// gtest main for tests that need a Qt application object on the main thread, which then
// serves as the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "settled_desktop.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery) must work without any display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Before the application object: it opens windows of its own at once.
  quarnel::e2e::wait_for_settled_desktop();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
