/*
 * Creates an extra XInput 2 master pointer and keyboard pair and injects keys, motion and clicks
 * through it with XTEST. The constructor has to find the new pair and make it this connection's
 * client pointer before any input is sent; after that the core XTEST requests on display_ drive
 * that pair. Key, click and move end with a round trip, so the server has handled the input when
 * they return.
 */
#include "second_hand.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <stdexcept>

namespace quarnel::e2e {

namespace {

// Returns 0 when no device has the name; that is the value of XIAllDevices, so no real device has
// it.
int device_named(Display* display, const std::string& name) {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  int id = 0;
  for (int i = 0; i < count; ++i) {
    if (name == devices[i].name) id = devices[i].deviceid;
  }
  XIFreeDeviceInfo(devices);
  return id;
}

}  // namespace

SecondHand::SecondHand() : name_("hand" + std::to_string(::getpid())) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw std::runtime_error("no X display for the second hand");
  int opcode = 0, event_base = 0, error_base = 0;
  int major = 2, minor = 2;
  if (!XQueryExtension(display_, "XInputExtension", &opcode, &event_base, &error_base) ||
      XIQueryVersion(display_, &major, &minor) != Success) {
    XCloseDisplay(display_);
    throw std::runtime_error("the X server has no XInput 2");
  }
  XIAddMasterInfo add{};
  add.type = XIAddMaster;
  add.name = name_.data();
  add.send_core = True;
  add.enable = True;
  XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
  XSync(display_, False);
  // The server appends " pointer" to the given name: with pid 1234 the device is "hand1234
  // pointer".
  master_pointer_ = device_named(display_, name_ + " pointer");
  if (master_pointer_ == 0) {
    // A throwing constructor runs no destructor, so the connection is closed by hand here.
    XCloseDisplay(display_);
    throw std::runtime_error("the X server made no master pair for the second hand");
  }
  // This connection's core XTEST requests now go through the new pair's XTEST slaves.
  XISetClientPointer(display_, None, master_pointer_);
  XSync(display_, False);
}

SecondHand::~SecondHand() {
  XIRemoveMasterInfo remove{};
  remove.type = XIRemoveMaster;
  remove.deviceid = master_pointer_;
  // Slaves still attached to the pair are left floating instead of being moved to another master.
  remove.return_mode = XIFloating;
  XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
  XSync(display_, False);
  XCloseDisplay(display_);
}

void SecondHand::key(int keycode) {
  XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), True, CurrentTime);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(keycode), False, CurrentTime);
  sync();
}

void SecondHand::click(int x, int y, int button) {
  // Screen -1 means the screen the pointer is on now.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  sync();
}

void SecondHand::move(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  sync();
}

void SecondHand::sync() { XSync(display_, False); }

}  // namespace quarnel::e2e
