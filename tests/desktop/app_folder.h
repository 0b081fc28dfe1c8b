#pragma once

#include <filesystem>
#include <string>

namespace quarnel::e2e {

// A fresh scratch application folder holding a copy of the program, as an installation
// would; `tag` names it. The caller removes it.
std::filesystem::path make_app_folder(const std::string& tag, const std::filesystem::path& binary);

}  // namespace quarnel::e2e
