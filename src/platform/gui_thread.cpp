#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <future>

namespace quarnel {

bool on_gui_thread() {
  auto* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void post_to_gui(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void run_on_gui_and_wait(const std::function<void()>& fn) {
  auto* app = QCoreApplication::instance();
  if (app == nullptr || on_gui_thread()) {
    fn();
    return;
  }
  // BlockingQueuedConnection would deadlock if the loop has already quit; a promise lets the
  // caller give up together with the process instead.
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  QMetaObject::invokeMethod(
      app,
      [fn, done] {
        try {
          fn();
          done->set_value();
        } catch (...) {
          done->set_exception(std::current_exception());
        }
      },
      Qt::QueuedConnection);
  result.get();
}

}  // namespace quarnel
