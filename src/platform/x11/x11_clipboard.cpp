#include "platform/x11/x11_clipboard.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>

#include "platform/input_layer.h"
#include "text/unicode_text.h"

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

// A property name for one request, held until its conversation is over and given back only
// when it ended: a name left with an owner that may still write to it is kept from reuse.
class X11Clipboard::PropertyLease {
 public:
  explicit PropertyLease(X11Clipboard& clipboard) : clipboard_(clipboard) {
    auto& pool = clipboard_.free_properties_;
    if (pool.empty()) {
      const std::string name = "QUARNEL_ANSWER_" + std::to_string(clipboard_.named_properties_++);
      property_ = XInternAtom(clipboard_.connection_.get(), name.c_str(), False);
    } else {
      property_ = pool.back();
      pool.pop_back();
    }
  }
  ~PropertyLease() {
    if (ended_) clipboard_.free_properties_.push_back(property_);
  }
  PropertyLease(const PropertyLease&) = delete;
  PropertyLease& operator=(const PropertyLease&) = delete;

  Atom property() const { return property_; }
  // The owner has said its last word on this request.
  void end() { ended_ = true; }

 private:
  X11Clipboard& clipboard_;
  Atom property_ = None;
  bool ended_ = false;
};

X11Clipboard::X11Clipboard(ReadLimits limits) : limits_(limits), atoms_(connection_.get()) {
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
  const auto deadline = std::chrono::steady_clock::now() + limits_.whole;
  // Only another read holds the lock, and it ends within its own bound; our write side has a
  // connection and a lock of its own and is never held up by an owner that stalls us.
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!lock.try_lock_until(deadline)) {
    throw InputError("another read of the clipboard did not end in time");
  }
  Display* display = connection_.get();
  X11ErrorTrap trap(display);
  const Window owner = XGetSelectionOwner(display, atoms_.clipboard);
  if (owner == None) return {};
  if (owner == owner_.window()) {
    if (const auto text = owner_.text()) return *text;
  }
  // Answers that came too late for earlier reads go; those still to come are told apart by
  // their property and time.
  XSync(display, True);
  const Read read{deadline, server_time(deadline)};
  for (const Atom target : {atoms_.utf8_string, atoms_.string, atoms_.text}) {
    if (const auto received = convert(target, read)) return decode(*received);
  }
  return {};
}

// The server's time now, from the notice of an empty append to our own window. A request
// stamped with it is told apart from every earlier one by its answer, which repeats the time.
Time X11Clipboard::server_time(std::chrono::steady_clock::time_point deadline) {
  Display* display = connection_.get();
  XChangeProperty(display, window_, atoms_.stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  const auto stamped = [&](const XEvent& e) { return e.xproperty.atom == atoms_.stamp; };
  if (!wait_for(PropertyNotify, event, deadline, stamped)) {
    throw InputError("the X server did not tell its time");
  }
  return event.xproperty.time;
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

void X11Clipboard::await(int type, XEvent& event, const Read& read,
                         const std::function<bool(const XEvent&)>& wanted, const char* silent) {
  const auto silence_end = std::chrono::steady_clock::now() + limits_.silence;
  if (wait_for(type, event, std::min(silence_end, read.deadline), wanted)) return;
  if (silence_end < read.deadline) throw InputError(silent);
  throw InputError("the program that holds the clipboard took longer than " +
                   std::to_string(limits_.whole.count()) + " ms to hand over its text");
}

std::optional<X11Clipboard::Received> X11Clipboard::read_property(Atom property, std::size_t room) {
  Display* display = connection_.get();
  Received received;
  long offset = 0;
  // Never more than one byte beyond the room is fetched: enough to tell that it is too much.
  const long units = static_cast<long>(std::min<std::size_t>(room / 4 + 1, 1UL << 22));
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window_, property, offset, units, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
      return std::nullopt;
    }
    received.type = type;
    if (data != nullptr) {
      if (type == atoms_.incr) {
        if (format == 32 && count > 0)
          received.announced = reinterpret_cast<unsigned long*>(data)[0];
      } else if (format == 8) {
        received.bytes.append(reinterpret_cast<const char*>(data), count);
      }
      XFree(data);
    }
    if (format == 8 && type != atoms_.incr && received.bytes.size() + after > room) {
      throw InputError("the clipboard's text is larger than " +
                       std::to_string(limits_.largest_text) + " bytes");
    }
    if (after == 0 || format != 8 || type == atoms_.incr) break;
    offset += static_cast<long>(count / 4);
  }
  return received;
}

std::optional<X11Clipboard::Received> X11Clipboard::convert(Atom target, const Read& read) {
  Display* display = connection_.get();
  PropertyLease lease(*this);
  const Atom property = lease.property();
  XDeleteProperty(display, window_, property);
  XConvertSelection(display, atoms_.clipboard, target, property, window_, read.time);
  XEvent event;
  const auto answer = [&](const XEvent& e) {
    const XSelectionEvent& a = e.xselection;
    return a.requestor == window_ && a.selection == atoms_.clipboard && a.target == target &&
           a.time == read.time && (a.property == property || a.property == None);
  };
  await(SelectionNotify, event, read, answer,
        "the program that holds the clipboard did not hand it over");
  if (event.xselection.property == None) {  // no text in this form
    lease.end();
    return std::nullopt;
  }
  // The owner's writing of the answer is known by now; its notices are no piece of a text.
  XEvent stale;
  while (XCheckTypedWindowEvent(display, window_, PropertyNotify, &stale)) {
  }
  const auto received = read_property(property, limits_.largest_text);
  XDeleteProperty(display, window_, property);
  XFlush(display);
  if (!received) return std::nullopt;
  if (received->type != atoms_.incr) {
    lease.end();
    return received;
  }
  if (received->announced > limits_.largest_text) {
    throw InputError("the clipboard's text is larger than " + std::to_string(limits_.largest_text) +
                     " bytes");
  }

  // A long text comes in pieces: each deletion of the property asks for the next one, and
  // an empty piece ends it. The deletion above has asked for the first. The owner writes a
  // piece only once it has heard of our deletion, so a piece before that notice has replaced
  // one we never read.
  const auto change = [&](const XEvent& e) { return e.xproperty.atom == property; };
  Received whole;
  bool deletion_heard = false;
  for (;;) {
    await(PropertyNotify, event, read, change,
          "the program that holds the clipboard stopped in the middle of its text");
    if (event.xproperty.state == PropertyDelete) {
      deletion_heard = true;
      continue;
    }
    if (!deletion_heard) {
      throw InputError("the program that holds the clipboard sent a piece of its text too early");
    }
    deletion_heard = false;
    const auto piece = read_property(property, limits_.largest_text - whole.bytes.size());
    XDeleteProperty(display, window_, property);
    XFlush(display);
    if (!piece) throw InputError("a piece of the clipboard's text could not be read");
    if (piece->bytes.empty()) break;
    whole.type = piece->type;
    whole.bytes += piece->bytes;
  }
  lease.end();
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
