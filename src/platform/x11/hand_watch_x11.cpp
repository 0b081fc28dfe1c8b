#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <set>
#include <thread>

#include "platform/hand_watch.h"
#include "platform/input_layer.h"
#include "platform/thread_name.h"
#include "platform/x11/x11_connection.h"

namespace quarnel {

namespace {

// XInput 2 raw events reach every client that selects them on the root window, whatever has
// the focus or a grab (from version 2.1), and each names the slave device its input came
// from. This program's XTEST requests go through the XTEST slaves of the master pair its
// connections use (the core pair: no connection of this program picks another), so a press
// from any other device is a person's: a keyboard, a mouse, a touch screen, or a second
// master pair's XTEST slaves. Another client that synthesizes through the core pair's XTEST
// slaves (xdotool, a remote desktop server) cannot be told from this program and counts as
// it: the server does not say which client a request came from.
class X11HandWatch final : public HandWatch {
 public:
  explicit X11HandWatch(HandCallback callback) : callback_(std::move(callback)) {
    Display* display = connection_.get();
    int event_base = 0, error_base = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event_base, &error_base)) {
      throw InputError("the X server offers no XInput extension");
    }
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1)) {
      throw InputError("the X server's XInput is older than 2.1, which raw events need");
    }
    touch_ = major > 2 || minor >= 2;
    xtest_property_ = XInternAtom(display, "XTEST Device", True);
    {
      X11ErrorTrap trap(display);
      read_devices();
      select_events();
      trap.sync_and_check("selecting XInput raw events on the root window");
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw InputError("no pipe for the hand watch");
    thread_ = std::thread([this] { run(); });
  }

  ~X11HandWatch() override {
    const char stop = 1;
    [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

 private:
  void select_events() {
    unsigned char raw_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(raw_bits, XI_RawKeyPress);
    XISetMask(raw_bits, XI_RawButtonPress);
    if (touch_) XISetMask(raw_bits, XI_RawTouchBegin);
    unsigned char hierarchy_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy_bits, XI_HierarchyChanged);
    // Selected on the masters, each input comes once (the slave's copy is not asked for),
    // still naming its slave as the source.
    XIEventMask masks[] = {{XIAllMasterDevices, sizeof raw_bits, raw_bits},
                           {XIAllDevices, sizeof hierarchy_bits, hierarchy_bits}};
    XISelectEvents(connection_.get(), connection_.root(), masks, 2);
  }

  bool is_xtest(const XIDeviceInfo& device) {
    if (xtest_property_ != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      const bool found =
          XIGetProperty(connection_.get(), device.deviceid, xtest_property_, 0, 1, False,
                        AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
          type != None;
      if (data != nullptr) XFree(data);
      if (found) return true;
    }
    return std::string(device.name).find(" XTEST ") != std::string::npos;
  }

  // Which devices are this program's, and every device's name for the log.
  void read_devices() {
    Display* display = connection_.get();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (devices == nullptr) throw InputError("the X server lists no input devices");
    int pointer = 0;
    // Unset, the server gives a client the first master pointer, as it lists them.
    if (!XIGetClientPointer(display, None, &pointer) || pointer == 0) {
      for (int i = 0; i < count && pointer == 0; ++i) {
        if (devices[i].use == XIMasterPointer) pointer = devices[i].deviceid;
      }
    }
    int keyboard = 0;
    names_.clear();
    for (int i = 0; i < count; ++i) {
      names_[devices[i].deviceid] = devices[i].name;
      if (devices[i].deviceid == pointer) keyboard = devices[i].attachment;
    }
    own_.clear();
    for (int i = 0; i < count; ++i) {
      const XIDeviceInfo& device = devices[i];
      const bool slave = device.use == XISlavePointer || device.use == XISlaveKeyboard;
      const bool of_ours = device.attachment == pointer || device.attachment == keyboard;
      if (slave && of_ours && is_xtest(device)) own_.insert(device.deviceid);
    }
    XIFreeDeviceInfo(devices);
  }

  void run() {
    set_current_thread_name("HandWatch");
    Display* display = connection_.get();
    // Errors on this connection (a device gone while it is read) must not end the process.
    X11ErrorTrap trap(display);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
      }
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return;  // the display is gone
    }
  }

  void handle(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != opcode_) return;
    if (!XGetEventData(connection_.get(), &cookie)) return;
    if (cookie.evtype == XI_HierarchyChanged) {
      try {
        read_devices();
      } catch (const InputError&) {
        // Kept as it was; the next change reads them again.
      }
    } else if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawButtonPress ||
               cookie.evtype == XI_RawTouchBegin) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      judge(cookie.evtype, raw->deviceid, raw->sourceid, raw->detail);
    }
    XFreeEventData(connection_.get(), &cookie);
  }

  void judge(int type, int master, int source, int detail) {
    // Buttons 4 to 7 are a wheel's turns, no click.
    if (type == XI_RawButtonPress && detail >= 4 && detail <= 7) return;
    if (own_.contains(source)) return;
    HandInput input;
    const char* what = "key";
    input.kind = HandInput::Kind::key;
    if (type == XI_RawButtonPress) {
      what = "button";
      input.kind = HandInput::Kind::button;
    } else if (type == XI_RawTouchBegin) {
      what = "touch";
      input.kind = HandInput::Kind::touch;
    }
    const auto name = names_.find(source);
    input.seen = std::string(what) +
                 (type == XI_RawTouchBegin ? "" : " " + std::to_string(detail)) + " on \"" +
                 (name != names_.end() ? name->second : std::string("?")) + "\" (device " +
                 std::to_string(source) + ")";
    if (input.kind != HandInput::Kind::key) input.at = pointer_of(master);
    try {
      callback_(input);
    } catch (...) {
      // The watch goes on for the next input.
    }
  }

  // Where the pointer of that master is now: the press's own place, give or take the motion
  // since (each master pair has a pointer of its own).
  std::optional<ScreenPoint> pointer_of(int master) {
    Window root = 0, child = 0;
    double x = 0, y = 0, win_x = 0, win_y = 0;
    XIButtonState buttons{};
    XIModifierState modifiers{};
    XIGroupState group{};
    const bool on_this_screen =
        XIQueryPointer(connection_.get(), master, connection_.root(), &root, &child, &x, &y, &win_x,
                       &win_y, &buttons, &modifiers, &group);
    if (buttons.mask != nullptr) XFree(buttons.mask);
    if (!on_this_screen) return std::nullopt;
    return ScreenPoint{static_cast<int>(x), static_cast<int>(y)};
  }

  HandCallback callback_;
  X11Connection connection_;
  int opcode_ = 0;
  bool touch_ = false;
  Atom xtest_property_ = None;
  std::set<int> own_;
  std::map<int, std::string> names_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<HandWatch> watch_for_hands(HandCallback callback) {
  if (!callback) throw InputError("no callback for the hand watch");
  return std::make_unique<X11HandWatch>(std::move(callback));
}

}  // namespace quarnel
