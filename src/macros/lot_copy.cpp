#include "macros/lot_copy.h"

#include <stdexcept>
#include <unordered_set>

#include "macros/lot_settings_read.h"
#include "macros/macro_frame.h"
#include "macros/panel_fields.h"
#include "platform/app_folder.h"

namespace quarnel {

std::optional<int> product_rows_of(const std::string& extrusion_type) {
  static const char* const types[] = {"단일 압출", "2중 압출", "3중 압출", "4중 압출"};
  for (int k = 0; k < 4; ++k) {
    if (extrusion_type == types[k]) return k + 1;
  }
  return std::nullopt;
}

std::vector<std::string> drop_repeats(const std::vector<std::string>& lots) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& lot : lots) {
    if (seen.insert(lot).second) kept.push_back(lot);
  }
  return kept;
}

void run_lot_copy() {
  if (macro_running()) return;
  start_macro(LOT_COPY_NAME, copy_lot_no);
}

void copy_lot_no(const MacroEnv& env) {
  const std::string extrusion_type = mode_var.get();
  const auto rows = product_rows_of(extrusion_type);
  if (!rows) throw std::runtime_error("the extrusion type \"" + extrusion_type + "\" is unknown");
  LotRows copied(static_cast<std::size_t>(*rows));
  const double delay = lot_seconds("delay");
  const ScreenPoint first_row = lot_point("product_position");
  const auto act_then_wait = [&](auto&& action) {
    action();
    env.sleeper.sleep_for(delay);
  };

  env.sleeper.sleep_for(OPENING_WAIT);
  act_then_wait([&] { env.input.click(first_row); });
  for (int row = 0; row < *rows; ++row) {
    if (stop_macro.load()) return;
    if (row > 0) act_then_wait([&] { env.input.click(product_row_point(first_row, row)); });
    // A settings save during the copy counts from the next product row on.
    const ScreenPoint lot_list = lot_point("copy_position");
    const std::int64_t copies = lot_count("copy_count");
    act_then_wait([&] { env.input.click(lot_list); });
    auto& lots = copied[static_cast<std::size_t>(row)];
    for (std::int64_t k = 0; k < copies; ++k) {
      if (stop_macro.load()) return;
      act_then_wait([&] { env.input.key_chord("ctrl", "c"); });
      act_then_wait([&] { lots.push_back(env.input.clipboard_read()); });
      act_then_wait([&] { env.input.key_press("down"); });
    }
  }
  for (auto& lots : copied) lots = drop_repeats(lots);
  write_lot_numbers(get_path(LOT_NUMBERS_FILE), copied);
}

}  // namespace quarnel
