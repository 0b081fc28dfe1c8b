/*
 * Observes and drives the desktop over a separate X connection, display_, which the methods share.
 * Window lookups start from the lists the window manager keeps on the root window, then read
 * properties and attributes of the single windows; since those may vanish at any moment, a failed
 * request becomes an empty result and not an error. Input goes out through XTEST and is followed
 * by XSync, so it has reached the server when a method returns. outlined_boxes needs no
 * connection: it searches a picture that capture has already taken.
 */
#include "x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace quarnel::e2e {

namespace {

// Windows of other processes come and go while we look at them; a request about one that has
// just gone must fail quietly instead of ending the test (Xlib's default handler exits).
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// With QUARNEL_E2E_SHOTS naming a folder, the screen is kept there as a PNG whenever a window
// that a test waits for comes up: how the README's pictures of boxes are taken.
void keep_screenshot(const std::string& title) {
  const char* folder = std::getenv("QUARNEL_E2E_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  // Counts across all calls in the process, so pictures sort by the order taken and equal titles
  // do not overwrite each other within a run.
  static int count = 0;
  // After the window's first paint.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::string command = "import -window root '" + std::string(folder) + "/" +
                              std::to_string(++count) + "-" + title + ".png'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "no screenshot: %s\n", command.c_str());
}

}  // namespace

XDesktop::XDesktop() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') throw std::runtime_error("DISPLAY is not set");
  display_ = XOpenDisplay(name);
  if (display_ == nullptr) throw std::runtime_error(std::string("cannot open display ") + name);
  // Xlib has one error handler per process, so this also covers other Xlib connections in the
  // test, and it stays set after this object goes.
  XSetErrorHandler(ignore_x_error);
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
    // The destructor does not run when the constructor throws, so the connection is closed here.
    XCloseDisplay(display_);
    throw std::runtime_error("the X server has no XTEST extension");
  }
}

XDesktop::~XDesktop() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

int XDesktop::screen_width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int XDesktop::screen_height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// An absent property, one of another type and a vanished window all give an empty string. The
// length argument counts 4-byte units, so 4096 reads at most 16384 bytes.
std::string XDesktop::utf8_property(XId window, const char* name) {
  const Atom property = XInternAtom(display_, name, False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display_, window, property, 0, 4096, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    // On a type mismatch the call still succeeds, with the real type and no items, so the type is
    // checked here; the buffer has to be freed either way.
    if (type == utf8 && format == 8) text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

std::optional<long> XDesktop::cardinal_property(XId window, const char* name) {
  const Atom property = XInternAtom(display_, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(display_, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit items over as longs.
    if (format == 32 && count == 1) value = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return value;
}

std::vector<XId> XDesktop::client_list() { return window_list("_NET_CLIENT_LIST"); }

// Relies on ignore_x_error: asking about a vanished window raises an X error, which Xlib's default
// handler would answer by ending the process.
std::optional<XId> XDesktop::listed_but_gone() {
  for (XId window : client_list()) {
    if (!exists(window)) return window;
  }
  return std::nullopt;
}

std::vector<XId> XDesktop::stacking_order() { return window_list("_NET_CLIENT_LIST_STACKING"); }

std::vector<XId> XDesktop::window_list(const char* name) {
  const Atom property = XInternAtom(display_, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<XId> windows;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 65536, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Format 32 items arrive as longs, 8 bytes each on 64-bit Linux, so reading them as 32-bit
      // integers would split the ids.
      const auto* ids = reinterpret_cast<unsigned long*>(data);
      windows.assign(ids, ids + count);
    }
    XFree(data);
  }
  return windows;
}

std::vector<XId> XDesktop::windows_titled(const std::string& title, pid_t pid, bool viewable_only) {
  std::vector<XId> found;
  for (XId window : client_list()) {
    // A window without _NET_WM_PID gives nullopt, which never equals a pid, so it is found only
    // when pid is 0.
    if (pid != 0 && cardinal_property(window, "_NET_WM_PID") != std::optional<long>(pid)) continue;
    std::string name = utf8_property(window, "_NET_WM_NAME");
    // Older programs set only WM_NAME, which XFetchName reads.
    if (name.empty()) {
      char* plain = nullptr;
      if (XFetchName(display_, window, &plain) && plain != nullptr) {
        name = plain;
        XFree(plain);
      }
    }
    if (name != title) continue;
    if (viewable_only && !viewable(window)) continue;
    found.push_back(window);
  }
  return found;
}

std::optional<XId> XDesktop::wait_for_window(const std::string& title, pid_t pid,
                                             std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    // Looking before checking the time gives at least one look, even with a zero limit.
    const auto windows = windows_titled(title, pid);
    if (!windows.empty()) {
      // With screenshots switched on this delays the return by at least 400 ms, which matters to a
      // test that measures time from here.
      keep_screenshot(title);
      return windows.front();
    }
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool XDesktop::exists(XId window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) != 0;
}

// IsViewable requires the ancestors to be mapped too, so a mapped window inside an unmapped frame
// does not count.
bool XDesktop::viewable(XId window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

bool XDesktop::minimised(XId window) {
  const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool iconic = false;
  // The property's type is WM_STATE itself, and the state is the first of its two items.
  if (XGetWindowProperty(display_, window, wm_state, 0, 2, False, wm_state, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    iconic = format == 32 && count >= 1 && reinterpret_cast<long*>(data)[0] == IconicState;
    XFree(data);
  }
  return iconic;
}

std::optional<Rect> XDesktop::client_rect(XId window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent, usually the window manager's frame,
  // so the window's own origin is translated to root coordinates instead.
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Rect{x, y, attributes.width, attributes.height};
}

std::optional<FrameExtents> XDesktop::frame_extents(XId window) {
  const Atom property = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<FrameExtents> extents;
  if (XGetWindowProperty(display_, window, property, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 4) {
      const auto* v = reinterpret_cast<long*>(data);
      // The property's order is left, right, top, bottom, the same as the members of FrameExtents;
      // reordering those would swap the widths silently.
      extents = FrameExtents{v[0], v[1], v[2], v[3]};
    }
    XFree(data);
  }
  return extents;
}

// A client area at (105, 130) with a left width of 5 and a top height of 30 gives a frame origin
// of (100, 100).
std::optional<std::pair<int, int>> XDesktop::frame_origin(XId window) {
  const auto client = client_rect(window);
  const auto extents = frame_extents(window);
  if (!client || !extents) return std::nullopt;
  return std::make_pair(client->x - static_cast<int>(extents->left),
                        client->y - static_cast<int>(extents->top));
}

std::optional<SizeHints> XDesktop::size_hints(XId window) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0) return std::nullopt;
  // The flags tell which fields the program really set. If only one pair is set, the other stays 0
  // in the result, so a maximum of 0 means none was given.
  if ((hints.flags & (PMinSize | PMaxSize)) == 0) return std::nullopt;
  SizeHints result;
  if (hints.flags & PMinSize) {
    result.min_width = hints.min_width;
    result.min_height = hints.min_height;
  }
  if (hints.flags & PMaxSize) {
    result.max_width = hints.max_width;
    result.max_height = hints.max_height;
  }
  return result;
}

std::optional<XId> XDesktop::active_window() {
  const Atom property = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<XId> active;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // The window manager may store 0 (None) when no window is active, so a result can hold 0 as
    // well as be empty.
    if (format == 32 && count == 1) active = reinterpret_cast<unsigned long*>(data)[0];
    XFree(data);
  }
  return active;
}

bool XDesktop::activate(XId window, std::chrono::milliseconds limit) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager or taskbar: the operator's own request
  event.xclient.data.l[1] = CurrentTime;
  // Window managers listen on the root window with these masks; the message is a request to them
  // and is not delivered to the window itself.
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
  const auto until = Clock::now() + limit;
  for (;;) {
    // Both are needed: the window manager may name the window active before it is mapped again.
    // The loop looks once before it checks the limit.
    if (viewable(window) && active_window() == window) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Splits the chord at each plus sign: "alt+F4" gives "alt", turned into Alt_L, then "F4" from
// index 4, and start becomes 7, past the size of 6, which ends the loop. An empty chord or a
// trailing plus yields an empty name and throws. All names are resolved before the first press, so
// a bad name leaves no key held down.
void XDesktop::press_keys(const std::string& chord) {
  std::vector<KeyCode> codes;
  std::size_t start = 0;
  while (start <= chord.size()) {
    std::size_t end = chord.find('+', start);
    if (end == std::string::npos) end = chord.size();
    std::string name = chord.substr(start, end - start);
    // The usual short names of the modifiers.
    if (name == "alt") name = "Alt_L";
    if (name == "ctrl") name = "Control_L";
    if (name == "shift") name = "Shift_L";
    const KeySym sym = XStringToKeysym(name.c_str());
    // Only the key is found, not the modifiers its symbol needs: "A" presses the same key as "a"
    // unless shift is in the chord.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) throw std::runtime_error("no key for \"" + name + "\"");
    codes.push_back(code);
    start = end + 1;
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  }
  XSync(display_, False);
}

Pixels XDesktop::capture(const Rect& area) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  // XGetImage fails when the area reaches beyond the screen, for instance.
  if (image == nullptr) {
    throw std::runtime_error("cannot read the screen at " + std::to_string(area.x) + "," +
                             std::to_string(area.y) + " " + std::to_string(area.width) + "x" +
                             std::to_string(area.height));
  }
  Pixels pixels;
  pixels.width = area.width;
  pixels.height = area.height;
  pixels.rgb.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Shifts mask and value down until the mask's lowest bit is set, then scales to 0..255, so
      // screens of other depths give comparable colours. With a 5-bit red mask 0xF800, a masked
      // value of 0x8000 becomes 16 of 31, and 16 * 255 / 31 gives 131. An 8-bit channel comes out
      // unchanged.
      const auto channel = [p](unsigned long mask) -> std::uint32_t {
        // A zero mask would never get its lowest bit set, and the loop below would not end.
        if (mask == 0) return 0;
        unsigned long v = p & mask;
        while ((mask & 1) == 0) {
          mask >>= 1;
          v >>= 1;
        }
        return static_cast<std::uint32_t>(v * 255 / mask);
      };
      pixels.rgb.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                           channel(image->blue_mask));
    }
  }
  // This frees the pixel data too, so it has to follow the last XGetPixel.
  XDestroyImage(image);
  return pixels;
}

Clock::time_point XDesktop::click(int x, int y, std::chrono::milliseconds hold) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  return click_in_place(hold);
}

Clock::time_point XDesktop::click_in_place(std::chrono::milliseconds hold) {
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  // Without this the press could wait in Xlib's output buffer during the sleep and reach the
  // server together with the release, with no hold between them.
  XSync(display_, False);
  std::this_thread::sleep_for(hold);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  return Clock::now();
}

std::optional<Clock::time_point> XDesktop::wait_until_gone(XId window,
                                                           std::chrono::milliseconds limit) {
  // This replaces the event mask this connection had on the window; other clients' selections are
  // untouched.
  XSelectInput(display_, window, StructureNotifyMask);
  XSync(display_, False);
  const auto until = Clock::now() + limit;
  // Selected before this look, so a change after it arrives as an event.
  if (!viewable(window)) return Clock::now();
  for (;;) {
    // Xlib may already have read events from the socket into its own queue, where poll would not
    // see them, so the queue is emptied before waiting. Events of windows from earlier calls are
    // dropped here.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if ((event.type == UnmapNotify && event.xunmap.window == window) ||
          (event.type == DestroyNotify && event.xdestroywindow.window == window)) {
        return Clock::now();
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    // The cast above cuts off the fraction, so one is added: with 12.7 ms left, poll waits up to
    // 13 and does not wake early just to go round again.
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

// Collects the rows where the column has the border colour and tries neighbouring ones as top and
// bottom. With rows 5, 10, 40, 60 and 90 and a minimum of 16, 5 to 10 is too low and skips one
// row, 10 to 40 is a box if its sides are found and uses up both rows, and 60 to 90 comes next.
std::vector<Box> outlined_boxes(const Pixels& image, int column, std::uint32_t border,
                                int min_height) {
  std::vector<int> rows;
  for (int y = 0; y < image.height; ++y) {
    if (image.at(column, y) == border) rows.push_back(y);
  }
  std::vector<Box> boxes;
  // Written as i + 1 < size because size - 1 would wrap around when no row matched.
  for (std::size_t i = 0; i + 1 < rows.size();) {
    const int top = rows[i];
    const int bottom = rows[i + 1];
    if (bottom - top < min_height) {
      ++i;
      continue;
    }
    const int middle = (top + bottom) / 2;
    int left = column;
    while (left > 0 && image.at(left, middle) != border) --left;
    int right = column;
    while (right + 1 < image.width && image.at(right, middle) != border) ++right;
    // The walks also stop at the image's edge, so this tells a real side from the edge. The gap
    // between two boxes usually fails here, and only its top row is skipped, so its bottom row can
    // still open the next box.
    if (image.at(left, middle) == border && image.at(right, middle) == border) {
      boxes.push_back({left, top, right, bottom});
      i += 2;
    } else {
      ++i;
    }
  }
  return boxes;
}

}  // namespace quarnel::e2e
