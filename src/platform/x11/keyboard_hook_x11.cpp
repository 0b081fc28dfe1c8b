#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/input_layer.h"
#include "platform/keyboard_hook.h"
#include "platform/thread_name.h"
#include "platform/x11/x11_connection.h"

namespace quarnel {

namespace {

// The server's RECORD extension hands a copy of every key event to a client that asks, the
// ones that XTEST synthesizes included, without taking anything from the client that has the
// focus. Recording needs two connections: the data one blocks in XRecordEnableContext on a
// thread of its own, the control one creates the context and ends the recording.
class X11KeyboardHook final : public KeyboardHook {
 public:
  explicit X11KeyboardHook(KeyEventCallback callback) : callback_(callback) {
    try {
      control_ = std::make_unique<X11Connection>();
      data_ = std::make_unique<X11Connection>();
    } catch (const InputError& e) {
      throw KeyboardHookError(e.what());
    }
    // Asked by name first: Xlib prints a complaint when the extension's own query finds none.
    int opcode = 0, event_base = 0, error_base = 0;
    int major = 0, minor = 0;
    if (!XQueryExtension(control_->get(), "RECORD", &opcode, &event_base, &error_base) ||
        !XRecordQueryVersion(control_->get(), &major, &minor)) {
      throw KeyboardHookError("the X server offers no RECORD extension");
    }
    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr) throw KeyboardHookError("out of memory for the RECORD range");
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    {
      X11ErrorTrap trap(control_->get());
      context_ = XRecordCreateContext(control_->get(), 0, &clients, 1, &range, 1);
      XFree(range);
      // The data connection may name the context only once the server knows it.
      if (context_ == 0 || trap.sync_and_failed()) {
        context_ = 0;
        throw KeyboardHookError("the X server refused a RECORD context");
      }
    }
    thread_ = std::thread([this] { record(); });
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return state_ != State::starting; });
    if (state_ == State::failed) {
      lock.unlock();
      thread_.join();
      XRecordFreeContext(control_->get(), context_);
      XSync(control_->get(), False);
      throw KeyboardHookError("the X server did not start recording key events");
    }
  }

  ~X11KeyboardHook() override {
    {
      X11ErrorTrap trap(control_->get());
      XRecordDisableContext(control_->get(), context_);
      XSync(control_->get(), False);
    }
    thread_.join();
    X11ErrorTrap trap(control_->get());
    XRecordFreeContext(control_->get(), context_);
    XSync(control_->get(), False);
  }

  std::uint64_t key_events() const override { return key_events_.load(); }

  std::chrono::steady_clock::time_point last_report() const override {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(last_report_.load()));
  }

  std::uint64_t reinstalls() const override { return 0; }

 private:
  enum class State { starting, recording, failed };

  void record() {
    set_current_thread_name("KeyboardHook");
    // Errors on this connection must not reach the handler that ends the process.
    X11ErrorTrap trap(data_->get());
    const Status ok = XRecordEnableContext(data_->get(), context_, &X11KeyboardHook::intercept,
                                           reinterpret_cast<XPointer>(this));
    if (!ok) set_state(State::failed);
  }

  void set_state(State state) {
    std::lock_guard lock(mutex_);
    if (state_ == State::starting) state_ = state;
    started_.notify_all();
  }

  static void intercept(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<X11KeyboardHook*>(closure);
    if (data->category == XRecordStartOfData) {
      self->set_state(State::recording);
    } else if (data->category == XRecordFromServer && data->data != nullptr && data->data_len > 0) {
      const int type = data->data[0] & 0x7f;
      if (type == KeyPress || type == KeyRelease) {
        self->last_report_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        self->key_events_.fetch_add(1);
        self->callback_();
      }
    }
    XRecordFreeData(data);
  }

  KeyEventCallback callback_;
  std::unique_ptr<X11Connection> control_;
  std::unique_ptr<X11Connection> data_;
  XRecordContext context_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable started_;
  State state_ = State::starting;
  std::atomic<std::uint64_t> key_events_{0};
  std::atomic<std::chrono::steady_clock::rep> last_report_{0};
};

}  // namespace

std::unique_ptr<KeyboardHook> install_keyboard_hook(KeyEventCallback callback) {
  if (callback == nullptr) throw KeyboardHookError("no callback for the keyboard hook");
  return std::make_unique<X11KeyboardHook>(callback);
}

}  // namespace quarnel
