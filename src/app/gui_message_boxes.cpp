#include "app/gui_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "app/main_window.h"
#include "platform/message_box.h"

namespace quarnel {

namespace {

bool show_box(const BoxRequest& request) {
  QWidget* owner = request.owner != nullptr ? request.owner : root.data();
  std::unique_ptr<QWidget> hidden_owner;
  if (owner == nullptr) {
    // A box must have an owner so it stays above it and is not an orphan in the task bar.
    hidden_owner = std::make_unique<QWidget>();
    owner = hidden_owner.get();
  }
  const QString title = QString::fromStdString(request.title);
  const QString text = QString::fromStdString(request.text);
  switch (request.kind) {
    case BoxKind::error:
      QMessageBox::critical(owner, title, text);
      return true;
    case BoxKind::warning:
      QMessageBox::warning(owner, title, text);
      return true;
    case BoxKind::information:
      QMessageBox::information(owner, title, text);
      return true;
    case BoxKind::question:
      return QMessageBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No) ==
             QMessageBox::Yes;
  }
  return false;
}

}  // namespace

void install_gui_message_boxes() { set_message_box_handler(show_box); }

}  // namespace quarnel
