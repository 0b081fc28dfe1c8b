#pragma once

#include <string>

#include "macros/macro_runner.h"
#include "platform/message_box.h"

namespace quarnel {

// The number as an operator writes it: 15 for 15 and 15.0, 1.5 for 1.5, never an exponent.
std::string plain_decimal_text(double value);

// The question asked when the LOT input has not become ready within maximum_paste_delay
// seconds. Yes keeps waiting, no stops the paste.
BoxRequest paste_timeout_question(double maximum_paste_delay);

// Shows the box on the GUI thread (through env.post) and waits for the operator's answer.
// Throws when the GUI thread is gone before it could ask.
bool ask_on_gui(const MacroEnv& env, const BoxRequest& request);

// With input_check on and the LOT input not ready, empties whatever field has the focus
// ("ctrl"+"a", "delete", each followed by delay). Otherwise sends nothing.
void lot_input_check(const MacroEnv& env);

// After a LOT has been typed: waits delay, then looks at the screen, without a pause of its
// own, until the LOT input is ready again, an alert is open or the stop flag is set. After
// maximum_paste_delay seconds without either it asks the operator whether to wait on; a no
// sets the stop flag and has the GUI thread take the popup away. The caller learns why it
// returned only from the stop flag and its own probes. Settings are read at every use.
void paste_wait(const MacroEnv& env);

}  // namespace quarnel
