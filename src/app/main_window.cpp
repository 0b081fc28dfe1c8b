/*
 * Builds the main window, a sidebar of navigation buttons beside a stack of panels, and connects
 * its controls to the callbacks in actions_. A tab id ties each navigation button to its panel,
 * and show_panel uses it to switch both. Entries and lists are bound both ways to shared fields,
 * so an edit by the operator and a reload of the settings end up in the same place. The free
 * functions at the end pass calls on to root and do nothing while there is no window.
 */
#include "app/main_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/version.h"
#include "look/look.h"
#include "macros/panel_fields.h"
#include "platform/gui_thread.h"

namespace quarnel {

// Becomes null by itself when the window is destroyed, which closing it brings about, so it is
// tested before each use here.
QPointer<MainWindow> root;

namespace {

constexpr int kPanelSide = 18;  // every panel control keeps 18 px from both panel edges

QString q(const std::string& s) { return QString::fromStdString(s); }

QWidget* line(QWidget* parent, const char* colour, int height) {
  auto* bar = new QFrame(parent);
  bar->setFixedHeight(height);
  bar->setAutoFillBackground(true);
  bar->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour));
  return bar;
}

QLabel* field_label(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setFont(ui_font(11));
  label->setStyleSheet(QStringLiteral("color: #4a5568; background: %1;").arg(CONTENT_BG));
  label->setContentsMargins(0, 0, 0, 0);
  return label;
}

QPushButton* large_button(QWidget* parent, const QString& text) {
  auto* button = new QPushButton(text, parent);
  apply_button_style(button, ButtonStyle::big);
  return button;
}

QPushButton* small_button(QWidget* parent, const QString& text) {
  auto* button = new QPushButton(text, parent);
  apply_button_style(button, ButtonStyle::medium, 2);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

// The lambda holds its own copy of the action, so a later change to the original does not reach
// the button. An empty action makes the press do nothing.
void connect_action(QPushButton* button, const std::function<void()>& action) {
  QObject::connect(button, &QPushButton::clicked, button, [action] {
    if (action) action();
  });
}

// Keeps a shared field and its widget in step: the widget writes every change through, and a
// change made elsewhere (a reload) is shown by the widget.
void bind_line_edit(QLineEdit* edit, TextVar& var) {
  // Set before the signal is connected, so that showing the stored value does not write it back.
  edit->setText(q(var.get()));
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [&var](const QString& text) { var.set(text.toStdString()); });
  // The callback stays registered with the field and may run after the entry is gone; the guard is
  // null by then.
  QPointer<QLineEdit> guard(edit);
  var.on_change([guard](const std::string& value) {
    post_to_gui([guard, value] {
      // This comparison ends the circle. Typing "5" sets the field, the field's notice comes back
      // with "5", and the entry already shows it. Setting the text again would throw the cursor to
      // the end while the operator types.
      if (guard && guard->text().toStdString() != value) guard->setText(q(value));
    });
  });
}

// In an editable list setCurrentText changes only the edit text, so the index is set first to keep
// the selected entry in step with it.
void show_combo_text(QComboBox* combo, const std::string& value) {
  const int index = combo->findText(q(value));
  if (index >= 0) combo->setCurrentIndex(index);
  // A stored choice that is not among the choices is still shown as it is.
  combo->setCurrentText(q(value));
}

// Works like bind_line_edit: the value is shown first, then connected, and the comparison in the
// posted call stops the echo.
void bind_combo(QComboBox* combo, TextVar& var) {
  show_combo_text(combo, var.get());
  QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                   [&var](const QString& text) { var.set(text.toStdString()); });
  QPointer<QComboBox> guard(combo);
  var.on_change([guard](const std::string& value) {
    post_to_gui([guard, value] {
      if (guard && guard->currentText().toStdString() != value) show_combo_text(guard, value);
    });
  });
}

QComboBox* choice_list(QWidget* parent, const QStringList& choices) {
  auto* combo = new QComboBox(parent);
  combo->addItems(choices);
  apply_combo_style(combo);
  return combo;
}

// Presses on the repeat-count entry open the touch keypad; typing still works.
class PressAction : public QObject {
 public:
  PressAction(QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}
  // Only watches. The base class returns false, so the entry still receives the press and takes
  // the focus and the cursor as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) &&
        action_) {
      action_();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Only stores the callbacks; build_content makes the widgets. Several buttons copy their action
// while being built, so the actions must be complete here.
MainWindow::MainWindow(MainWindowActions actions) : actions_(std::move(actions)) {
  // Closing deletes the object, so the window has to be created with new and not be owned
  // elsewhere.
  setAttribute(Qt::WA_DeleteOnClose);
}

// Buttons are appended in the order of the calls, so the sequence in build_content is the order
// from top to bottom.
QPushButton* MainWindow::make_sidebar_button(const QString& label) {
  auto* button = new QPushButton(label, sidebar_);
  button->setFlat(true);
  button->setFont(ui_font(11));
  button->setCursor(Qt::PointingHandCursor);
  // A press on the sidebar leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedWidth(SIDEBAR_W);
  // Four text lines high, so the height follows the font: a line spacing of 15 px gives 60 px.
  button->setFixedHeight(QFontMetrics(button->font()).lineSpacing() * 4);
  set_nav_look(button, false);
  sidebar_items_->addWidget(button);
  return button;
}

void MainWindow::set_nav_look(QPushButton* button, bool active) {
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: 0px; padding: 0px 6px; }"
                     "QPushButton:pressed { background: %3; color: #ffffff; }")
          .arg(active ? SIDEBAR_ACT : SIDEBAR_BG, active ? "#ffffff" : HEADER_TEXT, SIDEBAR_ACT));
}

// The lambda copies tab_id, since the reference ends with this call. The panel is looked up at the
// click, so it may be built after its button.
QPushButton* MainWindow::add_nav_btn(const std::string& tab_id, const QString& label) {
  QPushButton* button = make_sidebar_button(label);
  _nav_btns[tab_id] = button;
  connect(button, &QPushButton::clicked, this, [this, tab_id] { show_panel(tab_id); });
  return button;
}

// The stack shows the first panel added to it until another is chosen. The layout is always a
// QVBoxLayout, which the casts in section_header and the panel builders rely on.
QWidget* MainWindow::make_panel(const std::string& tab_id) {
  auto* panel = new QWidget(content_area_);
  panel->setAutoFillBackground(true);
  panel->setStyleSheet(QStringLiteral("background: %1;").arg(CONTENT_BG));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(kPanelSide, 0, kPanelSide, 0);
  layout->setSpacing(0);
  content_area_->addWidget(panel);
  _panels[tab_id] = panel;
  return panel;
}

// Takes 5 px of height: the 1 px line and a margin of 2 px above and below.
void MainWindow::sidebar_sep() {
  auto* holder = new QWidget(sidebar_);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(line(holder, SIDEBAR_SEP, 1));
  sidebar_items_->addWidget(holder);
}

// The cast is unchecked, so the parent must be a panel from make_panel.
void MainWindow::section_header(QWidget* parent, const QString& text) {
  auto* layout = static_cast<QVBoxLayout*>(parent->layout());
  auto* title = new QLabel(text, parent);
  title->setFont(ui_font(13, true));
  title->setStyleSheet(QStringLiteral("color: #1e3a5f; background: %1;").arg(CONTENT_BG));
  layout->addSpacing(10);
  layout->addWidget(title);
  layout->addSpacing(2);
  layout->addWidget(line(parent, SIDEBAR_ACT, 2));
  layout->addSpacing(8);
}

// The sidebar and the stack come first, because the navigation buttons and the panels are added to
// them as they are made.
void MainWindow::build_content() {
  outer_ = new QFrame(this);
  auto* window_layout = new QVBoxLayout(this);
  window_layout->setContentsMargins(0, 0, 0, 0);
  window_layout->addWidget(outer_);
  // The selector names this one frame; a bare colour would also pass to the frames inside it.
  outer_->setStyleSheet(QStringLiteral("QFrame#outer { background: %1; }").arg(SIDEBAR_BG));
  outer_->setObjectName("outer");
  auto* outer_layout = new QHBoxLayout(outer_);
  outer_layout->setContentsMargins(0, 0, 0, 0);
  outer_layout->setSpacing(0);

  sidebar_ = new QFrame(outer_);
  sidebar_->setObjectName("sidebar");
  sidebar_->setFixedWidth(SIDEBAR_W);
  sidebar_->setStyleSheet(QStringLiteral("QFrame#sidebar { background: %1; }").arg(SIDEBAR_BG));
  auto* sidebar_layout = new QVBoxLayout(sidebar_);
  sidebar_layout->setContentsMargins(0, 0, 0, 0);
  sidebar_layout->setSpacing(0);
  // The items have a layout of their own above the stretch, so buttons added later still land at
  // the top while the version label stays at the bottom.
  sidebar_items_ = new QVBoxLayout();
  sidebar_items_->setSpacing(0);
  sidebar_layout->addLayout(sidebar_items_);
  sidebar_layout->addStretch(1);
  auto* version = new QLabel(
      QStringLiteral("버전 : v%1\n만든이 : 압출 Orvane").arg(QString::fromLatin1(CURRENT_VERSION)),
      sidebar_);
  version->setObjectName("version_label");
  version->setAlignment(Qt::AlignCenter);
  version->setFont(ui_font(8));
  version->setStyleSheet(QStringLiteral("color: #c0d4ec; background: %1;").arg(SIDEBAR_BG));
  version->setContentsMargins(0, 8, 0, 8);
  sidebar_layout->addWidget(version);
  outer_layout->addWidget(sidebar_);

  content_area_ = new QStackedWidget(outer_);
  content_area_->setStyleSheet(QStringLiteral("background: %1;").arg(CONTENT_BG));
  outer_layout->addWidget(content_area_, 1);

  _panels.clear();
  _nav_btns.clear();
  // Matches the stack, which starts on the plc panel because that one is added first.
  _active_tab = "plc";

  add_nav_btn("plc", QStringLiteral("\U0001F4CB\n작업표준 복사"));
  build_plc_panel();
  // Must follow build_plc_panel, which creates the list that this fills.
  refresh_spec_files();

  sidebar_sep();
  add_nav_btn("lot", QStringLiteral("\U0001F4E6\nLOT 스캔 복사"));
  build_lot_panel();

  sidebar_sep();
  add_nav_btn("settings", QStringLiteral("\u2699\n설정"));
  build_settings_panel();

  sidebar_sep();
  QPushButton* minimise = make_sidebar_button(QStringLiteral("\u2B07\n최소화"));
  minimise->setObjectName("minimise_button");
  connect(minimise, &QPushButton::clicked, this, [this] { minimize_main_window(); });
}

void MainWindow::build_plc_panel() {
  QWidget* panel = make_panel("plc");
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  section_header(panel, QStringLiteral("작업표준 복사"));

  layout->addWidget(field_label(panel, QStringLiteral("작업표준 마지막 번호")));
  layout->addSpacing(2);
  repeat_count_entry_ = new QLineEdit(panel);
  repeat_count_entry_->setObjectName("repeat_count_entry");
  repeat_count_entry_->setFont(ui_font(15));
  repeat_count_entry_->setAlignment(Qt::AlignCenter);
  repeat_count_entry_->setStyleSheet(QStringLiteral("background: #ffffff;"));
  // The entry is the filter's parent, so the filter is deleted together with it.
  repeat_count_entry_->installEventFilter(new PressAction(repeat_count_entry_, [this] {
    if (actions_.open_repeat_count_keypad) actions_.open_repeat_count_keypad();
  }));
  bind_line_edit(repeat_count_entry_, entry_repeat_count_var);
  layout->addWidget(repeat_count_entry_);
  layout->addSpacing(6);

  layout->addWidget(field_label(panel, QStringLiteral("측정값 선택")));
  layout->addSpacing(2);
  value_choice_ =
      choice_list(panel, {QStringLiteral("이전 측정값1"), QStringLiteral("이전 측정값2")});
  value_choice_->setObjectName("value_choice");
  bind_combo(value_choice_, selected_value);
  layout->addWidget(value_choice_);
  layout->addSpacing(6);

  QPushButton* copy = large_button(panel, QStringLiteral("복  사"));
  copy->setObjectName("plc_copy_button");
  // The copy and paste buttons of both panels are collected here, so that
  // set_macro_buttons_enabled can switch them together.
  macro_buttons_.push_back(copy);
  connect_action(copy, actions_.run_plc_copy);
  layout->addWidget(copy);
  layout->addSpacing(8);

  layout->addSpacing(2);
  auto* header_row = new QHBoxLayout();
  header_row->setContentsMargins(0, 0, 0, 0);
  header_row->setSpacing(0);
  header_row->addWidget(field_label(panel, QStringLiteral("작업표준값 선택")));
  header_row->addStretch(1);
  QPushButton* refresh = small_button(panel, QStringLiteral("새로고침"));
  refresh->setObjectName("refresh_button");
  connect(refresh, &QPushButton::clicked, this, [this] { refresh_spec_files(); });
  header_row->addWidget(refresh);
  header_row->addSpacing(4);
  QPushButton* open_folder = small_button(panel, QStringLiteral("폴더열기"));
  open_folder->setObjectName("open_folder_button");
  connect_action(open_folder, actions_.open_value_folder);
  header_row->addWidget(open_folder);
  layout->addLayout(header_row);
  layout->addSpacing(2);

  layout->addSpacing(2);
  // Starts without choices; refresh_spec_files fills it from the value files.
  spec_combobox_ = choice_list(panel, {});
  spec_combobox_->setObjectName("spec_combobox");
  spec_combobox_->setMaxVisibleItems(12);
  bind_combo(spec_combobox_, selected_spec_file);
  layout->addWidget(spec_combobox_);
  layout->addSpacing(6);

  QPushButton* paste = large_button(panel, QStringLiteral("붙여넣기"));
  paste->setObjectName("plc_paste_button");
  macro_buttons_.push_back(paste);
  connect_action(paste, actions_.run_plc_value_paste);
  layout->addWidget(paste);
  layout->addSpacing(4);
  layout->addStretch(1);
}

void MainWindow::build_lot_panel() {
  QWidget* panel = make_panel("lot");
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  section_header(panel, QStringLiteral("LOT 스캔 복사"));
  layout->addWidget(field_label(panel, QStringLiteral("압출 타입 선택")));
  layout->addSpacing(4);
  mode_choice_ = choice_list(panel, {QStringLiteral("단일 압출"), QStringLiteral("2중 압출"),
                                     QStringLiteral("3중 압출"), QStringLiteral("4중 압출")});
  mode_choice_->setObjectName("mode_choice");
  bind_combo(mode_choice_, mode_var);
  layout->addWidget(mode_choice_);
  layout->addSpacing(16);
  QPushButton* copy = large_button(panel, QStringLiteral("복  사"));
  copy->setObjectName("lot_copy_button");
  macro_buttons_.push_back(copy);
  connect_action(copy, actions_.run_lot_copy);
  layout->addWidget(copy);
  layout->addSpacing(10);
  QPushButton* paste = large_button(panel, QStringLiteral("붙여넣기"));
  paste->setObjectName("lot_paste_button");
  macro_buttons_.push_back(paste);
  connect_action(paste, actions_.run_lot_paste);
  layout->addWidget(paste);
  layout->addStretch(1);
}

void MainWindow::build_settings_panel() {
  QWidget* panel = make_panel("settings");
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  section_header(panel, QStringLiteral("설정"));
  const char* editors[] = {"작업표준 설정", "LOT 스캔 설정", "기타 설정"};
  for (const char* title : editors) {
    layout->addSpacing(7);
    QPushButton* button = large_button(panel, QString::fromUtf8(title));
    // The label is also the tab title handed to the settings editor, so the two have to change
    // together.
    const std::string tab_title = title;
    connect(button, &QPushButton::clicked, this, [this, tab_title] {
      if (actions_.open_settings_editor) actions_.open_settings_editor(tab_title);
    });
    layout->addWidget(button);
    layout->addSpacing(7);
  }
  layout->addSpacing(7);
  QPushButton* update = large_button(panel, QStringLiteral("업데이트 확인"));
  update->setObjectName("update_button");
  connect_action(update, actions_.check_for_update);
  layout->addWidget(update);
  layout->addSpacing(7);
  layout->addStretch(1);
}

QPushButton* MainWindow::nav_button(const std::string& tab_id) const {
  auto it = _nav_btns.find(tab_id);
  return it == _nav_btns.end() ? nullptr : it->second;
}

QWidget* MainWindow::panel(const std::string& tab_id) const {
  auto it = _panels.find(tab_id);
  return it == _panels.end() ? nullptr : it->second;
}

// The old button is reset before the new one is marked, so choosing the open tab again leaves it
// marked. For an id without a panel the stack keeps its page.
void MainWindow::show_panel(const std::string& tab_id) {
  if (QPushButton* old = nav_button(_active_tab)) set_nav_look(old, false);
  _active_tab = tab_id;
  if (QPushButton* now = nav_button(tab_id)) set_nav_look(now, true);
  if (QWidget* shown = panel(tab_id)) content_area_->setCurrentWidget(shown);
}

// Keeps the chosen file while it is still listed and otherwise takes the first. With the files "a"
// and "b", a choice of "b" stays and a choice of "c" becomes "a"; with no files the choice is
// empty.
void MainWindow::refresh_spec_files() {
  std::vector<std::string> names;
  if (actions_.get_value_files) {
    // A failed listing counts as no files. This also runs from a button press, and an exception
    // must not travel through Qt's signal handling.
    try {
      names = actions_.get_value_files();
    } catch (...) {
      names.clear();
    }
  }
  std::string choice;
  if (!names.empty()) {
    const std::string current = selected_spec_file.get();
    choice = std::find(names.begin(), names.end(), current) != names.end() ? current : names[0];
  }
  {
    // Clearing and refilling the list changes its current text several times. Unblocked, each
    // change would be written to selected_spec_file through bind_combo.
    const QSignalBlocker block(spec_combobox_);
    spec_combobox_->clear();
    for (const auto& name : names) spec_combobox_->addItem(q(name));
    apply_combo_style(spec_combobox_);
    show_combo_text(spec_combobox_, choice);
  }
  // The blocked list could not report its new text, so the field is set by hand, once, with the
  // final choice.
  selected_spec_file.set(choice);
}

void MainWindow::set_macro_buttons_enabled(bool enabled) {
  for (QPushButton* button : macro_buttons_) button->setEnabled(enabled);
}

void MainWindow::minimize_main_window() {
  try {
    showMinimized();
    // Some window managers ignore the toolkit's request while the window is being mapped;
    // asking for the window state as well reaches them through the window manager protocol.
    if (QWindow* handle = windowHandle()) handle->setWindowStates(Qt::WindowMinimized);
  } catch (...) {
  }
}

// The order matters: the fields are preset from the settings, so those are reloaded first. The
// report comes last, after the window shows the new values. A callback that is not set is skipped.
void MainWindow::refresh_main_values() {
  if (actions_.reload_settings) actions_.reload_settings();
  preset_panel_fields_from_settings();
  if (actions_.restart_sleep_prevention) actions_.restart_sleep_prevention();
  refresh_spec_files();
  if (actions_.report_reset_settings) actions_.report_reset_settings();
}

// These functions serve callers that hold no window. They touch widgets directly, without posting,
// so they must be called on the GUI thread.
void show_panel(const std::string& tab_id) {
  if (root) root->show_panel(tab_id);
}
void refresh_spec_files() {
  if (root) root->refresh_spec_files();
}
void minimize_main_window() {
  if (root) root->minimize_main_window();
}
void refresh_main_values() {
  if (root) root->refresh_main_values();
}

}  // namespace quarnel
