/*
 * Runs a number pad window that works on its own text: the target's text is read once when the pad
 * opens, the keys change only the display, and the target is written only on confirm. A single
 * static pointer marks the open pad; open_keypad tests it first, the constructor takes it, and
 * close, the close box and the destructor give it back. The keypad object is a child of its own
 * window, so deleting the window, by closing it or with its owner, ends both.
 */
#include "editing/touch_keypad.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "look/window_placement.h"
#include "look/look.h"
#include "platform/title_bar.h"

namespace quarnel {

QPointer<TouchKeypad> TouchKeypad::keypad_instance;

namespace {

constexpr int kHeaderHeight = 44;
constexpr int kBodyPadding = 10;
constexpr int kKeySpace = 2;
constexpr int kRows = 7;
// Seven rows of 60 with 20 of padding, the header of 44 and the line of 1 need 485 pixels of the
// fixed window height.
constexpr int kMinRowHeight = 60;

// Keys grow with their cell, whatever their text would ask for.
QPushButton* keypad_button(QWidget* parent, const QString& text) {
  auto* button = new QPushButton(text, parent);
  apply_button_style(button, ButtonStyle::keypad);
  // Appended after the style's own sheet: with equal selectors the later padding wins, while
  // border and colours stay.
  button->setStyleSheet(button->styleSheet() +
                        QStringLiteral("QAbstractButton { padding: 15px 10px; }"));
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // A tapped key leaves the focus where it was, for example in the display.
  button->setFocusPolicy(Qt::NoFocus);
  button->setObjectName(QStringLiteral("keypad_key"));
  return button;
}

// The box has no parent yet; addLayout on the grid takes it over. Two neighbouring keys with 2
// pixels each end up 4 apart.
QLayout* cell(QWidget* control, int left, int top, int right, int bottom) {
  auto* box = new QVBoxLayout();
  box->setContentsMargins(left, top, right, bottom);
  box->addWidget(control);
  return box;
}

}  // namespace

TouchKeypad::TouchKeypad(QWidget* root, KeypadTarget entry_var, QString label)
    : entry_var_(std::move(entry_var)), label_(std::move(label)) {
  if (keypad_instance) return;
  keypad_instance = this;
  original_value_ = entry_var_.get ? QString::fromStdString(entry_var_.get()) : QString();
  first_input_ = true;
  create_widgets(root);
}

TouchKeypad::~TouchKeypad() {
  if (keypad_instance == this) keypad_instance = nullptr;
}

void TouchKeypad::create_widgets(QWidget* root) {
  // A dialog-type window: kept above its owner, not modal.
  auto* window = new QWidget(root, Qt::Dialog);
  window_ = window;
  setParent(window);  // the keypad object goes with its window, also when the owner closes
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName(QStringLiteral("touch_keypad"));
  window->setWindowTitle(label_);
  window->setAttribute(Qt::WA_StyledBackground);
  window->setStyleSheet(QStringLiteral("#touch_keypad { background: %1; }").arg(CONTENT_BG));
  window->installEventFilter(this);

  QSize screen(window_width, window_height);
  // Without a primary screen the window's own size stands in, so a position can still be computed.
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
  const ScreenPoint at = main_window_position(screen.width(), screen.height());
  window->setFixedSize(window_width, window_height);
  window->move(at.x, at.y);

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new QLabel(label_, window);
  header->setObjectName(QStringLiteral("keypad_header"));
  header->setFixedHeight(kHeaderHeight);
  header->setAlignment(Qt::AlignCenter);
  header->setFont(ui_font(12, true));
  header->setStyleSheet(QStringLiteral("background: %1; color: %2;").arg(SIDEBAR_BG, HEADER_TEXT));
  layout->addWidget(header);

  auto* line = new QFrame(window);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(SIDEBAR_SEP));
  layout->addWidget(line);

  auto* body = new QWidget(window);
  body->setObjectName(QStringLiteral("keypad_body"));
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
  grid->setSpacing(0);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  for (int r = 0; r < kRows; ++r) {
    grid->setRowStretch(r, 1);
    grid->setRowMinimumHeight(r, kMinRowHeight);
  }
  layout->addWidget(body, 1);

  entry_display_ = new QLineEdit(original_value_, body);
  entry_display_->setObjectName(QStringLiteral("keypad_display"));
  entry_display_->setFont(ui_font(24));
  entry_display_->setAlignment(Qt::AlignCenter);
  entry_display_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  entry_display_->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #ffffff; border: 1px solid #a0aec0; border-radius: 3px; }"));
  grid->addLayout(cell(entry_display_, 4, 0, 4, 6), 0, 0, 1, 3);

  // These fill grid rows 1 to 4; row 0 is the display, 5 and 6 the wide keys, so a further row
  // here changes kRows too. The last text must match the test in the loop, else that key would
  // type its own label.
  const char* keys[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", ".", "지움"}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QString text = QString::fromUtf8(keys[r][c]);
      QPushButton* button = keypad_button(body, text);
      if (text == QStringLiteral("지움")) {
        connect(button, &QPushButton::clicked, this, [this] { clear(); });
      } else {
        connect(button, &QPushButton::clicked, this, [this, text] { add_number(text); });
      }
      grid->addLayout(cell(button, kKeySpace, kKeySpace, kKeySpace, kKeySpace), r + 1, c);
    }
  }
  QPushButton* enter = keypad_button(body, QStringLiteral("입  력"));
  connect(enter, &QPushButton::clicked, this, [this] { confirm(); });
  grid->addLayout(cell(enter, kKeySpace, kKeySpace, kKeySpace, kKeySpace), 5, 0, 1, 3);
  QPushButton* cancel = keypad_button(body, QStringLiteral("취  소"));
  connect(cancel, &QPushButton::clicked, this, [this] { close(); });
  grid->addLayout(cell(cancel, kKeySpace, kKeySpace, kKeySpace, kKeySpace), 6, 0, 1, 3);

  window->show();
  set_title_bar_color(window);
}

// Compares the whole text, so the wide keys are found only with their two inner spaces. A window
// already gone gives nullptr.
QPushButton* TouchKeypad::key(const QString& text) const {
  if (!window_) return nullptr;
  for (QPushButton* button : window_->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// The first key replaces the target's old text, later ones append: with "12" shown, 5 and then 3
// give "5" and "53".
void TouchKeypad::add_number(const QString& num) {
  if (entry_display_ == nullptr) return;
  if (first_input_) {
    entry_display_->setText(num);
    first_input_ = false;
  } else {
    entry_display_->setText(entry_display_->text() + num);
  }
}

// Leaves first_input_ alone: replacing an empty text and appending to it give the same result.
void TouchKeypad::clear() {
  if (entry_display_ != nullptr) entry_display_->clear();
}

// An empty display is passed on as an empty text; without a setter the pad just closes.
void TouchKeypad::confirm() {
  if (entry_display_ != nullptr && entry_var_.set) {
    entry_var_.set(entry_display_->text().toStdString());
  }
  close();
}

// Closing only schedules the deletion, so the key whose click led here outlives its handler. The
// slot is freed first, and a new pad may open before this one is deleted.
void TouchKeypad::close() {
  if (keypad_instance == this) keypad_instance = nullptr;
  if (window_) window_->close();
}

bool TouchKeypad::eventFilter(QObject* watched, QEvent* event) {
  // The close box: the slot is free as soon as the window closes, not only once it is deleted.
  if (watched == window_ && event->type() == QEvent::Close && keypad_instance == this) {
    keypad_instance = nullptr;
  }
  return QObject::eventFilter(watched, event);
}

// Tested before the object is made: the constructor would return without a window, and nothing
// would own the object.
void open_keypad(KeypadTarget entry_var, QWidget* root, const QString& label) {
  if (TouchKeypad::instance() != nullptr) return;
  // Owned by its window from here on.
  new TouchKeypad(root, std::move(entry_var), label);
}

}  // namespace quarnel
