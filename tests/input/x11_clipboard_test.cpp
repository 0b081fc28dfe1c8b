// The X11 clipboard of our own against other programs on the virtual desktop: xclip reads what
// we hold and holds what we read, long texts go in pieces both ways, and the selection is let
// go when another program takes it.
// Before the X headers, whose macros (None, Bool, Status) break these.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The X headers last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_clipboard_watch.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;

struct CommandResult {
  std::string out;
  int status = -1;
};

CommandResult run(const std::string& command) {
  CommandResult result;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
    result.status = pclose(pipe);
  }
  return result;
}

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A text of the given size that no shift of a piece would leave unchanged.
std::string long_text(std::size_t size) {
  std::string text;
  text.reserve(size + 8);
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += std::to_string(i % 9973);
    text += i % 17 == 0 ? "측정\n" : ",";
  }
  return text;
}

class ScratchDir {
 public:
  ScratchDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("quarnel-clipboard-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class X11ClipboardTest : public testing::Test {
 protected:
  void TearDown() override {
    // An xclip still holding the selection ends when it loses it.
    clipboard.write_text("");
    // A toolkit's holder ends at its next look at the clipboard; it is waited for here, so
    // that look does not fall into the next test.
    for (const pid_t pid : toolkit_holders_) {
      int status = 0;
      if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000ms)) {
        ADD_FAILURE() << "a toolkit's holder still runs after losing the clipboard";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
  }

  // xclip takes the clipboard with these bytes in the given form, serving it from the
  // background; returns once it holds the selection. We take the selection first: xclip then
  // holds it once it is no longer ours.
  void xclip_holds(const std::string& bytes, const std::string& target = "UTF8_STRING") {
    holds(bytes, "xclip -i -selection clipboard -t " + target);
  }
  // The same with any program that reads the bytes from its input and then holds them, in
  // the background as xclip does.
  void holds(const std::string& bytes, const std::string& holder) {
    clipboard.write_text("");
    ASSERT_EQ(run(holder + " < '" + input_file(bytes) + "' >/dev/null 2>&1").status, 0);
    ASSERT_TRUE(wait_until([&] { return !clipboard.owns_selection(); }));
  }
  // The same with a Python script that holds its input as its toolkit does (GTK_HOLDER...).
  void toolkit_holds(const std::string& bytes, const char* script_source) {
    clipboard.write_text("");
    const std::string script = dir.path() / "holder.py";
    std::ofstream(script) << script_source;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string input = input_file(bytes);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The system's Python: the toolkits are installed for it, not for another python3 on PATH.
    std::string python = "/usr/bin/python3";
    char* argv[] = {python.data(), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0);
    toolkit_holders_.push_back(pid);
    ASSERT_TRUE(wait_until([&] { return !clipboard.owns_selection(); }, 10000ms));
  }

  std::string input_file(const std::string& bytes) {
    const std::string path = dir.path() / "in.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  ScratchDir dir;
  X11Clipboard clipboard;

 private:
  std::vector<pid_t> toolkit_holders_;
};

// Holders for toolkit_holds: each reads its text, holds it, and ends once the text is no
// longer the clipboard's.
constexpr const char* GTK_HOLDER = R"(import sys
text = sys.stdin.buffer.read().decode("utf-8")
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk, Gdk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(text, -1)
def check():
    if clipboard.wait_for_text() != text:
        Gtk.main_quit()
    return True
GLib.timeout_add(200, check)
Gtk.main()
)";
constexpr const char* TK_HOLDER = R"(import sys
text = sys.stdin.buffer.read().decode("utf-8")
import tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(text)
def check():
    try:
        held = root.clipboard_get() == text
    except tkinter.TclError:
        held = False
    if held:
        root.after(200, check)
    else:
        root.destroy()
root.after(200, check)
root.mainloop()
)";

TEST_F(X11ClipboardTest, OtherProgramsReadWhatWeHold) {
  struct Case {
    std::string text;
    std::string reader;
    std::string seen;  // what the reader prints
  };
  const Case cases[] = {
      {"측정 12.5", "xclip -o -selection clipboard -t UTF8_STRING", "측정 12.5"},
      {"1,234\n", "xclip -o -selection clipboard -t UTF8_STRING", "1,234\n"},
      {"LOT-01\r\nLOT-02\r\n", "xclip -o -selection clipboard", "LOT-01\r\nLOT-02\r\n"},
      {"café", "xclip -o -selection clipboard -t STRING", "caf\xE9"},  // Latin-1 for STRING
      {"", "xclip -o -selection clipboard -t UTF8_STRING", ""},
      {"측정\r\n-0.01", "xsel -o -b", "측정\r\n-0.01"},
      {"a\rb\r\n", "xsel -o -b", "a\rb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " read by " + c.reader);
    clipboard.write_text(c.text);
    EXPECT_TRUE(clipboard.owns_selection());
    const auto result = run(c.reader);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.seen);
    EXPECT_EQ(clipboard.read_text(), c.text);
  }
}

// The list of forms names exactly those that are served: STRING only for a text that has a
// Latin-1 form, and never text/plain;charset=utf-8 (see Gtk3ReadsOurTextByteForByte). A
// program picks from the list, and a form refused after it was offered leaves it empty-handed.
TEST_F(X11ClipboardTest, TheFormsOfferedAreTheFormsServed) {
  struct Case {
    std::string text;
    bool has_latin1;
  };
  for (const Case& c : {Case{"café 1,5", true}, Case{"측정 1,5", false}, Case{"Ж-Ä1", false}}) {
    SCOPED_TRACE(c.text);
    clipboard.write_text(c.text);
    std::set<std::string> listed;
    std::istringstream lines(run("xclip -o -selection clipboard -t TARGETS").out);
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    std::set<std::string> expected = {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "TEXT"};
    if (c.has_latin1) expected.insert("STRING");
    EXPECT_EQ(listed, expected);
    for (const std::string form : {"UTF8_STRING", "TEXT", "STRING", "TIMESTAMP",
                                   "text/plain;charset=utf-8", "COMPOUND_TEXT", "image/png"}) {
      const bool served =
          run("xclip -o -selection clipboard -t '" + form + "' >/dev/null 2>&1").status == 0;
      EXPECT_EQ(served, listed.count(form) == 1) << form;
    }
  }
}

// GTK 3 turns the line ends of some forms into LF as it reads them: a LOT list copied with
// CR LF must reach a GTK program as it was written. The reading client is GTK's own text read.
TEST_F(X11ClipboardTest, Gtk3ReadsOurTextByteForByte) {
  const std::string script = dir.path() / "gtk_read.py";
  std::ofstream(script) << R"(import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
if text is None:
    sys.exit(3)
sys.stdout.buffer.write(text.encode("utf-8"))
)";
  // The system's Python: python3-gi is installed for it, not for another python3 on PATH.
  const std::string gtk_read = "/usr/bin/python3 '" + script + "' 2>/dev/null";
  for (const std::string text : {"1,234\r\n", "LOT-01\r\nLOT-02\r\n", "측정\r\n-0.01", "a\rb",
                                 "12.5\n", "Äpfel 1\r\n", "로트\r\n\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    clipboard.write_text(text);
    const auto result = run(gtk_read);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, text);
  }
}

TEST_F(X11ClipboardTest, WeReadWhatAnotherProgramHolds) {
  struct Case {
    std::string bytes;
    std::string holder;  // a command, or empty with a toolkit's script
    const char* toolkit;
    std::string text;
  };
  const std::string xclip = "xclip -i -selection clipboard -t ";
  const Case cases[] = {
      {"측정 12.5", xclip + "UTF8_STRING", nullptr, "측정 12.5"},
      {"-0.01\r\n", xclip + "UTF8_STRING", nullptr, "-0.01\r\n"},
      {"caf\xE9", xclip + "STRING", nullptr, "café"},  // only Latin-1 on offer
      {"1\xFF"
       "2",
       xclip + "UTF8_STRING", nullptr,
       "1\uFFFD"
       "2"},  // broken UTF-8 comes back valid
      {"LOT-01\r\n측정\r\n", "xsel -i -b", nullptr, "LOT-01\r\n측정\r\n"},
      {"LOT-01\r\n측정\r\n", "", GTK_HOLDER, "LOT-01\r\n측정\r\n"},
      {"Ä-선입 1,5\r\n", "", TK_HOLDER, "Ä-선입 1,5\r\n"},
  };
  for (const Case& c : cases) {
    const std::string holder = c.toolkit == GTK_HOLDER ? "GTK 3" : c.toolkit ? "Tk" : c.holder;
    SCOPED_TRACE(c.text + " held by " + holder);
    if (c.toolkit) {
      toolkit_holds(c.bytes, c.toolkit);
    } else {
      holds(c.bytes, c.holder);
    }
    EXPECT_EQ(clipboard.read_text(), c.text);
  }
}

TEST_F(X11ClipboardTest, LongTextsGoInPiecesBothWays) {
  const std::string text = long_text(3 * 1024 * 1024);
  const std::string path = dir.path() / "out.txt";

  const auto sends_before = clipboard.pieced_sends_done();
  clipboard.write_text(text);
  ASSERT_EQ(run("xclip -o -selection clipboard > '" + path + "'").status, 0);
  std::ifstream seen_file(path, std::ios::binary);
  const std::string seen((std::istreambuf_iterator<char>(seen_file)), {});
  EXPECT_EQ(seen.size(), text.size());
  EXPECT_TRUE(seen == text);
  EXPECT_TRUE(wait_until([&] { return clipboard.pieced_sends_done() == sends_before + 1; }));

  const std::string other = "x" + text.substr(0, text.size() - 7) + "측정";
  const auto reads_before = clipboard.pieced_reads_done();
  xclip_holds(other);
  const std::string read = clipboard.read_text();
  EXPECT_EQ(read.size(), other.size());
  EXPECT_TRUE(read == other);
  EXPECT_EQ(clipboard.pieced_reads_done(), reads_before + 1);
}

TEST_F(X11ClipboardTest, AnotherProgramTakingTheClipboardEndsOurHold) {
  clipboard.write_text("ours");
  ASSERT_TRUE(clipboard.owns_selection());
  xclip_holds("theirs");
  EXPECT_FALSE(clipboard.owns_selection());
  EXPECT_EQ(clipboard.read_text(), "theirs");
  EXPECT_EQ(run("xclip -o -selection clipboard").out, "theirs");
  // And taken back, we serve again.
  clipboard.write_text("ours again");
  EXPECT_TRUE(clipboard.owns_selection());
  EXPECT_EQ(run("xclip -o -selection clipboard").out, "ours again");
}

TEST_F(X11ClipboardTest, AWriteWhileWeHoldTheClipboardChangesOnlyTheText) {
  // A new owner would make toolkits ask for the list of forms again before each paste.
  X11ClipboardWatch watch;
  clipboard.write_text("first");
  const auto changes = watch.count();
  clipboard.write_text("second");
  EXPECT_EQ(run("xclip -o -selection clipboard").out, "second");
  EXPECT_EQ(watch.count(), changes);
  // Once another program holds it, a write takes the selection again.
  xclip_holds("theirs");
  const auto taken = watch.count();
  clipboard.write_text("third");
  EXPECT_TRUE(clipboard.owns_selection());
  EXPECT_EQ(watch.count(), taken + 1);
  EXPECT_EQ(run("xclip -o -selection clipboard").out, "third");
}

TEST_F(X11ClipboardTest, HandoversCountTextsGivenOutNotListsOfForms) {
  clipboard.write_text("12.5");
  const auto before = clipboard.handovers();
  EXPECT_EQ(run("xclip -o -selection clipboard -t TARGETS").status, 0);
  EXPECT_FALSE(clipboard.wait_handover(before, std::chrono::steady_clock::now() + 100ms));
  EXPECT_EQ(run("xclip -o -selection clipboard").out, "12.5");
  EXPECT_TRUE(clipboard.wait_handover(before, std::chrono::steady_clock::now() + 3s));
  EXPECT_EQ(clipboard.handovers(), before + 1);
}

// A requestor of our own for what xclip cannot ask: several forms in one request.
TEST_F(X11ClipboardTest, SeveralFormsInOneRequest) {
  clipboard.write_text("측정 1.5");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard_atom = XInternAtom(display, "CLIPBOARD", False);
  const Atom multiple = XInternAtom(display, "MULTIPLE", False);
  const Atom atom_pair = XInternAtom(display, "ATOM_PAIR", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom png = XInternAtom(display, "image/png", False);
  const Atom p1 = XInternAtom(display, "TEST_P1", False);
  const Atom p2 = XInternAtom(display, "TEST_P2", False);
  const Atom pairs_property = XInternAtom(display, "TEST_PAIRS", False);
  const long pairs[] = {static_cast<long>(utf8), static_cast<long>(p1), static_cast<long>(png),
                        static_cast<long>(p2)};
  XChangeProperty(display, window, pairs_property, atom_pair, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs), 4);
  XConvertSelection(display, clipboard_atom, multiple, pairs_property, window, CurrentTime);
  XFlush(display);
  XEvent event{};
  ASSERT_TRUE(wait_until(
      [&] { return XCheckTypedWindowEvent(display, window, SelectionNotify, &event) == True; }));
  EXPECT_EQ(event.xselection.property, pairs_property);

  const auto read = [&](Atom property, Atom& type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    std::string bytes;
    XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data != nullptr) {
      if (format == 32) {
        for (unsigned long i = 0; i < count; ++i)
          values.push_back(reinterpret_cast<long*>(data)[i]);
      } else {
        bytes.assign(reinterpret_cast<char*>(data), count);
      }
      XFree(data);
    }
    return std::pair(bytes, values);
  };
  Atom type = None;
  const auto [_, answered] = read(pairs_property, type);
  EXPECT_EQ(answered, (std::vector<long>{static_cast<long>(utf8), static_cast<long>(p1),
                                         static_cast<long>(png), static_cast<long>(None)}));
  const auto [text, __] = read(p1, type);
  EXPECT_EQ(text, "측정 1.5");
  EXPECT_EQ(type, utf8);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

// A paste as a toolkit makes it: the list of forms and, the moment it has it, the text. A
// request that comes while we are still busy with the answer before is answered all the same:
// a toolkit waits seconds for a lost answer with its event loop stopped, and then pastes its
// own copy from the keys that piled up meanwhile. Each paste gets the text written before it.
TEST_F(X11ClipboardTest, APasteAskingAgainAtOnceGetsEachAnswerAndTheLatestText) {
  clipboard.write_text("start");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard_atom = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "TEST_ANSWER", False);
  // The answer's property, or nullopt when none came; waits on the socket itself, so the next
  // request follows as quickly as a toolkit sends it.
  const auto ask = [&](Atom target) -> std::optional<Atom> {
    XConvertSelection(display, clipboard_atom, target, property, window, CurrentTime);
    XFlush(display);
    const auto end = std::chrono::steady_clock::now() + 2s;
    XEvent event{};
    while (std::chrono::steady_clock::now() < end) {
      if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
        return event.xselection.property;
      }
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 10);
    }
    return std::nullopt;
  };
  const auto text_answered = [&] {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    XGetWindowProperty(display, window, property, 0, 1024, True, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data != nullptr) {
      text.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return text;
  };
  for (int paste = 0; paste < 200; ++paste) {
    const std::string value = std::to_string(paste) + ".5";
    clipboard.write_text(value);  // held already: the text changes, the owner stays
    const auto forms = ask(targets);
    ASSERT_TRUE(forms) << "no list of forms for paste " << paste;
    EXPECT_EQ(*forms, property);
    const auto text = ask(utf8);
    ASSERT_TRUE(text) << "no text for paste " << paste << ", asked right after its forms";
    ASSERT_EQ(*text, property);
    ASSERT_EQ(text_answered(), value) << "paste " << paste;
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace quarnel
