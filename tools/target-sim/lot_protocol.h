#pragma once

#include <functional>
#include <set>
#include <string>

#include "lot_scenario.h"

namespace quarnel::sim {

// The rules of the plant program's LOT screen, as strict as a test needs.
//
// Product list: a click selects a product row and shows its LOT numbers in the LOT list, with
// none of them selected. LOT list: a click selects a LOT, Ctrl+C copies the selected one,
// Down selects the next (and stays on the last).
//
// LOT input: typed text is taken as a LOT number without Enter: at once when it equals a LOT
// the scenario knows and no longer known LOT begins with it, at Enter, or when no key has come
// for the take-after time. Taken, the input is busy for the LOT's busy time and then shows its
// ready state again (empty), or a first-in prompt (the input is ready again behind it), or an
// alert (the refused LOT stays in the input until it is cleared with Ctrl+A and Delete).
//
// First-in prompt and alert: open, they hold the keyboard, as a modal box does. A double click
// selects the prompt's text, Ctrl+C then copies it; Enter closes either.
//
// A step out of that order is a protocol error: reported, and it changes nothing (a key typed
// while the input is busy is lost; text typed into an input still holding a refused LOT is
// added to it, as a real field would).
class LotProtocol {
 public:
  enum class Field { ready, typing, busy, held };
  enum class Box { none, first_in, alert };

  struct Hooks {
    std::function<void(const std::string&)> copy_to_clipboard;
    std::function<void(int product, const std::string& lot)> taken;  // product from 1, 0: none
    std::function<void(const std::string& box, const std::string& lot)> shown;  // first_in/alert
    std::function<void(const std::string& lot)> ready;  // the input is ready again after it
    std::function<void(const std::string& message)> error;
    // Runs fn once, ms milliseconds later, on the same thread.
    std::function<void(int ms, std::function<void()> fn)> schedule;
    // How the input is busy with a LOT, ms its busy time: fn runs on the same thread when that
    // is over. Without it, schedule.
    std::function<void(int ms, std::function<void()> fn)> busy;
    std::function<void()> changed;  // redraw
  };

  LotProtocol(LotScenario scenario, int take_after_ms, Hooks hooks);

  // Product list; row -1: below the last product.
  void click_product(int row);
  // LOT list; index -1: below the last LOT.
  void click_lot(int index);
  void lot_copy();
  void lot_down();

  void click_field();
  void field_type(const std::string& text);
  void field_select_all();
  void field_delete();
  void field_backspace();
  void field_enter();

  void prompt_click();
  void prompt_double_click();
  void prompt_copy();
  void box_enter();

  // A key the element under the keyboard focus does not know; `where` names the element.
  void unexpected_key(const std::string& where, const std::string& description);

  const LotScenario& scenario() const { return scenario_; }
  int selected_product() const { return product_; }  // -1: none
  int selected_lot() const { return lot_; }          // -1: none
  Field field() const { return field_; }
  const std::string& field_text() const { return text_; }
  bool field_all_selected() const { return all_selected_; }
  Box box() const { return box_; }
  const std::string& box_text() const { return box_text_; }
  bool prompt_selected() const { return prompt_selected_; }
  // LOT numbers taken that showed the ready state again, in any product.
  const std::set<std::string>& accepted() const { return accepted_; }

 private:
  void fail(const std::string& message);
  bool box_refuses(const std::string& what);
  void changed();
  void take();
  void finish(const std::string& lot);
  bool complete(const std::string& text) const;

  LotScenario scenario_;
  int take_after_ms_;
  Hooks hooks_;
  std::set<std::string> known_;
  std::set<std::string> accepted_;

  int product_ = -1;
  int lot_ = -1;
  Field field_ = Field::ready;
  std::string text_;
  bool all_selected_ = false;
  unsigned typing_round_ = 0;  // a later key makes an earlier take-after timer stale
  Box box_ = Box::none;
  std::string box_text_;
  bool prompt_selected_ = false;
};

}  // namespace quarnel::sim
