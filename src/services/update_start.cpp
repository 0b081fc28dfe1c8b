#include "services/update_start.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/gui_thread.h"
#include "platform/start_program.h"
#include "services/update_config.h"

namespace quarnel {
namespace {

bool show_box_on_gui_thread(const BoxRequest& request) {
  if (on_gui_thread()) return show_message_box(request);
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  post_to_gui([request, answer] { answer->set_value(show_message_box(request)); });
  // A GUI that has gone drops the box, and the broken promise ends the check with it.
  return result.get();
}

}  // namespace

UpdateServices make_update_services() {
  UpdateServices services;
  services.http = make_http_client();
  services.base_url = update_base_url();
  services.public_key = built_in_update_public_key();
  std::error_code error;
  services.temp_folder = std::filesystem::temp_directory_path(error);
  services.show_box = &show_box_on_gui_thread;
  services.start_program = [](const std::filesystem::path& program) {
    return start_program_detached(program);
  };
  services.end_program = [](int code) {
    // The settings are already in their files: nothing else is to be written or closed.
    std::fflush(nullptr);
    std::_Exit(code);
  };
  return services;
}

void start_update_check() {
  try {
    std::thread([] {
      try {
        check_for_update(make_update_services());
      } catch (...) {
        // A failure inside the check ends it without a word.
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace quarnel
