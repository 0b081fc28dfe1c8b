#pragma once

#include <string>
#include <vector>

#include "measurement_protocol.h"

namespace quarnel::sim {

// The previous values the table shows without a values file: a deterministic mix of the
// forms the copy meets at the plant (one decimal, thousands separator, negative, trailing
// zero, whole number) in both columns.
std::vector<PreviousValues> builtin_values(int rows);

// A values file holds one row per line, value 1 and value 2 separated by a tab; a line
// without a tab gives an empty value 2. Rows past the file's end stay empty. Throws
// std::runtime_error when the file cannot be read.
std::vector<PreviousValues> read_values_file(const std::string& path, int rows);

// The table as a values file would hold it.
std::string format_values(const std::vector<PreviousValues>& rows);

}  // namespace quarnel::sim
