#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "platform/logical_compare.h"

namespace quarnel {

// One piece of a name: a run of decimal digits (any script) by its value, or a run of other
// characters in lower case. Digit runs sort before text runs at the same place.
struct NaturalKeyPart {
  bool is_text = false;
  std::string number;   // the run's value in ASCII digits, no leading zeros; any length
  std::u32string text;  // the run in lower case, compared by code point

  friend std::strong_ordering operator<=>(const NaturalKeyPart& a, const NaturalKeyPart& b);
  friend bool operator==(const NaturalKeyPart& a, const NaturalKeyPart& b) = default;
};

// Compared piece by piece; a key that is a leading part of another sorts first.
using NaturalKey = std::vector<NaturalKeyPart>;

// The natural key of a UTF-8 name: ‘No2’ < ‘No10’, ‘7’ < ‘abc’, ‘b’ == ‘B’.
NaturalKey natural_sort_key(const std::string& s);

// Sorts names with the system's logical comparison when given one, else by natural key.
// Stable: names that compare equal keep their order.
std::vector<std::string> sort_spec_names(std::vector<std::string> names,
                                         const std::optional<LogicalCompare>& logical);

}  // namespace quarnel
