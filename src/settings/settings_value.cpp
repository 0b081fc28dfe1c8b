/*
 * Compares, looks up and converts JSON values held by the settings groups. Equality works on exact
 * numeric values, because it decides whether a loaded file differs from its merged group and must
 * be rewritten. Lookup scans the group in order, which keeps the files' key order. The as_ readers
 * and is_truthy accept the null pointer that find_value returns for a missing key, so the calls
 * can be chained without a check.
 */
#include "settings/settings_value.h"

#include <cmath>
#include <limits>

#include "settings/json_number.h"

namespace quarnel {

namespace {

// Exact: a decimal equals an integer only when it has no fraction and the same value, so
// 2^63 - 1 and 9223372036854775808.0 stay apart although a cast would make them meet.
bool int_equals_double(std::int64_t i, double d) {
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  constexpr double two_63 = 9223372036854775808.0;
  // The upper bound is exclusive because 2^63 itself does not fit; casting a double outside this
  // range is undefined. The integer is not converted instead, since 9007199254740993 would round
  // to 9007199254740992.0 and seem equal.
  if (d < -two_63 || d >= two_63) return false;
  return static_cast<std::int64_t>(d) == i;
}

bool objects_equal(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  // Equal sizes and a match for each key of a are enough as long as keys are unique, which
  // set_value ensures for parsed objects.
  for (const auto& [key, value] : a) {
    const Value* other = find_value(b, key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

std::optional<int> integral_int(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    if (*i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(*i);
  }
  if (const auto* d = std::get_if<double>(&v.data)) {
    // 1616.0 passes as 1616, while 1616.5, NaN and the infinities give nothing.
    if (!std::isfinite(*d) || *d != std::trunc(*d)) return std::nullopt;
    if (*d < std::numeric_limits<int>::min() || *d > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(*d);
  }
  return std::nullopt;
}

// The exact value of a number, by its own text where it has one.
std::optional<ExactNumber> exact_of(const Value& v) {
  if (!v.number_text.empty()) return exact_number(v.number_text);
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return exact_number(std::to_string(*i));
  if (const auto* d = std::get_if<double>(&v.data)) return exact_number(*d);
  return std::nullopt;
}

}  // namespace

bool Value::is_wide_integer() const {
  // 9223372036854775808 qualifies; 1e400 also keeps its text but has an exponent, so it does not.
  return is_double() && !number_text.empty() &&
         number_text.find_first_of(".eE") == std::string::npos;
}

bool operator==(const Value& a, const Value& b) {
  if (!a.number_text.empty() || !b.number_text.empty()) {
    // The nearest decimals of two different texts may be the same decimal.
    const auto x = exact_of(a);
    const auto y = exact_of(b);
    // If only one side is a number, its optional is filled and the other empty, so they compare
    // unequal. With neither a number, the plain comparison below decides.
    if (x || y) return x == y;
  }
  if (a.is_int() && b.is_double()) {
    return int_equals_double(std::get<std::int64_t>(a.data), std::get<double>(b.data));
  }
  if (a.is_double() && b.is_int()) {
    return int_equals_double(std::get<std::int64_t>(b.data), std::get<double>(a.data));
  }
  // Kinds that differ are unequal from here on, so true does not match 1.
  if (a.data.index() != b.data.index()) return false;
  if (a.is_double()) {
    double x = std::get<double>(a.data);
    double y = std::get<double>(b.data);
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (a.is_object()) return objects_equal(std::get<Object>(a.data), std::get<Object>(b.data));
  // Remaining kinds compare as their C++ types; arrays recurse through this operator.
  return a.data == b.data;
}

// The pointer refers into the group and is good only until the group changes; an append by
// set_value may move the elements.
const Value* find_value(const SettingsGroup& group, const std::string& key) {
  for (const auto& [k, v] : group) {
    if (k == key) return &v;
  }
  return nullptr;
}

void set_value(SettingsGroup& group, const std::string& key, Value value) {
  for (auto& [k, v] : group) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  group.emplace_back(key, std::move(value));
}

std::optional<double> as_number(const Value* v) {
  if (v == nullptr) return std::nullopt;
  // Integers beyond 2^53 may be rounded here, and a value with its own text yields only its
  // nearest decimal.
  if (const auto* i = std::get_if<std::int64_t>(&v->data)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v->data)) return *d;
  return std::nullopt;
}

std::optional<bool> as_bool(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* b = std::get_if<bool>(&v->data)) return *b;
  return std::nullopt;
}

std::optional<std::string> as_string(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&v->data)) return *s;
  return std::nullopt;
}

std::optional<ScreenPoint> as_point(const Value* v) {
  if (v == nullptr) return std::nullopt;
  const auto* a = std::get_if<Array>(&v->data);
  // Exactly two elements are required; a longer list is refused, not cut short.
  if (a == nullptr || a->size() != 2) return std::nullopt;
  auto x = integral_int((*a)[0]);
  auto y = integral_int((*a)[1]);
  if (!x || !y) return std::nullopt;
  return ScreenPoint{*x, *y};
}

bool is_truthy(const Value* v) {
  if (v == nullptr) return false;
  if (const auto b = as_bool(v)) return *b;
  if (const auto n = as_number(v)) return *n != 0;  // NaN counts as on
  // Texts are judged by length alone, so "false" and "0" count as on.
  if (const auto* s = std::get_if<std::string>(&v->data)) return !s->empty();
  if (const auto* a = std::get_if<Array>(&v->data)) return !a->empty();
  if (const auto* o = std::get_if<Object>(&v->data)) return !o->empty();
  return false;  // null
}

}  // namespace quarnel
