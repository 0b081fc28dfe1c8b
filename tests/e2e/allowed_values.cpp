/*
 * Lists the texts an entry may hold, so that a test can check a randomly moved value against them.
 * Both functions step through whole units of the last decimal and gather the texts in a set. Text
 * that cannot be read gives the copied text itself in one and an empty set in the other.
 */
#include "allowed_values.h"

#include <cstdint>
#include <regex>

#include "values/spec_line_reading.h"

namespace quarnel::e2e {

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

// units / 10^decimals with exactly `decimals` decimals; zero without a sign.
std::string units_text(std::int64_t units, std::size_t decimals) {
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  if (decimals > 0) {
    // One digit has to stand before the point: 5 units with 2 decimals are padded to "005" and
    // become "0.05".
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
  }
  return (negative ? "-" : "") + digits;
}

}  // namespace

std::set<std::string> copied_results(const std::string& copied, bool use_random, int random_range) {
  if (!use_random || random_range <= 0) return {copied};
  std::string cleaned;
  for (char c : copied) {
    if (c != ',') cleaned.push_back(c);
  }
  cleaned = trimmed(cleaned);
  static const std::regex number(R"(([-+]?)(\d+)(?:\.(\d+))?)");
  std::smatch m;
  // The whole cleaned text has to match: "12 mm" and ".5" come back exactly as copied.
  if (!std::regex_match(cleaned, m, number)) return {copied};
  const std::size_t decimals = m[3].matched ? m[3].length() : 0;
  // "-1.20" gives 2 decimals and 120 units, negated below; a range of 1 then yields "-1.21",
  // "-1.20" and "-1.19".
  std::int64_t units = std::stoll(m[2].str() + m[3].str());
  if (m[1] == "-") units = -units;
  std::set<std::string> results;
  for (int k = -random_range; k <= random_range; ++k)
    results.insert(units_text(units + k, decimals));
  return results;
}

std::set<std::string> spec_line_results(const std::string& accepted_line) {
  const auto values = read_spec_line(accepted_line);
  if (!values) return {};
  if (values->fixed_text) return {*values->fixed_text};
  std::set<std::string> results;
  for (std::int64_t k = values->low_offset; k <= values->high_offset; ++k) {
    results.insert(spec_value_text(*values, values->base_units + k));
  }
  return results;
}

}  // namespace quarnel::e2e
