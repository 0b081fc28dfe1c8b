#pragma once

#include <memory>

#include "platform/input_layer.h"
#include "platform/native_input.h"

namespace quarnel {

// The real input layer: the platform's synthesized input, and its clipboard where the backend
// has one of its own (X11); otherwise, and for calls on the GUI thread, the clipboard goes
// through the GUI toolkit, a worker's call carried out on the GUI thread and waiting for it.
// The desktop is reached at the first operation that needs it, so creating the layer never
// fails; an operation without a desktop is an InputError.
std::unique_ptr<InputLayer> make_desktop_input_layer();

// The same over a given backend (tests hand in their own).
std::unique_ptr<InputLayer> make_desktop_input_layer(std::unique_ptr<NativeInput> native);

// Longest wait of a clipboard read for the change that a copy chord should bring.
inline constexpr double COPY_WAIT_LIMIT_SECONDS = 0.5;
// Longest wait of a clipboard write, where the layer holds the clipboard itself, for the
// target to fetch the text that a paste chord asked it to paste.
inline constexpr double PASTE_WAIT_LIMIT_SECONDS = 0.5;
// Rest of wait_screen_change, where the backend does not hear of changes, after a look that
// found the screen as the look before it had.
inline constexpr double UNCHANGED_SCREEN_REST_SECONDS = 0.005;
// Set in the environment (to anything), it has every probe search the screen afresh and the
// waiting loop look again at once: the search as it was, for measuring against.
inline constexpr const char* SEARCH_EVERY_PROBE_VARIABLE = "QUARNEL_SEARCH_EVERY_PROBE";

}  // namespace quarnel
