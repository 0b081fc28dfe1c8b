#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/screen_point.h"

namespace quarnel {

struct Value;
using Array = std::vector<Value>;
// Member order is kept: the files list keys in the group's order.
using Object = std::vector<std::pair<std::string, Value>>;

// One JSON value as the settings files hold it. Integers and decimals stay apart so that a
// file's 15 is written back as 15 and its 15.0 as 15.0.
struct Value {
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> data;
  // A number the file wrote that the held integer or decimal does not give back exactly (an
  // integer beyond 64 bits, more digits than a decimal holds, 1e400): its own text, written
  // and shown in place of the held decimal, which is then only the nearest one. Empty for
  // every other value.
  std::string number_text;

  Value() : data(nullptr) {}
  Value(std::nullptr_t) : data(nullptr) {}
  Value(bool b) : data(b) {}
  Value(int i) : data(std::int64_t{i}) {}
  Value(std::int64_t i) : data(i) {}
  Value(double d) : data(d) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(Array a) : data(std::move(a)) {}
  Value(Object o) : data(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
  bool is_bool() const { return std::holds_alternative<bool>(data); }
  bool is_int() const { return std::holds_alternative<std::int64_t>(data); }
  bool is_double() const { return std::holds_alternative<double>(data); }
  bool is_string() const { return std::holds_alternative<std::string>(data); }
  bool is_array() const { return std::holds_alternative<Array>(data); }
  bool is_object() const { return std::holds_alternative<Object>(data); }
  // An integer beyond 64 bits, held as its own text.
  bool is_wide_integer() const;

  // Equality as JSON values: 1 == 1.0 (compared exactly, not through a rounding
  // conversion; a number's own text counts by its exact value), objects compare regardless of
  // member order, NaN is equal to NaN (a file's NaN must not count as a change on every load).
  // Truth values are not numbers: true != 1.
  friend bool operator==(const Value& a, const Value& b);
};

// A settings group: key → value in the group's order.
using SettingsGroup = Object;

// The value under key, or nullptr when the group lacks it.
const Value* find_value(const SettingsGroup& group, const std::string& key);
// Replaces the value under key, or appends the key when it is new.
void set_value(SettingsGroup& group, const std::string& key, Value value);

// Readers of a setting that must not trust its kind (the store never checks kinds).
std::optional<double> as_number(const Value* v);  // int or double
std::optional<bool> as_bool(const Value* v);
std::optional<std::string> as_string(const Value* v);
std::optional<ScreenPoint> as_point(const Value* v);  // [x, y] of integral numbers in int range
// A switch of any kind as JSON truthiness has it: false, 0, "", null, [] and {} are off, and
// so is a missing key.
bool is_truthy(const Value* v);

}  // namespace quarnel
