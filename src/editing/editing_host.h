#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace quarnel {

class InputLayer;
class Sleeper;

// What the editors need of the rest of the program, given once at start-up (tests give
// their own): the main window, the reload after a save, and for the coordinate capture the
// pointer position and the three-second wait.
struct EditingHost {
  QPointer<QWidget> main_window;
  std::function<void()> refresh_main_values;
  InputLayer* input = nullptr;
  Sleeper* sleeper = nullptr;
};

// GUI thread only.
void set_editing_host(EditingHost host);
const EditingHost& editing_host();

}  // namespace quarnel
