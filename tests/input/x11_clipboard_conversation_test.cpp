// The clipboard's read against owners that misbehave, played by an owner of the test's own
// whose every move the test makes: an answer that comes after its read has failed, a text in
// pieces that trickles or never ends, an owner that never answers or stops midway.
// Before the X headers, whose macros (None, Bool, Status) break these.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// The X headers last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/input_layer.h"
#include "platform/x11/x11_clipboard.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// A program that holds the clipboard and answers requests only when told.
class ScriptedOwner {
 public:
  ScriptedOwner() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    incr_ = XInternAtom(display_, "INCR", False);
  }
  ~ScriptedOwner() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  ScriptedOwner(const ScriptedOwner&) = delete;
  ScriptedOwner& operator=(const ScriptedOwner&) = delete;

  bool connected() const { return display_ != nullptr; }
  void take() {
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
  }
  bool owns() { return XGetSelectionOwner(display_, clipboard_) == window_; }

  std::optional<XSelectionRequestEvent> next_request(std::chrono::milliseconds limit = 10s) {
    XEvent event;
    if (!wait_event(limit, [&] { return XCheckTypedEvent(display_, SelectionRequest, &event); })) {
      return std::nullopt;
    }
    return event.xselectionrequest;
  }
  void answer(const XSelectionRequestEvent& request, const std::string& bytes) {
    put(request, utf8_, bytes);
    notify(request, request.property);
  }
  void refuse(const XSelectionRequestEvent& request) { notify(request, None); }

  // The answer that the text comes in pieces, at least `size` bytes; each piece then waits
  // for the reader to have taken the one before (taken()).
  void announce_pieces(const XSelectionRequestEvent& request, long size) {
    XSelectInput(display_, request.requestor, PropertyChangeMask);
    XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    notify(request, request.property);
  }
  // Whether the reader deletes what we wrote last within the limit, or before `stop` is set.
  bool taken(const XSelectionRequestEvent& request, std::chrono::milliseconds limit = 10s,
             const std::atomic<bool>* stop = nullptr) {
    XEvent event;
    return wait_event(
        limit,
        [&] {
          while (XCheckTypedWindowEvent(display_, request.requestor, PropertyNotify, &event)) {
            if (event.xproperty.atom == request.property &&
                event.xproperty.state == PropertyDelete) {
              return true;
            }
          }
          return false;
        },
        stop);
  }
  void piece(const XSelectionRequestEvent& request, const std::string& bytes) {
    put(request, utf8_, bytes);
    XFlush(display_);
  }

 private:
  void put(const XSelectionRequestEvent& request, Atom type, const std::string& bytes) {
    XChangeProperty(display_, request.requestor, request.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  }
  void notify(const XSelectionRequestEvent& request, Atom property) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XSync(display_, False);
  }
  bool wait_event(std::chrono::milliseconds limit, const std::function<bool()>& found,
                  const std::atomic<bool>* stop = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!found()) {
      if (std::chrono::steady_clock::now() > end || (stop != nullptr && *stop)) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
    return true;
  }

  Display* display_;
  Window window_ = None;
  Atom clipboard_ = None;
  Atom utf8_ = None;
  Atom incr_ = None;
};

// The message of the read's failure, or a test failure when it returned a text.
std::string failure_of(X11Clipboard& clipboard) {
  try {
    const std::string text = clipboard.read_text();
    ADD_FAILURE() << "the read returned " << testing::PrintToString(text);
    return {};
  } catch (const InputError& error) {
    return error.what();
  }
}

bool says(const std::string& message, const char* phrase) {
  return message.find(phrase) != std::string::npos;
}

const char* const SILENT = "did not hand it over";
const char* const STOPPED = "stopped in the middle of its text";
const char* const TOO_SLOW = "took longer than";
const char* const TOO_LARGE = "is larger than";

// A read on a thread of its own, for a test that plays the owner meanwhile.
class ReadAside {
 public:
  explicit ReadAside(X11Clipboard& clipboard)
      : thread_([this, &clipboard] {
          try {
            text_ = clipboard.read_text();
          } catch (const InputError& error) {
            failure_ = error.what();
          }
          done_ = true;
        }) {}
  ~ReadAside() {
    if (thread_.joinable()) thread_.join();
  }
  ReadAside(const ReadAside&) = delete;
  ReadAside& operator=(const ReadAside&) = delete;

  bool done() const { return done_; }
  // Waits for the read's end: its text, with a test failure when it failed instead.
  std::string text() {
    if (thread_.joinable()) thread_.join();
    if (!failure_.empty()) ADD_FAILURE() << "the read failed: " << failure_;
    return text_;
  }

 private:
  std::string text_;
  std::string failure_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// Owner A answers only after the read that asked it has failed and owner B has taken the
// clipboard, while a read asks B. That read gets B's answer: A's text is not B's, and A's
// refusal does not make the read ask B for a poorer form.
TEST(X11ClipboardConversationTest, ALateAnswerOfThePreviousOwnerIsNotTaken) {
  for (const bool late_text : {true, false}) {
    SCOPED_TRACE(late_text ? "late text" : "late refusal");
    X11Clipboard clipboard;
    ScriptedOwner a;
    ScriptedOwner b;
    ASSERT_TRUE(a.connected() && b.connected());
    a.take();
    EXPECT_TRUE(says(failure_of(clipboard), SILENT));
    const auto asked_a = a.next_request();
    ASSERT_TRUE(asked_a);

    b.take();
    ReadAside read(clipboard);
    const auto asked_b = b.next_request();
    if (asked_b) {
      if (late_text) {
        a.answer(*asked_a, "A's text");
      } else {
        a.refuse(*asked_a);
      }
      b.answer(*asked_b, "B's text");
    }
    ASSERT_TRUE(asked_b);
    EXPECT_EQ(read.text(), "B's text");
  }
}

// A text that comes in pieces too slowly for the read's whole bound fails the read, however
// short each pause: the bound is on the read, not on the owner's silences. A late piece then
// written into the given-up answer is no part of the next read.
TEST(X11ClipboardConversationTest, ATricklingOwnerFailsTheReadAtItsWholeBound) {
  X11Clipboard clipboard({.silence = 20s, .whole = 300ms});
  ScriptedOwner owner;
  ASSERT_TRUE(owner.connected());
  owner.take();
  std::atomic<bool> given_up = false;
  std::thread trickle([&] {
    const auto request = owner.next_request();
    if (!request) return;
    // 4,000 bytes in 20 pieces, one every 50 ms: a second in all, whatever the machine's pace.
    owner.announce_pieces(*request, 4000);
    for (int i = 0; i < 20; ++i) {
      if (!owner.taken(*request, 20s, &given_up)) {
        owner.piece(*request, "late");
        return;
      }
      std::this_thread::sleep_for(50ms);
      owner.piece(*request, std::string(200, 'a' + i));
    }
    if (owner.taken(*request, 20s, &given_up)) owner.piece(*request, "");
  });
  const std::string failure = failure_of(clipboard);
  given_up = true;
  trickle.join();
  EXPECT_TRUE(says(failure, TOO_SLOW)) << failure;

  ScriptedOwner next;
  ASSERT_TRUE(next.connected());
  next.take();
  std::thread answer([&] {
    if (const auto request = next.next_request()) next.answer(*request, "next text");
  });
  EXPECT_EQ(clipboard.read_text(), "next text");
  answer.join();
}

// Texts at and beyond the largest a read takes, whole or in pieces: taken exactly, or refused
// without a text; an owner that sends pieces without end is refused once they pass the bound.
TEST(X11ClipboardConversationTest, ATextBeyondTheSizeBoundIsRefused) {
  constexpr std::size_t LARGEST = 1024 * 1024;
  const std::string at_bound(LARGEST, 'x');
  struct Case {
    const char* name;
    std::function<void(ScriptedOwner&, const XSelectionRequestEvent&, std::atomic<bool>&)> owner;
    bool taken;
  };
  const Case cases[] = {
      {"whole, at the bound",
       [&](ScriptedOwner& o, const XSelectionRequestEvent& r, auto&) { o.answer(r, at_bound); },
       true},
      {"whole, a byte beyond",
       [&](ScriptedOwner& o, const XSelectionRequestEvent& r, auto&) {
         o.answer(r, at_bound + "y");
       },
       false},
      {"pieces, announced beyond",
       [](ScriptedOwner& o, const XSelectionRequestEvent& r, auto&) {
         o.announce_pieces(r, 2 * LARGEST);
       },
       false},
      {"pieces without end",
       [](ScriptedOwner& o, const XSelectionRequestEvent& r, std::atomic<bool>& stop) {
         o.announce_pieces(r, 1000);
         while (o.taken(r, 20s, &stop)) o.piece(r, std::string(64 * 1024, 'p'));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    X11Clipboard clipboard({.silence = 20s, .whole = 60s, .largest_text = LARGEST});
    ScriptedOwner owner;
    ASSERT_TRUE(owner.connected());
    owner.take();
    std::atomic<bool> done = false;
    std::thread serve([&] {
      if (const auto request = owner.next_request()) c.owner(owner, *request, done);
    });
    if (c.taken) {
      EXPECT_TRUE(clipboard.read_text() == at_bound);
    } else {
      const std::string failure = failure_of(clipboard);
      EXPECT_TRUE(says(failure, TOO_LARGE)) << failure;
    }
    done = true;
    serve.join();
  }
}

TEST(X11ClipboardConversationTest, AnOwnerThatFallsSilentFailsTheRead) {
  struct Case {
    const char* name;
    bool announces_pieces;
    const char* failure;
  };
  for (const Case& c :
       {Case{"never answers", false, SILENT}, Case{"stops midway", true, STOPPED}}) {
    SCOPED_TRACE(c.name);
    X11Clipboard clipboard({.silence = 300ms, .whole = 60s});
    ScriptedOwner owner;
    ASSERT_TRUE(owner.connected());
    owner.take();
    std::thread serve([&] {
      const auto request = owner.next_request();
      if (request && c.announces_pieces) owner.announce_pieces(*request, 1000);
    });
    const std::string failure = failure_of(clipboard);
    serve.join();
    EXPECT_TRUE(says(failure, c.failure)) << failure;
  }
}

// An owner that writes its next piece before the reader has taken the one before replaces
// that piece: the read is refused rather than missing it. (Should the reader's deletion slip
// in between the two writes, the pieces come in turn after all, and the text is whole.)
TEST(X11ClipboardConversationTest, APieceSentBeforeTheOneBeforeWasTakenFailsTheRead) {
  X11Clipboard clipboard({.silence = 20s, .whole = 60s});
  ScriptedOwner owner;
  ASSERT_TRUE(owner.connected());
  owner.take();
  std::atomic<bool> done = false;
  std::thread serve([&] {
    const auto request = owner.next_request();
    if (!request) return;
    owner.announce_pieces(*request, 12);
    if (!owner.taken(*request, 20s, &done)) return;
    owner.piece(*request, "first,");
    owner.piece(*request, "second");
    while (owner.taken(*request, 20s, &done)) owner.piece(*request, "");
  });
  try {
    EXPECT_EQ(clipboard.read_text(), "first,second");
  } catch (const InputError& error) {
    EXPECT_TRUE(says(error.what(), "too early")) << error.what();
  }
  done = true;
  serve.join();
}

// While a read waits for an owner that does not answer, our own clipboard is written and
// handed to other programs: the read holds only what reads need.
TEST(X11ClipboardConversationTest, AStalledReadHoldsUpNeitherOurWritesNorOurServing) {
  X11Clipboard clipboard({.silence = 20s, .whole = 60s});
  ScriptedOwner owner;
  ASSERT_TRUE(owner.connected());
  owner.take();
  ReadAside read(clipboard);
  const auto request = owner.next_request();
  ASSERT_TRUE(request);
  clipboard.write_text("ours 1,5");
  std::string seen;
  if (FILE* pipe = popen("xclip -o -selection clipboard", "r")) {
    char buffer[256];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) seen.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_EQ(seen, "ours 1,5");
  EXPECT_FALSE(read.done());
  // The stalled owner's answer to its own request is still the read's text.
  owner.answer(*request, "the owner's text");
  EXPECT_EQ(read.text(), "the owner's text");
}

}  // namespace
}  // namespace quarnel
