#include "app/gui_message_boxes.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <utility>

#include "app/main_window.h"
#include "macros/macro_frame.h"
#include "platform/message_box.h"

namespace quarnel {

namespace {

// The standard buttons read as the boxes' own texts name them ("예 : 계속 대기"), with or
// without the toolkit's translation, which would add a mnemonic: "예(Y)".
void set_korean_buttons(QMessageBox& box) {
  static const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
      {QMessageBox::Ok, "확인"},
      {QMessageBox::Yes, "예"},
      {QMessageBox::No, "아니요"},
      {QMessageBox::Cancel, "취소"},
  };
  for (const auto& [which, text] : texts) {
    if (QAbstractButton* button = box.button(which)) button->setText(QString::fromUtf8(text));
  }
}

// Buttons an operator hits with a finger on a touch screen, at least 96 x 48 px as drawn and
// 16 px apart, so that a hit on "아니요" is never taken for "예". The style draws a button's
// face a few pixels inside its widget; the widget is made that much larger.
constexpr int BUTTON_MIN_WIDTH = 104;
constexpr int BUTTON_MIN_HEIGHT = 54;
constexpr int BUTTON_GAP = 16;

void size_buttons_for_a_finger(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) {
    button->setMinimumSize(BUTTON_MIN_WIDTH, BUTTON_MIN_HEIGHT);
  }
  if (auto* row = box.findChild<QDialogButtonBox*>()) {
    if (QLayout* layout = row->layout()) layout->setSpacing(BUTTON_GAP);
  }
}

// A window the operator sees now: shown and not minimised.
bool on_screen(const QWidget* window) {
  if (window == nullptr) return false;
  const QWidget* top = window->window();
  return top->isVisible() && !top->isMinimized();
}

// The frame's top-left corner that centres a window of `size` within `area`.
QPoint centred_origin(const QRect& area, const QSize& size, const QMargins& frame) {
  const int width = size.width() + frame.left() + frame.right();
  const int height = size.height() + frame.top() + frame.bottom();
  return {area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2};
}

// A box whose owner is hidden (before the main window exists) or minimised (during every
// macro) has nothing to sit on: the toolkit would centre it over a window that is not there,
// or the window manager put it in a corner. Such a box goes to the middle of the screen the
// pointer is on, where the operator's hand is, above the running popup, and takes the focus
// from the target application.
class KoreanBox : public QMessageBox {
 public:
  KoreanBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
            QWidget* parent, bool placed_by_us)
      : QMessageBox(icon, title, text, buttons, parent) {
    set_korean_buttons(*this);
    size_buttons_for_a_finger(*this);
    if (!placed_by_us) return;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) area_ = screen->availableGeometry();
    settle_.setInterval(20);
    connect(&settle_, &QTimer::timeout, this, [this] { settle(); });
  }

 protected:
  // Ctrl+C copies the box as the standard box of Windows does, on every system: the engineer
  // can pass on what the operator was told, word for word.
  void keyPressEvent(QKeyEvent* event) override {
    if (!event->matches(QKeySequence::Copy)) {
      QMessageBox::keyPressEvent(event);
      return;
    }
    const QString line = QStringLiteral("---------------------------\n");
    QStringList buttons;
    for (QAbstractButton* button : this->buttons()) buttons << button->text();
    QGuiApplication::clipboard()->setText(line + windowTitle() + "\n" + line + text() + "\n" +
                                          line + buttons.join(QStringLiteral("   ")) + "\n" + line);
  }

  void showEvent(QShowEvent* event) override {
    // The box takes its final size here, before it is mapped.
    QMessageBox::showEvent(event);
    if (area_.isEmpty()) return;
    // Before the window manager has framed the box its frame is not known; the box is
    // centred without it and moved once the frame is there.
    place_frame(centred_origin(area_, size(), QMargins()));
    QTimer::singleShot(0, this, [this] {
      raise();
      activateWindow();
    });
    checks_left_ = 30;
    settle_.start();
  }

 private:
  // The size and the frame the toolkit reports may change for a moment after the box is
  // mapped and framed; whenever the middle they give moves, the box follows, for a short
  // while.
  void settle() {
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QPoint wanted = centred_origin(area_, size(), frame);
    if (!frame.isNull() && wanted != placed_) place_frame(wanted);
    if (--checks_left_ <= 0) settle_.stop();
  }

  // The frame's corner, not the content's.
  void place_frame(const QPoint& corner) {
    placed_ = corner;
    if (windowHandle() != nullptr) {
      windowHandle()->setFramePosition(corner);
    } else {
      move(corner);
    }
  }

  QRect area_;
  QPoint placed_;
  QTimer settle_{this};
  int checks_left_ = 0;
};

QMessageBox::Icon icon_of(BoxKind kind) {
  switch (kind) {
    case BoxKind::error:
      return QMessageBox::Critical;
    case BoxKind::warning:
      return QMessageBox::Warning;
    case BoxKind::information:
      return QMessageBox::Information;
    case BoxKind::question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

bool show_box(const BoxRequest& request) {
  QWidget* owner = request.owner != nullptr ? request.owner : root.data();
  const bool question = request.kind == BoxKind::question;
  const bool placed_by_us = !on_screen(owner);
  // A box on a window the operator cannot see is a window of its own; on a shown window it
  // is that window's, centred over it and kept above it.
  KoreanBox box(icon_of(request.kind), QString::fromStdString(request.title),
                QString::fromStdString(request.text),
                question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                placed_by_us ? nullptr : owner, placed_by_us);
  // Enter answers as a press of the first button would.
  box.setDefaultButton(question ? QMessageBox::Yes : QMessageBox::Ok);
  if (placed_by_us) {
    // A box of its own outlives nothing it belongs to: when the owner goes (the operator
    // closed the program), the box goes too, unanswered.
    if (owner != nullptr) QObject::connect(owner, &QObject::destroyed, &box, &QMessageBox::reject);
  } else if (!running_popup.isNull()) {
    // The running popup stays on top of everything; a box must not end up under it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  const int answer = box.exec();
  return !question || answer == QMessageBox::Yes;
}

}  // namespace

void install_gui_message_boxes() { set_message_box_handler(show_box); }

}  // namespace quarnel
