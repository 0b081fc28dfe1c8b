#include "platform/desktop_input.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/gui_thread.h"
#include "platform/key_names.h"
#include "platform/memory_reuse.h"
#include "platform/reference_picture.h"
#include "platform/typing_units.h"
#include "screen_search/image_match.h"
#include "screen_search/screen_search_memory.h"

namespace quarnel {

namespace {

bool is_ctrl(Key key) {
  return key == Key::ctrl || key == Key::ctrl_left || key == Key::ctrl_right;
}

bool is_copy_chord(Key first, Key second) {
  return is_ctrl(first) && (second == Key::c || second == Key::insert);
}

bool is_shift(Key key) {
  return key == Key::shift || key == Key::shift_left || key == Key::shift_right;
}

bool is_paste_chord(Key first, Key second) {
  return (is_ctrl(first) && second == Key::v) || (is_shift(first) && second == Key::insert);
}

std::chrono::steady_clock::time_point seconds_from_now(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

QClipboard* gui_clipboard() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    throw InputError("no clipboard: the GUI application is not running");
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw InputError("no clipboard");
  return clipboard;
}

class DesktopInputLayer final : public InputLayer {
 public:
  explicit DesktopInputLayer(std::unique_ptr<NativeInput> native) : native_(std::move(native)) {
    // Every probe's search allocates and frees buffers of megabytes.
    keep_freed_memory_for_reuse();
    if (on_gui_thread()) watch_gui_clipboard();
  }

  ~DesktopInputLayer() override { QObject::disconnect(gui_watch_); }

  void give_back_desktop() noexcept override {
    std::lock_guard lock(mutex_);
    if (native_) native_->give_back_desktop();
  }

  void click(ScreenPoint p) override { native().click(p); }

  void double_click(ScreenPoint p, double interval_seconds) override {
    native().double_click(p, interval_seconds);
  }

  void key_press(const std::string& key_name) override {
    const Key key = key_from_name(key_name);
    native().key_press(key);
  }

  void key_chord(const std::string& first, const std::string& second) override {
    // Both names are checked before anything is sent, so a bad second name leaves no key down.
    const Key a = key_from_name(first);
    const Key b = key_from_name(second);
    NativeInput& backend = native();
    if (is_paste_chord(a, b)) {
      paste_chord(backend, a, b);
      return;
    }
    if (!is_copy_chord(a, b)) {
      backend.key_chord(a, b);
      return;
    }
    if (!gui_watching_) run_on_gui_and_wait([this] { watch_gui_clipboard(); });
    PendingCopy copy;
    copy.gui_changes_before = gui_changes_->load();
    copy.changes_before = backend.clipboard_change_count();
    backend.key_chord(a, b);
    copy.deadline = seconds_from_now(COPY_WAIT_LIMIT_SECONDS);
    std::lock_guard lock(mutex_);
    pending_copy_ = copy;
  }

  // The target fetches the pasted text from us only when it gets round to the paste, which a
  // quick macro's next clipboard write can overtake: the target would paste the next text.
  // Where we hold the clipboard ourselves, that write first waits for the text to be fetched.
  void paste_chord(NativeInput& backend, Key a, Key b) {
    NativeClipboard* own = own_clipboard();
    if (own == nullptr) {
      backend.key_chord(a, b);
      return;
    }
    PendingPaste paste;
    paste.handovers_before = own->handovers();
    backend.key_chord(a, b);
    paste.deadline = seconds_from_now(PASTE_WAIT_LIMIT_SECONDS);
    std::lock_guard lock(mutex_);
    pending_paste_ = paste;
  }

  void type_text(const std::string& utf8_text) override {
    const std::u32string text = utf8_to_code_points(utf8_text);
    native().type_text(text);
  }

  void reserve_typing(const std::vector<std::string>& utf8_texts) override {
    std::vector<std::u32string> texts;
    texts.reserve(utf8_texts.size());
    for (const std::string& utf8 : utf8_texts) {
      texts.push_back(utf8_to_code_points(utf8));
      typing_units(texts.back());  // a text that cannot be typed fails here, before any key
    }
    native().reserve_typing(texts);
  }

  void release_typing() noexcept override {
    if (native_) native_->release_typing();
  }

  std::string clipboard_read() override {
    std::optional<PendingCopy> copy;
    {
      std::lock_guard lock(mutex_);
      copy.swap(pending_copy_);
    }
    // The target may take a moment to put the copied text there; reading at once would hand
    // back what was on the clipboard before the copy. Waited for here, before the hop to the
    // GUI thread: the target may be a window of this very program, which needs that thread.
    const bool changed =
        copy && native().wait_clipboard_change(copy->changes_before, copy->deadline);
    if (NativeClipboard* own = own_clipboard()) return own->read_text();
    std::string text;
    run_on_gui_and_wait([&] {
      // The toolkit hears of the new owner through its own connection, maybe a moment later
      // than the backend. Asked before that, it would request the text with an outdated
      // timestamp, which the owner refuses: the read would come back empty.
      if (changed) {
        while (gui_changes_->load() == copy->gui_changes_before &&
               std::chrono::steady_clock::now() < copy->deadline) {
          QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      text = gui_clipboard()->text().toStdString();
    });
    return text;
  }

  void clipboard_write(const std::string& utf8_text) override {
    std::optional<PendingPaste> paste;
    {
      std::lock_guard lock(mutex_);
      pending_copy_.reset();
      paste.swap(pending_paste_);
    }
    if (NativeClipboard* own = own_clipboard()) {
      // A target that ignored the paste costs the full wait, then the text changes anyway.
      if (paste) own->wait_handover(paste->handovers_before, paste->deadline);
      own->write_text(utf8_text);
      return;
    }
    NativeInput& backend = native();
    run_on_gui_and_wait([&utf8_text, &backend] {
      gui_clipboard()->setText(QString::fromStdString(utf8_text));
      backend.settle_toolkit_clipboard();
    });
  }

  ScreenPoint pointer_position() override { return native().pointer_position(); }

  bool screen_search(const std::string& image_path, double confidence) override {
    // Read and decoded at every probe: the engineer may replace the picture while the tool
    // runs. That, and working out from the picture alone what the search needs (for a picture
    // not met before), are done on a thread of their own while the screen is captured, which
    // is mostly a wait for the display server.
    std::shared_ptr<const PreparedReference> reference;
    std::exception_ptr failed;
    const auto prepare = [&] {
      try {
        ScreenPixels pixels = read_reference_picture(image_path);
        reference = search_every_probe_
                        ? std::make_shared<const PreparedReference>(std::move(pixels))
                        : memory_.prepared(std::move(pixels));
      } catch (...) {
        failed = std::current_exception();
      }
    };
    std::thread preparing;
    try {
      preparing = std::thread(prepare);
    } catch (const std::system_error&) {
      prepare();  // no thread to be had: one after the other, as the probe's own
    }
    bool found = false;
    try {
      // The search looks at the backend's own capture, where it can: a copy of the screen
      // would cost about as much as the capture itself.
      native().look_at_screen([&](const ScreenView& screen) {
        if (preparing.joinable()) preparing.join();
        if (failed) std::rethrow_exception(failed);
        found = search_every_probe_ ? find_reference(screen, *reference, confidence).found
                                    : memory_.found(screen, reference, confidence);
      });
    } catch (const SearchError& e) {
      if (preparing.joinable()) preparing.join();
      throw InputError(e.what());
    } catch (...) {
      if (preparing.joinable()) preparing.join();
      throw;
    }
    return found;
  }

  void wait_screen_change(double max_seconds) override {
    // Two looks at different frames: the earlier one's picture has not been searched on the
    // screen as it is now.
    if (search_every_probe_ || !(max_seconds > 0) || !memory_.last_frame_unchanged()) return;
    NativeInput& backend = native();
    if (backend.tells_screen_changes()) {
      backend.wait_screen_change(seconds_from_now(max_seconds));
      return;
    }
    // No word of changes from the backend: the comparison of whole frames is all there is.
    // While it finds the screen standing still, a short rest between looks costs at most
    // that long a reaction, and the captures and comparisons take far less of the processor.
    std::this_thread::sleep_for(
        std::chrono::duration<double>(std::min(max_seconds, UNCHANGED_SCREEN_REST_SECONDS)));
  }

 private:
  struct PendingPaste {
    std::uint64_t handovers_before = 0;
    std::chrono::steady_clock::time_point deadline;
  };

  struct PendingCopy {
    std::uint64_t changes_before = 0;
    std::uint64_t gui_changes_before = 0;
    std::chrono::steady_clock::time_point deadline;
  };

  NativeInput& native() {
    std::lock_guard lock(mutex_);
    if (!native_) native_ = make_native_input();
    return *native_;
  }

  // The backend's own clipboard, for calls from off the GUI thread: they need no hop there.
  // On the GUI thread the toolkit serves, as the toolkit must be free to answer for a text
  // the program's own windows hold.
  NativeClipboard* own_clipboard() {
    if (on_gui_thread()) return nullptr;
    return native().clipboard();
  }

  // GUI thread only. Counts the clipboard changes the toolkit has taken notice of. Without a
  // GUI application there is nothing to count, and a later read fails on its own.
  void watch_gui_clipboard() {
    if (gui_watching_) return;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    gui_watch_ = QObject::connect(clipboard, &QClipboard::changed, clipboard,
                                  [counter = gui_changes_](QClipboard::Mode mode) {
                                    if (mode == QClipboard::Clipboard) ++*counter;
                                  });
    gui_watching_ = true;
  }

  std::mutex mutex_;
  std::unique_ptr<NativeInput> native_;
  std::optional<PendingCopy> pending_copy_;
  std::optional<PendingPaste> pending_paste_;
  // Shared with the connection, which may outlive the layer by a queued call.
  std::shared_ptr<std::atomic<std::uint64_t>> gui_changes_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  QMetaObject::Connection gui_watch_;  // written once on the GUI thread
  std::atomic<bool> gui_watching_{false};
  ScreenSearchMemory memory_;
  // For the benchmarks' side-by-side figures: every probe searches and the waiting loop never
  // rests, as before the memory.
  const bool search_every_probe_ = std::getenv(SEARCH_EVERY_PROBE_VARIABLE) != nullptr;
};

}  // namespace

std::unique_ptr<InputLayer> make_desktop_input_layer() {
  return std::make_unique<DesktopInputLayer>(nullptr);
}

std::unique_ptr<InputLayer> make_desktop_input_layer(std::unique_ptr<NativeInput> native) {
  return std::make_unique<DesktopInputLayer>(std::move(native));
}

}  // namespace quarnel
