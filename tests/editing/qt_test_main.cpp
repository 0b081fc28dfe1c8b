#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <memory>

// Widgets need one application object for the whole run, made before any test. Listing the
// tests (done at build time, where there may be no display) needs none.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  std::unique_ptr<QApplication> app;
  if (!listing) app = std::make_unique<QApplication>(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
