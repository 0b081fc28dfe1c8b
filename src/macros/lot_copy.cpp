/*
 * Collects LOT texts from the target program by clicking, sending Ctrl+C and reading the
 * clipboard, then saves them as one JSON file. run_lot_copy hands copy_lot_no to the macro runner;
 * that worker turns the extrusion type into a row count, fills one list per product row, drops
 * repeats and calls write_lot_numbers. Nothing is written before the last row is done, so a stop
 * on the way simply returns and discards what was collected.
 */
#include "macros/lot_copy.h"

#include <chrono>
#include <system_error>
#include <unordered_set>

#include "macros/lot_settings_read.h"
#include "failure_log/macro_error_log.h"
#include "macros/macro_frame.h"
#include "macros/panel_fields.h"
#include "platform/app_folder.h"
#include "platform/system_reason.h"

namespace quarnel {

std::optional<int> product_rows_of(const std::string& extrusion_type) {
  static const char* const types[] = {"단일 압출", "2중 압출", "3중 압출", "4중 압출"};
  // The index gives the answer: "2중 압출" matches at k = 1 and returns 2. The match is exact, so an
  // empty text returns nothing.
  for (int k = 0; k < 4; ++k) {
    if (extrusion_type == types[k]) return k + 1;
  }
  return std::nullopt;
}

std::vector<std::string> drop_repeats(const std::vector<std::string>& lots) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& lot : lots) {
    // insert reports true for a text not met before, so {"A", "B", "A"} becomes {"A", "B"}.
    if (seen.insert(lot).second) kept.push_back(lot);
  }
  return kept;
}

namespace {

// The file's modification time as the log writes times, or nothing when there is no file.
std::optional<std::string> modified_at(const std::filesystem::path& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before to_time_t.
  const auto system_time = std::chrono::file_clock::to_sys(written);
  return local_time_text(std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system_time)));
}

// The box of a copy whose file could not be replaced: the file, the system's reason and the
// time of the copy whose LOT numbers the file still holds (its modification time).
BoxRequest lot_numbers_not_written_box(const std::filesystem::path& path,
                                       const std::error_code& reason) {
  const auto last_copy = modified_at(path);
  const std::string file = path_text(path);
  std::string text = "LOT 번호를 파일에 저장하지 못했습니다.\n파일: " + file +
                     "\n이유: " + korean_system_reason(reason) + "\n\n";
  if (last_copy) {
    text += "이 파일에는 마지막으로 성공한 복사(" + *last_copy +
            ")의 LOT 번호가 그대로 남아 있습니다. 지금 붙여넣기를 하면 그 LOT 번호가 입력됩니다.";
  } else {
    text += "성공한 복사가 아직 없어 이 파일은 없습니다.";
  }
  return {BoxKind::error, "오류", text};
}

}  // namespace

void run_lot_copy() {
  if (macro_running()) return;
  start_macro(LOT_COPY_NAME, copy_lot_no);
}

void copy_lot_no(const MacroEnv& env) {
  // The text says the file is unchanged, which holds because all notes come before
  // write_lot_numbers.
  const auto note = [&](const std::string& place) {
    note_progress(env, place,
                  "LOT 복사는 대상 프로그램에 아무것도 입력하지 않으며, " +
                      std::string(LOT_NUMBERS_FILE) + " 파일은 바뀌지 않았습니다.");
  };
  note("첫 제품 행을 누르기 전");
  const std::string extrusion_type = mode_var.get();
  const auto rows = product_rows_of(extrusion_type);
  if (!rows) {
    throw MacroFailure("the extrusion type \"" + extrusion_type + "\" is unknown",
                       "압출 타입 \"" + extrusion_type +
                           "\"을(를) 알 수 없습니다. \"단일 압출\", \"2중 압출\", \"3중 압출\", "
                           "\"4중 압출\" 가운데 하나여야 합니다.");
  }
  // Sized up front so that a row's index is its product row; with a copy_count of 0 its list stays
  // empty.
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
    const std::string product = std::to_string(row + 1) + "번째 제품 행";
    note(product);
    // Row 0 was already clicked before the loop.
    if (row > 0) act_then_wait([&] { env.input.click(product_row_point(first_row, row)); });
    // A settings save during the copy counts from the next product row on.
    const ScreenPoint lot_list = lot_point("copy_position");
    const std::int64_t copies = lot_count("copy_count");
    act_then_wait([&] { env.input.click(lot_list); });
    auto& lots = copied[static_cast<std::size_t>(row)];
    for (std::int64_t k = 0; k < copies; ++k) {
      if (stop_macro.load()) return;
      note(product + "의 " + std::to_string(k + 1) + "번째 LOT 복사");
      // The wait between Ctrl+C and the read gives the target time to fill the clipboard; without
      // it the read could return the previous LOT.
      act_then_wait([&] { env.input.key_chord("ctrl", "c"); });
      act_then_wait([&] { lots.push_back(env.input.clipboard_read()); });
      act_then_wait([&] { env.input.key_press("down"); });
    }
  }
  // Repeats are dropped within a row, so a LOT found under two product rows stays in both.
  for (auto& lots : copied) lots = drop_repeats(lots);
  const auto file = get_path(LOT_NUMBERS_FILE);
  try {
    write_lot_numbers(file, copied);
  } catch (const std::system_error& e) {
    throw MacroFailure(e.what(), lot_numbers_not_written_box(file, e.code()));
  }
}

}  // namespace quarnel
