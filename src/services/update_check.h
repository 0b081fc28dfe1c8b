#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "release/version.h"
#include "platform/http_client.h"
#include "platform/message_box.h"

namespace quarnel {

// Everything an update check reaches outside itself, so that tests can put a loopback
// server, a scratch folder, scripted box answers and a recorded exit in its place.
struct UpdateServices {
  std::shared_ptr<HttpClient> http;
  std::string base_url;    // DOWNLOAD_BASE_URL; refused unless is_acceptable_base_url
  std::string public_key;  // minisign key line the installer must be signed with
  std::string current_version = CURRENT_VERSION;
  std::filesystem::path temp_folder;
  // Shows the box on the GUI thread and waits until it is dismissed; true for a "yes".
  std::function<bool(const BoxRequest&)> show_box;
  std::function<bool(const std::filesystem::path&)> start_program;
  // Ends the whole program at once; returns only in tests.
  std::function<void(int)> end_program;
};

inline constexpr const char* UPDATE_VERSION_FILE = "quarnel_version.txt";

// Asks the server for its newest version and, when it is newer and the operator agrees,
// downloads and installs it. Blocking; meant for a thread of its own.
void check_for_update(const UpdateServices& services);

// latest_ver: the version text as received, trimmed. On success the program ends here.
void download_and_install(const UpdateServices& services, std::string_view latest_ver);

// "quarnel_v{version}_setup.exe"
std::string installer_file_name(std::string_view version);

}  // namespace quarnel
