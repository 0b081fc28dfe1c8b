#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_value.h"

namespace quarnel {

// The shortest decimal text that reads back as exactly d, always with a fraction part or an
// exponent: 0.01, 15.0, 1e-05, 1e+16, -0.0; exponent form below 0.0001 and from 10^16 on.
// NaN, Infinity and -Infinity as these words.
std::string decimal_text(double d);

// What a field shows of a value: integers in decimal digits, decimals as decimal_text (a
// number's own text where it has one), texts unchanged; other kinds as one line of JSON ("true",
// "null", "[1616, 278]").
std::string text_form(const Value& v);

// Appends s as a JSON string: the quotation mark, the backslash and control characters escaped
// (\n, \r, \t, \b, \f, else \u00xx in lower case), every other character as it is.
void append_json_string(std::string& out, std::string_view s);

// The settings file layout: "{" and "}" on lines of their own, one pair per line without
// indentation, lists and nested objects spread one element per line, CR LF between lines
// and none after the last. Non-ASCII text is written as it is.
std::string settings_json_text(const SettingsGroup& group);

// Containers nested deeper than this are refused rather than risk the stack.
inline constexpr std::size_t max_json_depth = 512;

// Parses one JSON text (no byte-order mark) that must be valid UTF-8. NaN, Infinity and
// -Infinity are read as decimals; a number without fraction or exponent is an integer when
// it fits 64 bits and a decimal otherwise. A number that its integer or decimal does not
// hold exactly keeps its own text (Value::number_text). A repeated key keeps its first place
// and its last value. Returns nothing for any text that is not exactly one JSON value.
std::optional<Value> parse_json(std::string_view text);

}  // namespace quarnel
