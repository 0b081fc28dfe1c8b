// Texts typed by the X11 backend into real clients that nobody here wrote (a Tk Entry, a GTK 3
// Entry, xterm running cat) and a Qt line edit, each a program of its own on this desktop,
// checked byte for byte. Quiet, with the client slowed (lowest priority, sharing its core with
// a busy process), right at the moment lent keys are given back, and across layout switches.
// QUARNEL_TYPING_ROUNDS repeats the tables (for soak runs; default 1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/input_layer.h"
#include "platform/native_input.h"
#include "platform/typing_units.h"
#include "platform/x11/x11_native_input.h"
#include "x_desktop.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using e2e::ChildProcess;
namespace fs = std::filesystem;

enum class Client { tk, gtk, qt, xterm };

const char* client_name(Client c) {
  switch (c) {
    case Client::tk:
      return "tk";
    case Client::gtk:
      return "gtk";
    case Client::qt:
      return "qt";
    case Client::xterm:
      return "xterm";
  }
  return "?";
}

int rounds() {
  const char* text = std::getenv("QUARNEL_TYPING_ROUNDS");
  const int n = text ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

// One client on the desktop, its Entry focused; each Enter gives one line in its output file.
class TypedClient {
 public:
  TypedClient(Client kind, bool slowed, const fs::path& dir)
      : out_(dir / (std::string(client_name(kind)) + ".out")) {
    std::ofstream(out_).close();
    const std::string title = std::string("typing-") + client_name(kind) + "-" +
                              std::to_string(::getpid()) + "-" + std::to_string(++started_);
    std::vector<std::string> words;
    switch (kind) {
      case Client::tk:
        words = {"/usr/bin/python3", CLIENTS_DIR "/tk_entry.py", title, out_};
        break;
      case Client::gtk:
        words = {"/usr/bin/python3", CLIENTS_DIR "/gtk_entry.py", title, out_};
        break;
      case Client::qt:
        words = {QT_CLIENT_PATH, title, out_};
        break;
      case Client::xterm:
        words = {"/usr/bin/env",
                 "LC_ALL=C.UTF-8",
                 "/usr/bin/xterm",
                 "-u8",
                 "-T",
                 title,
                 "-geometry",
                 "80x4+120+120",
                 "-e",
                 "/bin/sh",
                 "-c",
                 "stty -echo; exec cat >> '" + out_.string() + "'"};
        break;
    }
    process_ = std::make_unique<ChildProcess>(
        words.front(), std::vector<std::string>(words.begin() + 1, words.end()), "/dev/null",
        dir / "client.err");
    // Tk and xterm do not name their process on their windows; the title is unique.
    const auto window = desktop_.wait_for_window(title, 0, 30s);
    if (!window) throw std::runtime_error(title + ": no window within 30 s");
    if (!desktop_.activate(*window, 20s)) throw std::runtime_error(title + ": never active");
    if (slowed) slow_down();
  }

  // Once it is up, the client gets the lowest priority, every thread of it, on a core shared
  // with a busy process at normal priority. (Started so on a machine busy with other work, it
  // took more than 30 s to show its window at all.)
  void slow_down() {
    const std::string core = std::to_string(std::max(0L, sysconf(_SC_NPROCESSORS_ONLN) - 1));
    busy_ = std::make_unique<ChildProcess>(
        "/usr/bin/taskset",
        std::vector<std::string>{"-c", core, "/bin/sh", "-c", "while :; do :; done"});
    const fs::path tasks = "/proc/" + std::to_string(process_->pid()) + "/task";
    for (const auto& task : fs::directory_iterator(tasks)) {
      const std::string tid = task.path().filename().string();
      const std::pair<const char*, std::vector<std::string>> changes[] = {
          {"/usr/bin/taskset", {"-p", "-c", core, tid}},
          {"/usr/bin/renice", {"-n", "19", "-p", tid}}};
      for (const auto& [program, args] : changes) {
        ChildProcess change(program, args);
        if (change.wait_exit(20s) != 0) throw std::runtime_error("cannot slow the client down");
      }
    }
  }

  // The next line the client wrote, waiting up to `limit` for it.
  std::optional<std::string> next_line(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string text = contents();
      const std::size_t end = text.find('\n', consumed_);
      if (end != std::string::npos) {
        std::string line = text.substr(consumed_, end - consumed_);
        consumed_ = end + 1;
        return line;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }

  // What the client wrote that was not read yet.
  std::string unread() {
    const std::string text = contents();
    return text.substr(std::min(consumed_, text.size()));
  }

 private:
  std::string contents() const {
    std::ifstream in(out_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  static inline int started_ = 0;
  fs::path out_;
  e2e::XDesktop desktop_;
  std::unique_ptr<ChildProcess> busy_;
  std::unique_ptr<ChildProcess> process_;
  std::size_t consumed_ = 0;
};

const char* const TEXTS[] = {
    "A24001",
    "한글로트-01",
    "압출로트",
    "선입로트-66",
    "가나다라마바사아자차카타파하-더러머",
    "ÄÖÜ äöü",
    "Ж-Ä1",
    "ÉÈÊ-ΩΣ-ñÑ",
    "😀LOT-3🙂",
    "Ab!@#$%^&*()_+{}|:\"<>?~`-=[]\\;',./",
    // More distinct characters than there are spare keycodes.
    "가각간갇갈갉갊감갑값갓갔강갖갗같갚갛개객갠갤갬갭갯갰갱갸갹갼",
};

class TypingIntoClients : public testing::TestWithParam<Client> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quarnel-typing-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    client_.reset();
    input_.reset();  // gives the lent keys back
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void start(bool slowed, X11TypingHolds holds = {10000ms, 1000ms}) {
    input_ = make_x11_native_input(holds);
    client_ = std::make_unique<TypedClient>(GetParam(), slowed, dir_);
    // Plain keys first, until the client takes them: a window can be active before its toolkit
    // passes keys to the Entry (Tk drops those, or the start of a text), so a new text is
    // typed until one arrives whole. Lines of earlier tries that come late are passed over.
    const auto until = std::chrono::steady_clock::now() + 90s;
    for (int attempt = 1;; ++attempt) {
      ASSERT_LT(std::chrono::steady_clock::now(), until)
          << "the client never took keys; unread: \"" << client_->unread() << "\"";
      const std::string ready = "ready-" + std::to_string(attempt);
      type(ready);
      const auto patience = std::chrono::milliseconds(std::min(1500 * attempt, 10000));
      bool arrived = false;
      for (auto line = client_->next_line(patience); line && !arrived;
           line = client_->next_line(patience)) {
        arrived = *line == ready;
      }
      if (arrived) break;
    }
  }

  void type(const std::string& text) {
    input_->type_text(utf8_to_code_points(text));
    input_->key_press(Key::enter);
  }

  void expect_arrives(const std::string& text, std::chrono::milliseconds limit) {
    type(text);
    const auto line = client_->next_line(limit);
    ASSERT_TRUE(line.has_value()) << "nothing arrived for " << text << "; unread: \""
                                  << client_->unread() << "\"";
    EXPECT_EQ(*line, text);
  }

  fs::path dir_;
  std::unique_ptr<NativeInput> input_;
  std::unique_ptr<TypedClient> client_;
};

TEST_P(TypingIntoClients, EveryTextArrivesExactly) {
  start(false);
  for (int round = 0; round < rounds(); ++round) {
    for (const char* text : TEXTS) expect_arrives(text, 20s);
  }
}

TEST_P(TypingIntoClients, EveryTextArrivesExactlyInASlowedClient) {
  start(true);
  for (int round = 0; round < rounds(); ++round) {
    for (const char* text : TEXTS) expect_arrives(text, 60s);
  }
}

// Short holds, and pauses around them: texts are typed while the keys lent for the one before
// are given back, right after, and with keycodes lent anew for other characters.
TEST_P(TypingIntoClients, TextsTypedAsTheLentKeysAreGivenBackArriveExactly) {
  start(false, {150ms, 150ms});
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_ms(100, 220);
  const char* const texts[] = {"한글로트-01", "압출로트-02", "ÄÖÜ-선입", "가나다-😀", "Ж-더러머"};
  for (int round = 0; round < 4 * rounds(); ++round) {
    for (const char* text : texts) {
      expect_arrives(text, 20s);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    }
  }
}

TEST_P(TypingIntoClients, ATextThatCannotBeTypedExactlyIsRefusedBeforeItsFirstKey) {
  start(false);
  // Forty distinct syllables: more than the spare keycodes can carry at once.
  std::u32string varied;
  for (char32_t c = U'가'; varied.size() < 40; c += 3) varied.push_back(c);
  EXPECT_THROW(input_->type_text(varied), InputError);
  input_->key_press(Key::enter);
  const auto line = client_->next_line(20s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "") << "part of the refused text was typed";
  // And the next text is typed as ever.
  expect_arrives("한글로트-01", 20s);
}

int run(const std::vector<std::string>& words) {
  ChildProcess process(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
  return process.wait_exit(20s).value_or(-1);
}

TEST_P(TypingIntoClients, TextsArriveExactlyAcrossLayoutSwitches) {
  start(false);
  for (int round = 0; round < rounds(); ++round) {
    ASSERT_EQ(run({"/usr/bin/setxkbmap", "de"}), 0);
    expect_arrives("yz-Zy ÄÖÜ-ß", 20s);
    ASSERT_EQ(run({"/usr/bin/setxkbmap", "us"}), 0);
    expect_arrives("yz-Zy ÄÖÜ-ß", 20s);
  }
}

// Caps Lock turns the case of letters typed with the layout's keys: they are lent then.
TEST_P(TypingIntoClients, TextsArriveExactlyWithCapsLockOn) {
  start(false);
  input_->key_press(Key::caps_lock);
  ASSERT_NE(run({"/bin/sh", "-c", "xset q | grep -q 'Caps Lock: *on'"}), 1)
      << "Caps Lock did not lock: the case tests nothing";
  for (int round = 0; round < rounds(); ++round) {
    for (const char* text : {"A24001", "ab-CD ÄÖ-äö", "Lot-한글-x"}) expect_arrives(text, 20s);
  }
  EXPECT_EQ(run({"/bin/sh", "-c", "xset q | grep -q 'Caps Lock: *on'"}), 0)
      << "Caps Lock is not as the operator left it";
  input_->key_press(Key::caps_lock);
}

INSTANTIATE_TEST_SUITE_P(Clients, TypingIntoClients,
                         testing::Values(Client::tk, Client::gtk, Client::qt, Client::xterm),
                         [](const testing::TestParamInfo<Client>& info) {
                           return std::string(client_name(info.param));
                         });

}  // namespace
}  // namespace quarnel
