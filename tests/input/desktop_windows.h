#pragma once

// Small windows that observe what the input layer sends, as another program would.
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace quarnel::testing_support {

struct PointerPress {
  QPoint global;
  unsigned long timestamp;  // server time, ms
};

class ClickRecorder : public QWidget {
 public:
  std::vector<PointerPress> presses;

 protected:
  void mousePressEvent(QMouseEvent* e) override { record(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { record(e); }

 private:
  void record(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
      presses.push_back(
          {e->globalPosition().toPoint(), static_cast<unsigned long>(e->timestamp())});
    }
  }
};

// Writes "+Ctrl", "+Ctrl+C", "-C", "-Ctrl": presses with the modifiers in force, releases by
// key alone.
class KeyRecorder : public QWidget {
 public:
  KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }
  QStringList events;

 protected:
  // Tab must arrive as a key, not move the focus.
  bool focusNextPrevChild(bool) override { return false; }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->isAutoRepeat()) return;
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    events << "+" + (is_modifier(e->key())
                         ? QKeySequence(e->key()).toString()
                         : QKeySequence(QKeyCombination(mods, Qt::Key(e->key()))).toString());
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (e->isAutoRepeat()) return;
    events << "-" + QKeySequence(e->key()).toString();
  }

 private:
  static bool is_modifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta;
  }
};

}  // namespace quarnel::testing_support
