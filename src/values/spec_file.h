#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace quarnel {

// What reading the chosen spec file gave: the accepted lines, or the one message box that
// ends the paste command before anything starts.
struct SpecFileReading {
  std::vector<std::string> accepted_lines;  // filtered line texts (UTF-8), file order
  std::optional<BoxRequest> failure;        // set exactly when the command must end
  std::string encoding;                     // "utf-8-sig", "cp949", ... that was used
};

// choice: the spec file choice of the panel (may be empty); value_folder: where to look.
SpecFileReading read_spec_file(const std::string& choice, const std::filesystem::path& value_folder);

}  // namespace quarnel
