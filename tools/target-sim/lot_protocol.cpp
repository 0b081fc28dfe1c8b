/*
 * Models a window with a product list, a LOT list, a LOT input and a message box, and reports
 * input that comes at the wrong moment through the error hook. Typed text gathers in text_ until
 * take() makes the input busy; finish() later accepts the LOT, opens the first-in prompt, or opens
 * an alert and holds the text. Time passes only through the schedule and busy hooks. typing_round_
 * ties a delayed take to the typing that started it, so later input makes it void.
 */
#include "lot_protocol.h"

#include <utility>

namespace quarnel::sim {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

const char* box_name(LotProtocol::Box box) {
  return box == LotProtocol::Box::first_in ? "the first-in prompt" : "the alert";
}

}  // namespace

// Gathers every LOT named by a product or a rule into known_, which complete() uses to tell when
// typed text can be taken at once.
LotProtocol::LotProtocol(LotScenario scenario, int take_after_ms, Hooks hooks)
    : scenario_(std::move(scenario)), take_after_ms_(take_after_ms), hooks_(std::move(hooks)) {
  for (const Product& product : scenario_.products)
    known_.insert(product.lots.begin(), product.lots.end());
  for (const LotRule& rule : scenario_.rules) {
    known_.insert(rule.lot);
    if (rule.first_in) known_.insert(*rule.first_in);
  }
}

void LotProtocol::fail(const std::string& message) {
  if (hooks_.error) hooks_.error(message);
}

void LotProtocol::changed() {
  if (hooks_.changed) hooks_.changed();
}

// Returns true when an open box blocks the click, after reporting it; the list clicks then stop
// without changing the selection.
bool LotProtocol::box_refuses(const std::string& what) {
  if (box_ == Box::none) return false;
  fail(what + " while " + box_name(box_) + " is open");
  return true;
}

void LotProtocol::click_product(int row) {
  if (box_refuses("click on the product list")) return;
  if (row < 0 || row >= static_cast<int>(scenario_.products.size())) {
    return fail("click below the last product");
  }
  product_ = row;
  // The old index belonged to the previous product's list. Clearing it also keeps the rule that a
  // selected LOT implies a selected product, on which lot_copy and lot_down rely when they index
  // products.
  lot_ = -1;
  changed();
}

void LotProtocol::click_lot(int index) {
  if (box_refuses("click on the LOT list")) return;
  if (product_ < 0) return fail("click on the LOT list with no product selected");
  const auto& lots = scenario_.products[static_cast<std::size_t>(product_)].lots;
  if (index < 0 || index >= static_cast<int>(lots.size())) {
    return fail("click below the last LOT of product " + std::to_string(product_ + 1));
  }
  lot_ = index;
  changed();
}

void LotProtocol::lot_copy() {
  if (lot_ < 0) return fail("ctrl+c in the LOT list with no LOT selected");
  const auto& lots = scenario_.products[static_cast<std::size_t>(product_)].lots;
  if (hooks_.copy_to_clipboard) hooks_.copy_to_clipboard(lots[static_cast<std::size_t>(lot_)]);
}

void LotProtocol::lot_down() {
  if (lot_ < 0) return fail("down in the LOT list with no LOT selected");
  const auto& lots = scenario_.products[static_cast<std::size_t>(product_)].lots;
  if (lot_ + 1 < static_cast<int>(lots.size())) {
    ++lot_;
    changed();
  }
}

void LotProtocol::click_field() { box_refuses("click on the LOT input"); }

// True when text is a known LOT and no longer known LOT starts with it. In sorted order such a LOT
// would come right after it: with "A1" and "A12" known, "A1" is not complete but "A12" is.
bool LotProtocol::complete(const std::string& text) const {
  if (!known_.count(text)) return false;
  const auto next = known_.upper_bound(text);
  return next == known_.end() || next->compare(0, text.size(), text) != 0;
}

void LotProtocol::field_type(const std::string& text) {
  if (field_ == Field::busy) {
    return fail("typed " + quoted(text) + " while the LOT input is busy with " + quoted(text_));
  }
  // Reports the error but goes on: typing "B2" after a held "A1" leaves "A1B2" in the input,
  // unless the old text was selected and is replaced.
  if (field_ == Field::held) {
    fail("typed " + quoted(text) + " into the LOT input before the refused LOT " + quoted(text_) +
         " was cleared");
  }
  if (all_selected_) text_.clear();
  all_selected_ = false;
  text_ += text;
  field_ = Field::typing;
  changed();
  if (complete(text_)) return take();
  // Each piece of typing gets a new number. When a timer fires, it takes the text only if its
  // number is still current, so the wait starts afresh with every piece.
  const unsigned round = ++typing_round_;
  if (hooks_.schedule) {
    hooks_.schedule(take_after_ms_, [this, round] {
      if (round == typing_round_ && field_ == Field::typing) take();
    });
  }
}

void LotProtocol::field_select_all() {
  if (field_ == Field::busy)
    return fail("ctrl+a while the LOT input is busy with " + quoted(text_));
  all_selected_ = !text_.empty();
  changed();
}

void LotProtocol::field_delete() {
  if (field_ == Field::busy)
    return fail("delete while the LOT input is busy with " + quoted(text_));
  // The caret stands at the end: Delete removes only a selection.
  if (!all_selected_) return;
  ++typing_round_;
  text_.clear();
  all_selected_ = false;
  field_ = Field::ready;
  changed();
}

void LotProtocol::field_backspace() {
  if (field_ == Field::busy) {
    return fail("backspace while the LOT input is busy with " + quoted(text_));
  }
  if (all_selected_) {
    text_.clear();
  } else if (!text_.empty()) {
    // One character, not one byte of it.
    std::size_t cut = text_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
    // cut now stands on the first byte of the last character: for one of three bytes the loop has
    // stepped back over two continuation bytes.
    text_.erase(cut);
  }
  all_selected_ = false;
  ++typing_round_;
  // A held LOT that is only shortened stays held. Only an emptied input becomes ready again.
  if (text_.empty()) field_ = Field::ready;
  changed();
  if (field_ == Field::typing && hooks_.schedule) {
    const unsigned round = typing_round_;
    hooks_.schedule(take_after_ms_, [this, round] {
      if (round == typing_round_ && field_ == Field::typing) take();
    });
  }
}

void LotProtocol::field_enter() {
  // Enter takes what has been typed; on an empty, busy or refused input it does nothing.
  if (field_ == Field::typing) take();
}

// Raises the round first, so that a timer still pending from the typing cannot take the text a
// second time. A missing product is reported, but the LOT is still taken, with product number 0.
void LotProtocol::take() {
  ++typing_round_;
  field_ = Field::busy;
  all_selected_ = false;
  const std::string lot = text_;
  if (product_ < 0) fail("LOT " + quoted(lot) + " taken with no product selected");
  if (hooks_.taken) hooks_.taken(product_ + 1, lot);
  changed();
  const LotRule* rule = scenario_.rule_for(lot);
  // No finish is scheduled, so the input stays busy.
  if (rule != nullptr && rule->never_ready) return;
  const int busy = rule != nullptr && rule->busy_ms ? *rule->busy_ms : scenario_.busy_ms;
  const auto& wait = hooks_.busy ? hooks_.busy : hooks_.schedule;
  if (wait) wait(busy, [this, lot] { finish(lot); });
}

void LotProtocol::finish(const std::string& lot) {
  // Ignores a call that no longer fits the state, so finish acts only on the LOT the input is busy
  // with.
  if (field_ != Field::busy || text_ != lot) return;
  const LotRule* rule = scenario_.rule_for(lot);
  // A rule with first_in prompts until that LOT has been accepted, and then falls through to its
  // alert or to acceptance. A rule with only prompt_text prompts each time.
  const bool first_in_due =
      rule != nullptr && ((rule->first_in && !accepted_.count(*rule->first_in)) ||
                          (!rule->first_in && rule->prompt_text));
  if (first_in_due) {
    box_ = Box::first_in;
    box_text_ = rule->prompt_text ? *rule->prompt_text : first_in_prompt_text(*rule->first_in);
    prompt_selected_ = false;
    field_ = Field::ready;
    text_.clear();
    if (hooks_.shown) hooks_.shown("first_in", lot);
  } else if (rule != nullptr && rule->alert) {
    box_ = Box::alert;
    box_text_ = *rule->alert;
    // The refused text stays in the input and must be deleted before the next LOT is typed.
    field_ = Field::held;
    if (hooks_.shown) hooks_.shown("alert", lot);
  } else {
    field_ = Field::ready;
    text_.clear();
    accepted_.insert(lot);
  }
  changed();
  // Also called after a first-in prompt, which leaves the input ready and empty, but not after an
  // alert.
  if (field_ == Field::ready && hooks_.ready) hooks_.ready(lot);
}

void LotProtocol::prompt_click() {
  prompt_selected_ = false;
  changed();
}

void LotProtocol::prompt_double_click() {
  prompt_selected_ = true;
  changed();
}

void LotProtocol::prompt_copy() {
  if (box_ != Box::first_in) return fail("ctrl+c with no first-in prompt open");
  if (!prompt_selected_) return fail("ctrl+c on the first-in prompt with its text not selected");
  if (hooks_.copy_to_clipboard) hooks_.copy_to_clipboard(box_text_);
}

// Closes the box only. After an alert the input is still held, with the refused LOT in it.
void LotProtocol::box_enter() {
  if (box_ == Box::none) return fail("enter with no prompt or alert open");
  box_ = Box::none;
  box_text_.clear();
  prompt_selected_ = false;
  changed();
}

void LotProtocol::unexpected_key(const std::string& where, const std::string& description) {
  fail("unexpected key " + description + " in " + where);
}

}  // namespace quarnel::sim
