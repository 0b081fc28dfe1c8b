#include "platform/logical_compare.h"

namespace quarnel {

// No system-wide logical name order exists here; the natural key serves instead.
void prepare_logical_compare() {}

std::optional<LogicalCompare> logical_string_compare() { return std::nullopt; }

}  // namespace quarnel
