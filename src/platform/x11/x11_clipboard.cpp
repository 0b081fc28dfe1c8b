#include "platform/x11/x11_clipboard.h"

#include <X11/Xutil.h>
#include <poll.h>

#include "platform/input_layer.h"
#include "platform/utf8_text.h"

namespace quarnel {

namespace {

std::string latin1_to_utf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

}  // namespace

X11Clipboard::X11Clipboard() : atoms_(connection_.get()) {
  Display* display = connection_.get();
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display, connection_.root(), -10, -10, 1, 1, 0, 0, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  XSync(display, False);
}

bool X11Clipboard::owns_selection() {
  std::lock_guard lock(mutex_);
  return XGetSelectionOwner(connection_.get(), atoms_.clipboard) == owner_.window();
}

void X11Clipboard::write_text(const std::string& utf8_text) { owner_.take(utf8_text); }

std::string X11Clipboard::read_text() {
  std::lock_guard lock(mutex_);
  Display* display = connection_.get();
  X11ErrorTrap trap(display);
  const Window owner = XGetSelectionOwner(display, atoms_.clipboard);
  if (owner == None) return {};
  if (owner == owner_.window()) {
    if (const auto text = owner_.text()) return *text;
  }
  // Whatever an earlier read left behind (an answer that came too late) is no answer now.
  XSync(display, True);
  for (const Atom target : {atoms_.utf8_string, atoms_.string, atoms_.text}) {
    if (const auto received = convert(target)) return decode(*received);
  }
  return {};
}

bool X11Clipboard::wait_for(int type, XEvent& event, std::chrono::steady_clock::time_point deadline,
                            const std::function<bool(const XEvent&)>& wanted) {
  Display* display = connection_.get();
  for (;;) {
    while (XCheckTypedWindowEvent(display, window_, type, &event)) {
      if (wanted(event)) return true;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

X11Clipboard::Received X11Clipboard::read_property(bool& ok) {
  Display* display = connection_.get();
  Received received;
  long offset = 0;
  ok = false;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window_, atoms_.transfer, offset, 1L << 22, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
      return received;
    }
    received.type = type;
    if (data != nullptr) {
      if (format == 8 && type != atoms_.incr) {
        received.bytes.append(reinterpret_cast<const char*>(data), count);
      }
      XFree(data);
    }
    if (after == 0 || format != 8 || type == atoms_.incr) break;
    offset += static_cast<long>(count / 4);
  }
  ok = true;
  return received;
}

std::optional<X11Clipboard::Received> X11Clipboard::convert(Atom target) {
  Display* display = connection_.get();
  XDeleteProperty(display, window_, atoms_.transfer);
  XConvertSelection(display, atoms_.clipboard, target, atoms_.transfer, window_, CurrentTime);
  XEvent event;
  const auto answered = [&](const XEvent& e) { return e.xselection.selection == atoms_.clipboard; };
  if (!wait_for(SelectionNotify, event, std::chrono::steady_clock::now() + ANSWER_LIMIT,
                answered)) {
    throw InputError("the program that holds the clipboard did not hand it over");
  }
  // The owner's writing of the answer is known by now; its notices are no piece of a text.
  XEvent stale;
  while (XCheckTypedWindowEvent(display, window_, PropertyNotify, &stale)) {
  }
  if (event.xselection.property == None) return std::nullopt;  // no text in this form
  bool ok = false;
  Received received = read_property(ok);
  XDeleteProperty(display, window_, atoms_.transfer);
  XFlush(display);
  if (!ok) return std::nullopt;
  if (received.type != atoms_.incr) return received;

  // A long text comes in pieces: each deletion of the property asks for the next one, and
  // an empty piece ends it. The deletion above has asked for the first.
  const auto new_piece = [&](const XEvent& e) {
    return e.xproperty.atom == atoms_.transfer && e.xproperty.state == PropertyNewValue;
  };
  Received whole;
  for (;;) {
    if (!wait_for(PropertyNotify, event, std::chrono::steady_clock::now() + ANSWER_LIMIT,
                  new_piece)) {
      throw InputError("the program that holds the clipboard stopped in the middle of its text");
    }
    Received piece = read_property(ok);
    XDeleteProperty(display, window_, atoms_.transfer);
    XFlush(display);
    if (!ok) throw InputError("a piece of the clipboard's text could not be read");
    if (piece.bytes.empty()) break;
    whole.type = piece.type;
    whole.bytes += piece.bytes;
  }
  ++pieced_reads_;
  return whole;
}

std::string X11Clipboard::decode(const Received& received) {
  std::string bytes = received.bytes;
  // Some programs end the text with a NUL that is not part of it.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  if (received.type == atoms_.string) return latin1_to_utf8(bytes);
  if (received.type == atoms_.compound_text) {
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(bytes.data());
    property.encoding = received.type;
    property.format = 8;
    property.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(connection_.get(), &property, &list, &count) >= Success &&
        list != nullptr) {
      std::string text;
      for (int i = 0; i < count; ++i) text += list[i];
      XFreeStringList(list);
      return utf8_repaired(text);
    }
  }
  return utf8_repaired(bytes);
}

}  // namespace quarnel
