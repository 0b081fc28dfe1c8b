/*
 * Builds a scratch folder named by tag and process id and puts an owner-executable copy of the
 * binary in it.
 */
#include "app_folder.h"

#include <unistd.h>

namespace quarnel::e2e {

std::filesystem::path make_app_folder(const std::string& tag, const std::filesystem::path& binary) {
  auto folder = std::filesystem::temp_directory_path() /
                ("quarnel-e2e-" + tag + "-" + std::to_string(::getpid()));
  // copy_file throws on an existing target, so leftovers under a reused pid go first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(binary, folder / "quarnel");
  std::filesystem::permissions(folder / "quarnel", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  return folder;
}

}  // namespace quarnel::e2e
