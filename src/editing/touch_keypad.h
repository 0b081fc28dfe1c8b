#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "editing/keypad_target.h"

class QLineEdit;
class QPushButton;
class QWidget;

namespace quarnel {

// A large number pad for a touch screen. It edits a copy of its target's text and puts it
// into the target on "입  력"; it never stores a setting itself. At most one is open in the
// whole program: a keypad object lives as long as its window, and the window goes with its
// owner.
class TouchKeypad : public QObject {
  Q_OBJECT

 public:
  // Does nothing when a keypad is open already; otherwise takes the slot and shows the window.
  TouchKeypad(QWidget* root, KeypadTarget entry_var, QString label = QStringLiteral("숫자 입력"));
  ~TouchKeypad() override;

  // The open keypad, or nullptr.
  static TouchKeypad* instance() { return keypad_instance.data(); }

  void add_number(const QString& num);
  void clear();
  void confirm();
  void close();

  QWidget* window() const { return window_; }
  QLineEdit* display() const { return entry_display_; }
  QPushButton* key(const QString& text) const;
  const QString& label() const { return label_; }
  bool first_input() const { return first_input_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_widgets(QWidget* root);

  static QPointer<TouchKeypad> keypad_instance;

  QPointer<QWidget> window_;
  KeypadTarget entry_var_;
  QString label_;
  QString original_value_;
  bool first_input_ = true;
  QLineEdit* entry_display_ = nullptr;
};

// Opens a keypad for the target, owned by root and titled label, unless one is open already.
void open_keypad(KeypadTarget entry_var, QWidget* root,
                 const QString& label = QStringLiteral("숫자 입력"));

}  // namespace quarnel
