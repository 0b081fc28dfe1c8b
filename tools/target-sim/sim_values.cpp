/*
 * Supplies the table's previous values, either computed from the row number or read from
 * tab-separated text, and turns rows back into text of the same layout. The functions share no
 * state.
 */
#include "sim_values.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quarnel::sim {

namespace {

std::string value_of_kind(int kind, int row) {
  char text[32];
  switch (kind % 5) {
    case 0:  // one decimal
      std::snprintf(text, sizeof text, "%d.%d", 12 + row / 10, row % 10);
      break;
    case 1:  // thousands separator
      std::snprintf(text, sizeof text, "1,%03d", 234 + row);
      break;
    case 2:  // small negative, two decimals
      std::snprintf(text, sizeof text, "-0.%02d", 1 + row % 9);
      break;
    case 3:  // trailing zero kept
      std::snprintf(text, sizeof text, "%d.%d0", 12 + row / 10, row % 10);
      break;
    default:  // whole number
      std::snprintf(text, sizeof text, "%d", 7 + row);
      break;
  }
  return text;
}

}  // namespace

std::vector<PreviousValues> builtin_values(int rows) {
  std::vector<PreviousValues> values;
  for (int row = 0; row < rows; ++row) {
    // The offset of 2 gives the two columns of a row different forms: row 3 yields 12.30 and 12.3.
    values.push_back({value_of_kind(row, row), value_of_kind(row + 2, row)});
  }
  return values;
}

std::vector<PreviousValues> read_values_file(const std::string& path, int rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the values file " + path);
  // The size is fixed before reading, so lines beyond the row count are ignored.
  std::vector<PreviousValues> values(static_cast<std::size_t>(rows));
  std::string line;
  for (std::size_t row = 0; row < values.size() && std::getline(in, line); ++row) {
    // Binary mode can leave the CR of a CRLF line in place, where it would become part of the last
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto tab = line.find('\t');
    // Only the first tab splits the line; without one, npos makes substr take it whole.
    values[row].value1 = line.substr(0, tab);
    if (tab != std::string::npos) values[row].value2 = line.substr(tab + 1);
  }
  return values;
}

std::string format_values(const std::vector<PreviousValues>& rows) {
  std::ostringstream out;
  for (const auto& row : rows) out << row.value1 << '\t' << row.value2 << '\n';
  return out.str();
}

}  // namespace quarnel::sim
