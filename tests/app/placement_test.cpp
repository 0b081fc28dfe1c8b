#include <gtest/gtest.h>

#include "look/window_placement.h"

namespace quarnel {
namespace {

struct Placement {
  int screen_w, screen_h, x, y;
};

TEST(MainWindowPlacement, CentredAtOneThirdWithFloorDivision) {
  const Placement cases[] = {
      {1920, 1080, 710, 173},
      {1366, 768, 433, 69},
      {400, 1080, -50, 173},  // narrower than the window: negative offset used as is
      {500, 560, 0, 0},
      {499, 559, -1, -1},     // -1 div 2 and -1 div 3 round down, not toward zero
      {1280, 300, 390, -87},  // (300 - 560) div 3 = -86.67 → -87
  };
  for (const auto& c : cases) {
    const ScreenPoint at = main_window_position(c.screen_w, c.screen_h);
    EXPECT_EQ(at.x, c.x) << c.screen_w << "x" << c.screen_h;
    EXPECT_EQ(at.y, c.y) << c.screen_w << "x" << c.screen_h;
  }
}

}  // namespace
}  // namespace quarnel
