#pragma once

#include <functional>
#include <string>

class QWidget;

namespace quarnel {

enum class BoxKind { error, warning, information, question };

struct BoxRequest {
  BoxKind kind = BoxKind::error;
  std::string title;         // UTF-8
  std::string text;          // UTF-8, "\n" for line breaks
  QWidget* owner = nullptr;  // the window the box belongs to; none: the main window
  friend bool operator==(const BoxRequest&, const BoxRequest&) = default;
};

// Shows a modal box owned by request.owner (else the main window) and returns true for a "yes"
// answer to a question (always true for the other kinds). Must be called on the GUI thread. The
// program installs a handler that uses real dialogs; tests install one that records the request and
// answers as told.
using MessageBoxHandler = std::function<bool(const BoxRequest&)>;
void set_message_box_handler(MessageBoxHandler handler);
bool show_message_box(const BoxRequest& request);

}  // namespace quarnel
