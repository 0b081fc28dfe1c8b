#include "platform/x11/x11_clipboard_owner.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/input_layer.h"
#include "text/unicode_text.h"

namespace quarnel {

namespace {

// A requestor that stops taking the pieces of a long text is given up after this long, so a
// program that died mid-transfer leaves nothing behind.
constexpr auto PIECE_STALL_LIMIT = std::chrono::seconds(5);

// The text as Latin-1, or nullptr when a character has no place in it.
std::shared_ptr<const std::string> to_latin1(const std::string& utf8) {
  const std::optional<std::u32string> text = decode_utf8_strict(utf8);
  if (!text) return nullptr;
  std::string out;
  for (const char32_t cp : *text) {
    if (cp > 0xFF) return nullptr;
    out.push_back(static_cast<char>(cp));
  }
  return std::make_shared<const std::string>(std::move(out));
}

}  // namespace

X11ClipboardOwner::X11ClipboardOwner() : atoms_(connection_.get()) {
  Display* display = connection_.get();
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display, connection_.root(), -10, -10, 1, 1, 0, 0, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  // The selection's owner changes, with the times they were made at (see take()).
  int error_base = 0;
  if (XFixesQueryExtension(display, &fixes_event_base_, &error_base)) {
    XFixesSelectSelectionInput(display, connection_.root(), atoms_.clipboard,
                               XFixesSetSelectionOwnerNotifyMask);
  } else {
    fixes_event_base_ = -1;
  }
  XSync(display, False);
  if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw InputError("cannot set up the clipboard's thread");
  }
  server_ = std::thread([this] { serve_loop(); });
}

X11ClipboardOwner::~X11ClipboardOwner() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake();
  server_.join();
  close(wake_pipe_[0]);
  close(wake_pipe_[1]);
  XDestroyWindow(connection_.get(), window_);
  XSync(connection_.get(), False);
}

void X11ClipboardOwner::wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost when this write fails.
  [[maybe_unused]] const auto written = write(wake_pipe_[1], &byte, 1);
}

void X11ClipboardOwner::take(std::string utf8_text) {
  auto text = std::make_shared<const std::string>(utf8_repaired(utf8_text));
  auto latin1 = to_latin1(*text);
  // Every round trip below may read a program's request off the connection into Xlib's queue,
  // where the serving thread, asleep on the socket, does not see it: the thread is woken on
  // every way out, after the lock is let go.
  struct WakeOnLeaving {
    X11ClipboardOwner& owner;
    ~WakeOnLeaving() { owner.wake(); }
  } wake_on_leaving{*this};
  {
    std::lock_guard lock(mutex_);
    Display* display = connection_.get();
    X11ErrorTrap trap(display);
    // Held already: only the text changes. Taking the selection anew would tell every program
    // that watches it of a new owner, and a toolkit then asks for the list of forms again
    // before each paste, a second conversation that a quick macro can overtake with its next
    // write.
    if (text_ && XGetSelectionOwner(display, atoms_.clipboard) == window_) {
      text_ = std::move(text);
      latin1_ = std::move(latin1);
      return;
    }
    // The selection is taken at the time its present owner took it, not at the server's
    // time now. The server ignores a later taking stamped before ours, and toolkits stamp
    // theirs with the time of the last event they saw, which can lie far behind the
    // server's clock: a target's copy right after our write would be dropped. Only when no
    // change has been seen yet does a fresh server time serve, taken from the notice of an
    // empty append to our own window.
    XChangeProperty(display, window_, atoms_.stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XSync(display, False);
    Time now = CurrentTime;
    XEvent event;
    while (XCheckTypedWindowEvent(display, window_, PropertyNotify, &event)) {
      if (event.xproperty.atom == atoms_.stamp) now = event.xproperty.time;
    }
    while (fixes_event_base_ >= 0 &&
           XCheckTypedEvent(display, fixes_event_base_ + XFixesSelectionNotify, &event)) {
      note_owner_change(event);
    }
    if (last_change_ != CurrentTime) now = last_change_;
    XSetSelectionOwner(display, atoms_.clipboard, window_, now);
    const bool ours = XGetSelectionOwner(display, atoms_.clipboard) == window_;
    const bool failed = trap.sync_and_failed();
    if (failed || !ours) throw InputError("the clipboard could not be taken");
    text_ = std::move(text);
    latin1_ = std::move(latin1);
    owned_since_ = now;
  }
}

std::uint64_t X11ClipboardOwner::handovers() const {
  std::lock_guard lock(mutex_);
  return handovers_;
}

bool X11ClipboardOwner::wait_handover(std::uint64_t since,
                                      std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return handed_over_.wait_until(lock, deadline, [&] { return handovers_ != since; });
}

std::shared_ptr<const std::string> X11ClipboardOwner::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void X11ClipboardOwner::serve_loop() {
  Display* display = connection_.get();
  for (;;) {
    bool waiting_for_pieces = false;
    bool events_queued = false;
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      X11ErrorTrap trap(display);
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
      }
      drop_stalled_transfers();
      trap.sync_and_failed();
      waiting_for_pieces = !transfers_.empty();
      // The round trip may have read a request that came meanwhile into Xlib's queue, leaving
      // the socket quiet: asleep on it, we would keep the requestor waiting for its answer
      // (a toolkit's paste hangs for seconds, and the keys sent meanwhile pile up).
      events_queued = XQLength(display) > 0;
    }
    if (events_queued) continue;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    poll(fds, 2, waiting_for_pieces ? 1000 : -1);
    if (fds[1].revents & POLLIN) {
      char drained[64];
      while (read(wake_pipe_[0], drained, sizeof drained) > 0) {
      }
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
  }
  // The server is gone: nothing is left to serve, only the end to wait for.
  {
    std::lock_guard lock(mutex_);
    text_.reset();
    latin1_.reset();
    transfers_.clear();
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
    }
    pollfd wake_only{wake_pipe_[0], POLLIN, 0};
    poll(&wake_only, 1, -1);
    char drained[64];
    while (read(wake_pipe_[0], drained, sizeof drained) > 0) {
    }
  }
}

void X11ClipboardOwner::handle(XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      answer_request(event.xselectionrequest);
      break;
    case SelectionClear:
      // A clear may be left over from an earlier holding that take() has renewed: only the
      // server's present owner tells.
      if (event.xselectionclear.selection == atoms_.clipboard &&
          XGetSelectionOwner(connection_.get(), atoms_.clipboard) != window_) {
        text_.reset();
        latin1_.reset();
      }
      break;
    case PropertyNotify:
      if (event.xproperty.state == PropertyDelete && event.xproperty.window != window_) {
        next_piece(event.xproperty.window, event.xproperty.atom);
      }
      break;
    case DestroyNotify:
      drop_transfers_to(event.xdestroywindow.window);
      break;
    default:
      if (fixes_event_base_ >= 0 && event.type == fixes_event_base_ + XFixesSelectionNotify) {
        note_owner_change(event);
      }
      break;
  }
}

void X11ClipboardOwner::answer_request(const XSelectionRequestEvent& request) {
  Display* display = connection_.get();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.property = None;
  reply.time = request.time;
  // Every request is answered while we hold the selection, whatever its timestamp: toolkits
  // stamp their requests with the time of the last event they saw, which may lie before our
  // taking of the selection (Qt's lag half a second behind the server's time).
  if (request.selection == atoms_.clipboard && text_) {
    // Clients from before the property was required name none; the target serves then.
    const Atom property = request.property != None ? request.property : request.target;
    const bool done =
        request.target == atoms_.multiple
            ? request.property != None && convert_multiple(request.requestor, property)
            : convert(request.requestor, request.target, property);
    if (done) {
      reply.property = property;
      if (request.target != atoms_.targets && request.target != atoms_.timestamp) {
        ++handovers_;
        handed_over_.notify_all();
      }
    }
  }
  X11ErrorTrap trap(display);
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  // A requestor that is gone has nothing left to receive.
  if (trap.sync_and_failed()) drop_transfers_to(request.requestor);
}

void X11ClipboardOwner::note_owner_change(const XEvent& event) {
  const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  if (change.selection == atoms_.clipboard) last_change_ = change.selection_timestamp;
}

bool X11ClipboardOwner::convert(Window requestor, Atom target, Atom property) {
  Display* display = connection_.get();
  if (target == atoms_.targets) {
    std::vector<Atom> offered = {atoms_.targets, atoms_.timestamp, atoms_.multiple,
                                 atoms_.utf8_string, atoms_.text};
    if (latin1_) offered.push_back(atoms_.string);
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()),
                    static_cast<int>(offered.size()));
    return true;
  }
  if (target == atoms_.timestamp) {
    const long stamp = static_cast<long>(owned_since_);
    XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    return true;
  }
  if (target == atoms_.utf8_string) {
    send_data(requestor, property, target, text_);
    return true;
  }
  if (target == atoms_.text) {
    // TEXT leaves the encoding to the owner; ours is UTF-8 and the type says so.
    send_data(requestor, property, atoms_.utf8_string, text_);
    return true;
  }
  if (target == atoms_.string && latin1_) {
    send_data(requestor, property, atoms_.string, latin1_);
    return true;
  }
  return false;
}

bool X11ClipboardOwner::convert_multiple(Window requestor, Atom property) {
  Display* display = connection_.get();
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, requestor, property, 0, 4096, False, atoms_.atom_pair, &type,
                         &format, &count, &after, &data) != Success ||
      data == nullptr || format != 32) {
    if (data != nullptr) XFree(data);
    return false;
  }
  // Format-32 data comes as longs; the pairs are target, property.
  std::vector<long> pairs(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  XFree(data);
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto target = static_cast<Atom>(pairs[i]);
    const auto target_property = static_cast<Atom>(pairs[i + 1]);
    if (target == atoms_.multiple || target_property == None ||
        !convert(requestor, target, target_property)) {
      pairs[i + 1] = None;
    }
  }
  XChangeProperty(display, requestor, property, atoms_.atom_pair, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs.data()),
                  static_cast<int>(pairs.size()));
  return true;
}

void X11ClipboardOwner::send_data(Window requestor, Atom property, Atom type,
                                  std::shared_ptr<const std::string> data) {
  Display* display = connection_.get();
  if (static_cast<long>(data->size()) <= LARGEST_PIECE) {
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()),
                    static_cast<int>(data->size()));
    return;
  }
  // In pieces: the requestor deletes the property each time it has read a piece, and an
  // empty piece ends the text. Its window's property changes come to us from now on.
  if (std::find(watched_.begin(), watched_.end(), requestor) == watched_.end()) {
    XSelectInput(display, requestor, PropertyChangeMask | StructureNotifyMask);
    watched_.push_back(requestor);
  }
  const long size = static_cast<long>(data->size());
  XChangeProperty(display, requestor, property, atoms_.incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  std::erase_if(transfers_, [&](const Transfer& t) {
    return t.requestor == requestor && t.property == property;
  });
  transfers_.push_back(
      {requestor, property, type, std::move(data), 0, std::chrono::steady_clock::now()});
}

void X11ClipboardOwner::next_piece(Window requestor, Atom property) {
  auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == requestor && t.property == property;
  });
  if (it == transfers_.end()) return;
  const std::size_t left = it->data->size() - it->offset;
  const std::size_t piece = std::min(left, static_cast<std::size_t>(LARGEST_PIECE));
  X11ErrorTrap trap(connection_.get());
  XChangeProperty(connection_.get(), requestor, property, it->type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                  static_cast<int>(piece));
  it->offset += piece;
  it->last_step = std::chrono::steady_clock::now();
  const bool failed = trap.sync_and_failed();
  if (piece == 0 || failed) {
    if (!failed) ++pieced_done_;
    transfers_.erase(it);
    drop_transfers_to(failed ? requestor : None);
  }
}

void X11ClipboardOwner::drop_transfers_to(Window requestor) {
  if (requestor != None) {
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor; });
  }
  // Stop hearing of windows that no transfer needs any more (a window that is gone by now
  // makes an error that the caller's trap takes).
  std::vector<Window> kept;
  for (const Transfer& t : transfers_) kept.push_back(t.requestor);
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (std::find(kept.begin(), kept.end(), *it) == kept.end()) {
      if (*it != requestor) XSelectInput(connection_.get(), *it, NoEventMask);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
}

void X11ClipboardOwner::drop_stalled_transfers() {
  const auto now = std::chrono::steady_clock::now();
  const bool any = std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return now - t.last_step > PIECE_STALL_LIMIT;
  });
  if (!any) return;
  std::erase_if(transfers_,
                [&](const Transfer& t) { return now - t.last_step > PIECE_STALL_LIMIT; });
  drop_transfers_to(None);
}

}  // namespace quarnel
