/*
 * Sorts names so that numbers inside them count by value. Each name is cut into alternating digit
 * and text pieces, and two keys are compared piece by piece; when the caller supplies a comparison
 * function, that decides instead and no keys are built. Either way the sort moves indexes, and the
 * names follow once at the end.
 */
#include "files/natural_sort.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <numeric>

namespace quarnel {

namespace {

std::u32string lower_case(const std::u32string& run) {
  QString lowered = QString::fromUcs4(run.data(), static_cast<qsizetype>(run.size())).toLower();
  auto code_points = lowered.toUcs4();
  return std::u32string(code_points.begin(), code_points.end());
}

std::u16string utf16(const std::string& s) { return QString::fromUtf8(s).toStdU16String(); }

}  // namespace

// false orders before true, which puts digits first. The unused member of a piece stays empty, so
// equality over all members agrees with this order.
std::strong_ordering operator<=>(const NaturalKeyPart& a, const NaturalKeyPart& b) {
  if (a.is_text != b.is_text) return a.is_text <=> b.is_text;
  if (a.is_text) return a.text <=> b.text;
  // Without leading zeros, the longer digit string is the larger number.
  if (a.number.size() != b.number.size()) return a.number.size() <=> b.number.size();
  // The lengths are equal here, so comparing digit by digit gives the numeric order.
  return a.number <=> b.number;
}

NaturalKey natural_sort_key(const std::string& s) {
  NaturalKey key;
  auto code_points = QString::fromUtf8(s).toUcs4();
  std::size_t k = 0;
  const std::size_t n = static_cast<std::size_t>(code_points.size());
  while (k < n) {
    NaturalKeyPart part;
    auto is_digit = [&](std::size_t j) { return QChar::isDigit(char32_t(code_points[j])); };
    if (is_digit(k)) {
      for (; k < n && is_digit(k); ++k) {
        int digit = QChar::digitValue(char32_t(code_points[k]));
        // Only leading zeros are dropped: "007" becomes "7", "100" stays, and "000" leaves
        // nothing, which the line after the loop turns into "0".
        if (part.number.empty() && digit == 0) continue;
        part.number += static_cast<char>('0' + digit);
      }
      if (part.number.empty()) part.number = "0";
    } else {
      std::u32string run;
      for (; k < n && !is_digit(k); ++k) run += char32_t(code_points[k]);
      part.is_text = true;
      part.text = lower_case(run);
    }
    key.push_back(std::move(part));
  }
  return key;
}

std::vector<std::string> sort_spec_names(std::vector<std::string> names,
                                         const std::optional<LogicalCompare>& logical) {
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (logical) {
    std::vector<std::u16string> wide;
    wide.reserve(names.size());
    for (const auto& name : names) wide.push_back(utf16(name));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return (*logical)(wide[a], wide[b]) < 0;
    });
  } else {
    std::vector<NaturalKey> keys;
    keys.reserve(names.size());
    for (const auto& name : names) keys.push_back(natural_sort_key(name));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  }
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  // Each index occurs once in order, so no name is moved from twice.
  for (std::size_t index : order) sorted.push_back(std::move(names[index]));
  return sorted;
}

}  // namespace quarnel
