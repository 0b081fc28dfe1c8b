/*
 * Converts between settings values and JSON text in both directions. Writing walks the value tree
 * recursively, in a spread layout for files and a one-line layout for display, and both share
 * append_scalar for the leaves. Reading lets RapidJSON drive TreeBuilder, which receives numbers
 * as raw text so that number_value can choose between integer and decimal and keep digits a double
 * would lose. That kept text, Value::number_text, is what append_scalar later writes back.
 */
#include "settings/settings_json.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "settings/json_number.h"
#include "text/unicode_text.h"

namespace quarnel {

namespace {

constexpr const char* line_end = "\r\n";

// --- writing ---

void append_scalar(std::string& out, const Value& v) {
  if (v.is_null()) {
    out += "null";
  } else if (const auto* b = std::get_if<bool>(&v.data)) {
    out += *b ? "true" : "false";
  } else if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
    // Integers print without a fraction and decimals get one from decimal_text, which keeps 15 and
    // 15.0 apart across a load and a save.
    out += std::to_string(*i);
  } else if (!v.number_text.empty()) {
    // Must come before the double branch: for 1e400 the held double is infinity, and the file
    // would get "Infinity" in place of its own number.
    out += v.number_text;
  } else if (const auto* d = std::get_if<double>(&v.data)) {
    out += decimal_text(*d);
  } else if (const auto* s = std::get_if<std::string>(&v.data)) {
    append_json_string(out, *s);
  }
}

// Declared ahead because append_spread and append_spread_object call each other.
void append_spread_object(std::string& out, const Object& o);

// Spread layout of the files: each element of a container on a line of its own, no indent.
void append_spread(std::string& out, const Value& v) {
  if (const auto* a = std::get_if<Array>(&v.data)) {
    if (a->empty()) {
      out += "[]";
      return;
    }
    out += '[';
    for (std::size_t k = 0; k < a->size(); ++k) {
      out += k == 0 ? "" : ",";
      // The break comes before each element and once more before the closing bracket, so [1, 2]
      // takes four lines: "[", "1,", "2" and "]".
      out += line_end;
      append_spread(out, (*a)[k]);
    }
    out += line_end;
    out += ']';
  } else if (const auto* o = std::get_if<Object>(&v.data)) {
    append_spread_object(out, *o);
  } else {
    append_scalar(out, v);
  }
}

void append_spread_object(std::string& out, const Object& o) {
  if (o.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  for (std::size_t k = 0; k < o.size(); ++k) {
    out += k == 0 ? "" : ",";
    out += line_end;
    append_json_string(out, o[k].first);
    out += ": ";
    append_spread(out, o[k].second);
  }
  out += line_end;
  out += '}';
}

void append_compact(std::string& out, const Value& v) {
  if (const auto* a = std::get_if<Array>(&v.data)) {
    out += '[';
    for (std::size_t k = 0; k < a->size(); ++k) {
      if (k > 0) out += ", ";
      append_compact(out, (*a)[k]);
    }
    out += ']';
  } else if (const auto* o = std::get_if<Object>(&v.data)) {
    out += '{';
    for (std::size_t k = 0; k < o->size(); ++k) {
      if (k > 0) out += ", ";
      append_json_string(out, (*o)[k].first);
      out += ": ";
      append_compact(out, (*o)[k].second);
    }
    out += '}';
  } else {
    // A string inside a container is quoted here, unlike a string given to text_form directly.
    append_scalar(out, v);
  }
}

// --- reading ---

// A number beyond the range of a double: its magnitude decides between infinity and zero.
double out_of_range_decimal(std::string_view t) {
  bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  std::size_t e = t.find_first_of("eE");
  std::string_view mantissa = t.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = t.substr(e + 1);
    bool exp_negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    for (char c : digits) {
      // Capped so that a very long exponent cannot overflow; the cap lies far outside the range of
      // a double.
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    if (exp_negative) exponent = -exponent;
  }
  std::size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  std::size_t lead = whole.find_first_not_of('0');
  long long order = 0;  // decimal position of the first significant digit
  if (lead != std::string_view::npos) {
    order = static_cast<long long>(whole.size() - lead);
  } else {
    std::size_t first = fraction.find_first_not_of('0');
    // For 0.001 the first significant digit follows two zeros, so the order is -2. A mantissa of
    // zeros gets the negated exponent cap, so the sum cannot rise above zero and the result stays
    // zero.
    order = first == std::string_view::npos ? -1'000'000'000LL : -static_cast<long long>(first);
  }
  double magnitude = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// A number held as the nearest decimal, with its own text where that decimal is not exactly
// the number written: a file's digits must survive a load and a save.
Value decimal_value(double d, std::string_view t, bool integer_text) {
  Value v(d);
  // Integer text keeps its digits even if the double is exact: 9223372036854775808 would otherwise
  // be written back with ".0", and is_wide_integer could not recognise it.
  if (integer_text || exact_number(t) != exact_number(d)) v.number_text = std::string(t);
  return v;
}

std::optional<Value> number_value(std::string_view t) {
  if (t == "NaN") return Value(std::numeric_limits<double>::quiet_NaN());
  if (t == "Infinity") return Value(std::numeric_limits<double>::infinity());
  if (t == "-Infinity") return Value(-std::numeric_limits<double>::infinity());
  // The reader also lets "Inf", "-Inf" and "-NaN" through; JSON with NaN words knows only
  // the three above.
  if (t.find_first_of("NI") != std::string_view::npos) return std::nullopt;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  const bool integer_text = t.find_first_of(".eE") == std::string_view::npos;
  if (integer_text) {
    std::int64_t i = 0;
    auto [ptr, ec] = std::from_chars(first, last, i);
    if (ec == std::errc() && ptr == last) return Value(i);
    // Only an overflow falls through to the decimal reading below; other failures refuse the
    // number.
    if (ec != std::errc::result_out_of_range) return std::nullopt;
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range) {
    return decimal_value(out_of_range_decimal(t), t, integer_text);
  }
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return decimal_value(d, t, integer_text);
}

// Builds the value tree with a stack of its own, so nesting costs heap, not call depth.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  bool Null() { return add(Value(nullptr)); }
  bool Bool(bool b) { return add(Value(b)); }
  // Called in place of the typed number callbacks because of kParseNumbersAsStringsFlag. Returning
  // false makes the reader stop with an error, so a refused number refuses the whole text.
  bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
    auto v = number_value(std::string_view(str, length));
    return v && add(std::move(*v));
  }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    return add(Value(std::string(str, length)));
  }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    // The key waits in its object's frame until the value arrives. A nested container gets a frame
    // of its own, so the outer key is still there when that container closes.
    stack_.back().key.assign(str, length);
    return true;
  }
  bool StartObject() { return open(Value(Object{})); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Value(Array{})); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  std::optional<Value> take() { return std::move(root_); }

 private:
  struct Frame {
    Value container;
    std::string key;
  };

  bool open(Value container) {
    // With 512 containers already open, one more is refused, which ends the parse. This also
    // bounds the functions that recurse over the finished tree.
    if (stack_.size() >= max_json_depth) return false;
    stack_.push_back(Frame{std::move(container), {}});
    return true;
  }

  bool close() {
    Value done = std::move(stack_.back().container);
    // The frame is popped before add(), so that the finished container lands in its parent, or in
    // root_ when it was the outermost.
    stack_.pop_back();
    return add(std::move(done));
  }

  bool add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (auto* a = std::get_if<Array>(&top.container.data)) {
      a->push_back(std::move(v));
    } else {
      // set_value rather than push_back, so a repeated key overwrites the earlier value in its
      // place and keys stay unique.
      set_value(std::get<Object>(top.container.data), top.key, std::move(v));
    }
    return true;
  }

  std::vector<Frame> stack_;
  std::optional<Value> root_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass the control character
    // test below.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string decimal_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // sci is "[-]d[.ddd]e±xx" with the fewest digits that read back as d.
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // std::from_chars accepts a minus sign but no plus sign.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    int magnitude = exponent < 0 ? -exponent : exponent;
    // The exponent gets at least two digits, as in 1e-05.
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent >= 0) {
    if (n <= exponent + 1) {
      out += digits;
      // Fills up to the units place: 1500.0 has digits 15 and exponent 3, so two zeros follow,
      // then ".0" marks it as a decimal.
      out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
  } else {
    out += "0.";
    // 0.01 has exponent -2, so one zero stands between the point and the digit.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string text_form(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v.data)) return *s;
  std::string out;
  append_compact(out, v);
  return out;
}

std::string settings_json_text(const SettingsGroup& group) {
  std::string out;
  append_spread_object(out, group);
  return out;
}

std::optional<Value> parse_json(std::string_view text) {
  // The reader treats a NUL byte as the end of its input; no JSON text holds a raw one.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string buffer(text);  // the reader needs a terminated buffer
  rapidjson::StringStream stream(buffer.c_str());
  rapidjson::Reader reader;
  TreeBuilder builder;
  // The iterative flag keeps the reader from recursing on nested input. The reader itself reports
  // an error when anything but white space follows the value.
  constexpr unsigned flags = rapidjson::kParseIterativeFlag |
                             rapidjson::kParseValidateEncodingFlag |
                             rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;
  if (reader.Parse<flags>(stream, builder).IsError()) return std::nullopt;
  return builder.take();
}

}  // namespace quarnel
