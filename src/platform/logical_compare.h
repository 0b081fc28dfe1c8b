#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quarnel {

// The file manager's order of two names: negative, zero or positive.
using LogicalCompare = std::function<int(const std::u16string&, const std::u16string&)>;

// Looks the system's comparison up once, at start-up, before any thread sorts names.
void prepare_logical_compare();

// The comparison found by prepare_logical_compare, or nothing where the system has none
// (or it was not prepared); callers then fall back to their own natural order.
std::optional<LogicalCompare> logical_string_compare();

}  // namespace quarnel
