#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace quarnel {

namespace {
std::mutex handler_mutex;
MessageBoxHandler current_handler;
}  // namespace

void set_message_box_handler(MessageBoxHandler handler) {
  std::lock_guard lock(handler_mutex);
  current_handler = std::move(handler);
}

bool show_message_box(const BoxRequest& request) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(handler_mutex);
    handler = current_handler;
  }
  if (handler) return handler(request);
  // No GUI yet (a tool, or a test without a handler): the operator still has to learn of it.
  std::fprintf(stderr, "[%s] %s\n", request.title.c_str(), request.text.c_str());
  return false;
}

}  // namespace quarnel
