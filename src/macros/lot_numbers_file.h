#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"

namespace quarnel {

inline constexpr const char* LOT_NUMBERS_FILE = "lot_numbers.json";

// The LOT numbers of each product row, first product row first.
using LotRows = std::vector<std::vector<std::string>>;

// The file's bytes: one JSON line without a line end, ", " between elements, texts as they are
// (Korean included) but for the escapes JSON needs: \" \\ \n \r \t \b \f and \u00xx (lower
// case) for the other control characters.
std::string lot_numbers_json_text(const LotRows& rows);

// Puts the rows in place of the file at path, or throws std::system_error and leaves whatever
// the file held before exactly as it was.
void write_lot_numbers(const std::filesystem::path& path, const LotRows& rows);

// Either the rows, or the error box that tells the operator why there is nothing to paste.
struct LotNumbersReading {
  std::optional<LotRows> rows;
  std::optional<BoxRequest> failure;
};

// Parses the file's content (strict UTF-8; a leading byte-order mark is allowed). Anything but
// a JSON array of arrays of texts is a failure naming what is wrong.
LotNumbersReading parse_lot_numbers(std::string_view bytes);
// Reads the file at path: a missing file, one that cannot be read and one parse_lot_numbers
// rejects each give their own box.
LotNumbersReading read_lot_numbers(const std::filesystem::path& path);

}  // namespace quarnel
