#pragma once

#include <optional>
#include <string>

#include "platform/hand_watch.h"

namespace quarnel {

// The low-level hooks of the keyboard hook see every key and pointer event of the desktop
// and tell the hand watch of the presses no program injected. Called on the hooks' thread.
bool win32_hands_watched() noexcept;
void report_win32_hand(HandInput::Kind kind, const std::string& seen,
                       std::optional<ScreenPoint> at) noexcept;
// Whether those hooks are in place.
bool win32_low_level_hooks_in_place() noexcept;

}  // namespace quarnel
