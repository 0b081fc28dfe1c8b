/*
 * Turns entries of the lot_settings group into the types the LOT macros work with, and computes
 * where a product row lies. Each reader fetches the group on every call and keeps nothing between
 * calls. Values that do not convert end in a MacroFailure built by unusable, except in lot_switch,
 * which has an answer for a missing key.
 */
#include "macros/lot_settings_read.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "macros/macro_failure.h"
#include "settings/settings_store.h"

namespace quarnel {

namespace {

MacroFailure unusable(const std::string& key, SettingKind kind) {
  return unusable_setting("lot_settings", key, kind);
}

}  // namespace

ScreenPoint product_row_point(ScreenPoint first, std::int64_t row) {
  // Computed in 64 bits and checked before narrowing to int: with first.y 200, row 3 gives 200 +
  // 50 * 3 = 350.
  const std::int64_t y = first.y + PRODUCT_ROW_STEP * row;
  if (y > std::numeric_limits<int>::max()) {
    throw MacroFailure("product row off the screen", "제품 행의 좌표가 화면을 벗어납니다.");
  }
  return {first.x, static_cast<int>(y)};
}

double lot_seconds(const std::string& key) {
  const auto group = lot_settings.get();
  const auto seconds = as_number(find_value(*group, key));
  if (!seconds) throw unusable(key, SettingKind::number);
  return *seconds;
}

ScreenPoint lot_point(const std::string& key) {
  const auto group = lot_settings.get();
  const auto point = as_point(find_value(*group, key));
  if (!point) throw unusable(key, SettingKind::screen_point);
  return *point;
}

std::int64_t lot_count(const std::string& key) {
  const auto group = lot_settings.get();
  const Value* v = find_value(*group, key);
  // Stored integers skip the detour through a decimal; -3 becomes 0.
  if (v != nullptr && v->is_int())
    return std::max<std::int64_t>(std::get<std::int64_t>(v->data), 0);
  const auto n = as_number(v);
  // Beyond 2^53 a decimal is no count anyone typed; the bound also keeps the conversion defined.
  if (!n || std::floor(*n) != *n || std::fabs(*n) > 9.0e15)
    throw unusable(key, SettingKind::whole_number);
  return *n < 0 ? 0 : static_cast<std::int64_t>(*n);
}

bool lot_switch(const std::string& key) {
  const auto group = lot_settings.get();
  const Value* v = find_value(*group, key);
  // A missing key means off, not a failure.
  if (v == nullptr || v->is_null()) return false;
  if (const auto b = as_bool(v)) return *b;
  if (const auto n = as_number(v)) return *n != 0;
  if (const auto s = as_string(v)) return !s->empty();
  if (v->is_array()) return !std::get<Array>(v->data).empty();
  return !std::get<Object>(v->data).empty();
}

}  // namespace quarnel
