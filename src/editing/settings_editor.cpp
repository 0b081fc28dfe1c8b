/*
 * Builds a window that edits one live settings group, with one row for each key it held when the
 * window opened. rows_ ties each field to its widgets: show_field writes into them and fields()
 * reads them back as EditorField copies. save() passes those copies to apply_fields, then either
 * lists the refusals or puts the new group live and calls the save function. Cancelling and the
 * close box both go through may_close(), which asks when there are unsaved edits, and closing_
 * lets a close that is already settled pass without a second question. The live group is held by
 * pointer and must outlive the window.
 */
#include "editing/settings_editor.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "look/window_placement.h"
#include "editing/coordinate_capture.h"
#include "editing/editing_host.h"
#include "editing/primary_press.h"
#include "editing/setting_labels.h"
#include "editing/touch_keypad.h"
#include "look/look.h"
#include "platform/message_box.h"
#include "platform/title_bar.h"

namespace quarnel {

namespace {

constexpr int kWidth = 740;
constexpr int kHeight = 600;
// Both the header's fixed height and the position of the separator line come from this value, so
// the line stays on the header's lower edge.
constexpr int kHeaderHeight = 48;
constexpr int kButtonColumn = 130;
constexpr const char* kLabelColour = "#2d3748";

QString q(const std::string& s) { return QString::fromStdString(s); }

int char_width(const QFont& font, int characters) {
  // Widths are counted in digits of the given font, so a display sized for 6 characters still fits
  // six digits when its font size changes.
  return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * characters;
}

// A box large enough for a finger, drawn the same on every platform style: the fill of the
// box and its background are the window's own colour, without a focus ring.
class TouchCheckBox : public QCheckBox {
 public:
  explicit TouchCheckBox(QWidget* parent) : QCheckBox(parent) {
    setFont(ui_font(18));
    setFocusPolicy(Qt::NoFocus);
    const QFontMetrics metrics(font());
    setFixedSize(char_width(font(), 2) + 8, metrics.lineSpacing() + 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The base class paints nothing here, as this override does not call it, so the background has
    // to be filled first.
    painter.fillRect(rect(), QColor(CONTENT_BG));
    // The box fits the smaller dimension and is then centred. For a widget of 34 by 46 the side is
    // min(34, 30) - 4 = 26, which puts the corner at (4, 10).
    const int side = std::min(width(), height() - 16) - 4;
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(QColor("#4a5568"), 2));
    painter.setBrush(QColor(CONTENT_BG));
    painter.drawRoundedRect(box, 3, 3);
    if (isChecked()) {
      QPainterPath tick;
      // The tick's points are fractions of the side, so it scales with the box: a side of 26
      // starts it 5.2 to the right and 13.52 down from the corner.
      tick.moveTo(box.left() + side * 0.2, box.top() + side * 0.52);
      tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.74);
      tick.lineTo(box.left() + side * 0.8, box.top() + side * 0.28);
      painter.setPen(QPen(QColor(SIDEBAR_ACT), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(tick);
    }
  }
  // The whole widget toggles, not just the indicator and label area of the platform style, which
  // this class does not draw.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QLabel* plain_label(QWidget* parent, const QString& text, double points) {
  auto* label = new QLabel(text, parent);
  label->setFont(ui_font(points));
  label->setStyleSheet(QStringLiteral("color: %1; background: %2;").arg(kLabelColour, CONTENT_BG));
  return label;
}

void show_combo_text(QComboBox* combo, const QString& text) {
  // In an editable combo box setCurrentText changes only the shown text, so the index is moved
  // separately to keep the list's current entry in step with it.
  const int index = combo->findText(text);
  if (index >= 0) combo->setCurrentIndex(index);
  // A stored text that is none of the choices is still shown as it is.
  combo->setCurrentText(text);
}

QComboBox* choice_list(QWidget* parent, const QStringList& choices) {
  auto* combo = new QComboBox(parent);
  combo->addItems(choices);
  apply_combo_style(combo);
  // With the size policy below, the width follows this length and not the longest choice, so both
  // kinds of list come out equally wide in the same style.
  combo->setMinimumContentsLength(15);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return combo;
}

QLineEdit* point_display(QWidget* parent) {
  auto* display = new QLineEdit(parent);
  // The operator cannot type here; the text changes through the capture button or a reset.
  // fields() still reads it like any other line edit.
  display->setReadOnly(true);
  display->setFont(ui_font(13));
  display->setAlignment(Qt::AlignCenter);
  display->setFocusPolicy(Qt::NoFocus);
  display->setStyleSheet(
      QStringLiteral("QLineEdit { color: %1; background: #e8edf2; border: 2px groove #b8c2cf; }")
          .arg(kLabelColour));
  display->setFixedWidth(char_width(display->font(), 6) + 12);
  return display;
}

QFrame* colour_bar(QWidget* parent, const char* colour) {
  auto* bar = new QFrame(parent);
  bar->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour));
  return bar;
}

}  // namespace

SettingsEditor::SettingsEditor(QWidget* parent, const QString& title, LiveGroup& settings,
                               const SettingsGroup& default_settings, SaveFunction save_callback)
    // A dialog-type window: window systems keep it above its owner (X11 only does for these).
    : QWidget(parent, Qt::Dialog),
      settings_(&settings),
      default_settings_(default_settings),
      save_callback_(std::move(save_callback)) {
  // The window deletes itself after an accepted close. Qt defers that deletion to the event loop,
  // so a member function that calls close() can still return normally.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("settings_editor"));
  setWindowTitle(title);
  // A QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#settings_editor { background: %1; }").arg(CONTENT_BG));

  // Without a primary screen the window's own size stands in, which makes both offsets below 0.
  QSize screen(kWidth, kHeight);
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
  setFixedSize(kWidth, kHeight);
  // Centred across, with a third of the spare height above: on a 1920 by 1080 screen this is (590,
  // 160). On a screen lower than the window the vertical offset turns negative.
  move(floor_div(screen.width() - kWidth, 2), floor_div(screen.height() - kHeight, 3));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("editor_header"));
  header->setFixedHeight(kHeaderHeight);
  header->setStyleSheet(QStringLiteral("#editor_header { background: %1; }").arg(SIDEBAR_BG));
  auto* header_layout = new QHBoxLayout(header);
  header_layout->setContentsMargins(20, 0, 0, 0);
  auto* header_title = new QLabel(title, header);
  header_title->setObjectName(QStringLiteral("editor_title"));
  header_title->setFont(ui_font(13, true));
  header_title->setStyleSheet(
      QStringLiteral("color: %1; background: %2;").arg(HEADER_TEXT, SIDEBAR_BG));
  header_layout->addWidget(header_title, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(header);

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("editor_body"));
  auto* body_layout = new QHBoxLayout(body);
  body_layout->setContentsMargins(18, 16, 18, 16);
  body_layout->setSpacing(16);
  layout->addWidget(body, 1);

  // More rows than fit (many further keys in a hand-edited file) scroll.
  settings_area_ = new QScrollArea(body);
  settings_area_->setObjectName(QStringLiteral("settings_area"));
  settings_area_->setFrameShape(QFrame::NoFrame);
  settings_area_->setWidgetResizable(true);
  settings_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  settings_area_->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(CONTENT_BG));
  auto* area = new QWidget();
  area->setObjectName(QStringLiteral("settings_grid"));
  area->setStyleSheet(QStringLiteral("#settings_grid { background: %1; }").arg(CONTENT_BG));
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  grid->setColumnStretch(1, 1);
  // The shared pointer keeps this snapshot alive through the loop, even if the live group is
  // replaced meanwhile.
  const auto group = settings_->get();
  int index = 0;
  for (const auto& [key, value] : *group) add_row(area, key, value, index++);
  // The empty row after the last one takes the spare height, so a few rows stay together at the
  // top. With 7 rows they occupy 0 to 6 and row 7 stretches.
  grid->setRowStretch(index, 1);
  // The scroll area becomes the owner of area, which was created without a parent.
  settings_area_->setWidget(area);
  body_layout->addWidget(settings_area_, 1);

  auto* column = new QWidget(body);
  column->setObjectName(QStringLiteral("button_column"));
  column->setFixedWidth(kButtonColumn);
  auto* column_layout = new QVBoxLayout(column);
  column_layout->setContentsMargins(0, 0, 0, 0);
  column_layout->setSpacing(0);
  auto make_button = [column](const QString& text, ButtonStyle style, const char* name) {
    auto* button = new QPushButton(text, column);
    button->setObjectName(QString::fromLatin1(name));
    apply_button_style(button, style);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
  };
  QPushButton* save_button = make_button(QStringLiteral("저  장"), ButtonStyle::big, "save_button");
  QPushButton* cancel_button =
      make_button(QStringLiteral("취  소"), ButtonStyle::big, "cancel_button");
  QPushButton* reset_button =
      make_button(QStringLiteral("기본값"), ButtonStyle::medium, "reset_button");
  column_layout->addWidget(save_button);
  column_layout->addSpacing(6);
  column_layout->addWidget(cancel_button);
  column_layout->addStretch(1);
  column_layout->addSpacing(6);
  column_layout->addWidget(reset_button);
  body_layout->addWidget(column);
  // With this as the context object, Qt drops the connection when the editor is destroyed, so the
  // lambda cannot run on a dead window.
  connect(save_button, &QPushButton::clicked, this, [this] { save(); });
  connect(cancel_button, &QPushButton::clicked, this, [this] { on_close(); });
  connect(reset_button, &QPushButton::clicked, this, [this] { reset_settings(); });

  // Lies over the body's top margin and takes no space of its own.
  QFrame* line = colour_bar(this, SIDEBAR_SEP);
  line->setGeometry(0, kHeaderHeight, kWidth, 1);
  line->raise();
}

void SettingsEditor::add_row(QWidget* area, const std::string& key, const Value& value, int index) {
  // The cast is unchecked: area must already have the QGridLayout that the constructor gives it.
  auto* grid = static_cast<QGridLayout*>(area->layout());
  // Only the pointers that belong to the chosen control are set below. show_field and fields()
  // take a non-null pointer to mean that the row has that widget, so a new control kind needs a
  // branch in both of them.
  Row row;
  row.field = field_for(key, value);
  row.label = q(setting_label(key));
  QLabel* label = plain_label(area, row.label, 11);
  label->setContentsMargins(0, 8, 12, 8);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(label, index, 0);

  QWidget* control = nullptr;
  switch (row.field.control) {
    case ControlKind::value_choice:
      row.choice =
          choice_list(area, {QStringLiteral("이전 측정값1"), QStringLiteral("이전 측정값2")});
      control = row.choice;
      break;
    case ControlKind::type_choice:
      row.choice = choice_list(area, {QStringLiteral("단일 압출"), QStringLiteral("2중 압출"),
                                      QStringLiteral("3중 압출"), QStringLiteral("4중 압출")});
      control = row.choice;
      break;
    case ControlKind::check_box:
      row.check = new TouchCheckBox(area);
      control = row.check;
      break;
    case ControlKind::point_row: {
      auto* holder = new QWidget(area);
      auto* line = new QHBoxLayout(holder);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(0);
      line->addWidget(plain_label(holder, QStringLiteral("X:"), 13));
      row.x_display = point_display(holder);
      line->addSpacing(4);
      line->addWidget(row.x_display);
      line->addSpacing(4);
      line->addSpacing(8);
      line->addWidget(plain_label(holder, QStringLiteral("Y:"), 13));
      row.y_display = point_display(holder);
      line->addSpacing(4);
      line->addWidget(row.y_display);
      line->addSpacing(4);
      row.capture = new QPushButton(QStringLiteral("캡처"), holder);
      apply_button_style(row.capture, ButtonStyle::base);
      line->addSpacing(8);
      line->addWidget(row.capture);
      line->addSpacing(8);
      row.x_display->setObjectName(q(key + "_x"));
      row.y_display->setObjectName(q(key + "_y"));
      row.capture->setObjectName(q(key + "_capture"));
      // The widget pointers are copied out because row is a local that ends with this function;
      // the lambda must not refer to it.
      QLineEdit* x = row.x_display;
      QLineEdit* y = row.y_display;
      connect(row.capture, &QPushButton::clicked, this,
              [this, x, y] { capture(x, y, this, parentWidget()); });
      control = holder;
      break;
    }
    case ControlKind::number_entry:
    case ControlKind::text_entry: {
      row.entry = new QLineEdit(area);
      row.entry->setFont(ui_font(13));
      row.entry->setFixedWidth(char_width(row.entry->font(), 18) + 10);
      row.entry->setStyleSheet(QStringLiteral(
          "QLineEdit { background: #ffffff; border: 1px solid #a0aec0; border-radius: 3px;"
          " padding: 2px 4px; }"));
      // Only number rows open the keypad on a press; a text row is left as a plain line edit. The
      // target guards the entry, so a keypad that outlasts the widget does no harm to it.
      if (row.field.control == ControlKind::number_entry) {
        QLineEdit* entry = row.entry;
        const QString title = row.label;
        on_primary_press(
            entry, [this, entry, title] { open_keypad(line_edit_target(entry), this, title); });
      }
      control = row.entry;
      break;
    }
  }
  control->setObjectName(q(key));
  grid->addWidget(control, index, 1, Qt::AlignLeft | Qt::AlignVCenter);
  // The widgets are filled from the field just built, so fields() returns the same texts until
  // something is edited. rows_ then takes a copy that points to the same widgets.
  show_field(row, row.field);
  rows_.push_back(row);
}

void SettingsEditor::show_field(const Row& row, const EditorField& field) {
  // Only widgets change here; row.field keeps the state from when the row was built. The current
  // state has to be read through fields().
  if (row.choice != nullptr) show_combo_text(row.choice, q(field.text));
  if (row.check != nullptr) row.check->setChecked(field.checked);
  if (row.entry != nullptr) row.entry->setText(q(field.text));
  if (row.x_display != nullptr) row.x_display->setText(q(field.x));
  if (row.y_display != nullptr) row.y_display->setText(q(field.y));
}

std::vector<EditorField> SettingsEditor::fields() const {
  std::vector<EditorField> out;
  out.reserve(rows_.size());
  for (const Row& row : rows_) {
    // Starting from a copy carries over the key, the control and opened_with, which have no
    // widget. The lines below replace only what the operator can change. The result is in row
    // order, which reset_settings relies on.
    EditorField field = row.field;
    if (row.choice != nullptr) field.text = row.choice->currentText().toStdString();
    if (row.check != nullptr) field.checked = row.check->isChecked();
    if (row.entry != nullptr) field.text = row.entry->text().toStdString();
    if (row.x_display != nullptr) field.x = row.x_display->text().toStdString();
    if (row.y_display != nullptr) field.y = row.y_display->text().toStdString();
    out.push_back(std::move(field));
  }
  return out;
}

const SettingsEditor::Row* SettingsEditor::row(const std::string& key) const {
  for (const Row& r : rows_) {
    // The pointer goes into rows_ and would dangle if a row were added while it is held. Null
    // means that no row has this key.
    if (r.field.key == key) return &r;
  }
  return nullptr;
}

namespace {

std::string refusal_text(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::not_integer:
      return "정수를 입력하세요.";
    case RefusalReason::integer_too_big:
      return "너무 큰 수입니다. 더 작은 정수를 입력하세요.";
    case RefusalReason::not_number:
      return "숫자를 입력하세요.";
    case RefusalReason::negative:
      return "0 이상의 숫자를 입력하세요.";
    case RefusalReason::point:
      return "좌표가 정수가 아닙니다. \"캡처\"로 다시 지정하세요.";
    case RefusalReason::unknown_key:
      return std::string("알 수 없는 키 이름입니다. 예: ") + WAKE_KEY_EXAMPLES;
  }
  // A reason without a case above ends here with an empty text, and save() would then show the
  // label alone.
  return {};
}

}  // namespace

void SettingsEditor::save() {
  // The pointer returned by get() lives until the end of this statement, so the group stays valid
  // while apply_fields copies from it.
  SaveResult result = apply_fields(*settings_->get(), fields());
  // Any refusal ends the save before the live group is touched. All refused rows are listed at
  // once: a delay of -1 and a letter in copy_count give two lines, each with its label and reason.
  if (!result.refused.empty()) {
    std::string text = "다음 항목의 값이 올바르지 않아 저장하지 않았습니다.";
    for (const Refusal& refusal : result.refused) {
      const Row* refused = row(refusal.key);
      const std::string label = refused != nullptr ? refused->label.toStdString() : refusal.key;
      text += "\n\"" + label + "\": " + refusal_text(refusal.reason);
    }
    show_message_box({BoxKind::error, "오류", text, this});
    return;
  }
  // The save function writes the live group, so the new values go there first; a write that
  // fails takes them back out, leaving memory as the file is and the operator's values in the
  // fields, where a second try can pick them up.
  const std::shared_ptr<const SettingsGroup> before = settings_->get();
  settings_->replace(std::move(result.group));
  const std::optional<std::string> failure =
      save_callback_ ? save_callback_() : std::optional<std::string>{};
  if (failure) {
    settings_->replace(*before);
    show_message_box({BoxKind::error, "오류",
                      *failure + "\n입력한 값은 편집 창에 그대로 있습니다. 문제를 해결한 뒤 "
                                 "다시 저장하세요.",
                      this});
    return;
  }
  // Runs only after a successful write, so the main window does not pick up values that are then
  // rolled back. The host may leave this function unset.
  if (editing_host().refresh_main_values) editing_host().refresh_main_values();
  show_message_box({BoxKind::information, "저장 완료", "설정이 저장되었습니다.", this});
  // The values are stored, so this skips the question about unsaved changes.
  close_now();
}

// The comparison is with the live group as it is now, not as it was at opening, so a change made
// elsewhere in the meantime counts as a difference too.
bool SettingsEditor::check_changes() const { return fields_differ(*settings_->get(), fields()); }

bool SettingsEditor::may_close() {
  // The question appears only when something differs; without differences the window may close at
  // once.
  return !check_changes() ||
         show_message_box({BoxKind::question, "변경사항 확인",
                           "저장하지 않은 변경사항이 있습니다.\n정말 닫으시겠습니까?", this});
}

void SettingsEditor::on_close() {
  // The question is settled here, and close_now() keeps closeEvent from asking it again.
  if (may_close()) close_now();
}

void SettingsEditor::reset_settings() {
  if (!show_message_box(
          {BoxKind::question, "기본값 확인", "현재 설정을 초기값으로 되돌리시겠습니까?", this})) {
    return;
  }
  // Reset touches the widgets alone: the live group and the file keep their values until save(),
  // and cancelling afterwards asks about the differences as usual.
  const std::vector<EditorField> now = fields();
  for (const auto& [key, value] : default_settings_) {
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      // A default without a row is passed over, and a row without a default keeps what it shows.
      // The index k fits both lists because fields() returns one entry per row in the same order.
      if (rows_[k].field.key != key) continue;
      // The row's present state is the starting point because show_value_in_field leaves a check
      // box or point row as it is when the default is of another kind. show_field then writes back
      // what was already there.
      EditorField field = now[k];
      show_value_in_field(field, value);
      show_field(rows_[k], field);
    }
  }
}

void SettingsEditor::close_now() {
  // The flag must be set before close(), which calls closeEvent before it returns; otherwise the
  // operator would be asked again.
  closing_ = true;
  close();
}

void SettingsEditor::closeEvent(QCloseEvent* event) {
  // close_now() has already settled the matter, after a save or an answered question.
  if (closing_) {
    event->accept();
    return;
  }
  // The close box asks exactly as "취  소" does.
  if (may_close()) {
    // Marks the close as settled, so another close event that arrives before the window is deleted
    // does not repeat the question.
    closing_ = true;
    event->accept();
  } else {
    // Ignoring the event keeps the window open with its edits in place.
    event->ignore();
  }
}

SettingsEditor* create_settings_editor(QWidget* parent, const QString& title, LiveGroup& settings,
                                       const SettingsGroup& default_settings,
                                       SaveFunction save_callback) {
  // Nobody has to delete the editor, as it does so itself on closing. A caller that keeps the
  // returned pointer longer needs a guard such as QPointer.
  auto* editor =
      new SettingsEditor(parent, title, settings, default_settings, std::move(save_callback));
  editor->show();
  set_title_bar_color(editor);
  return editor;
}

SettingsEditor* open_group_editor(QWidget* parent, const std::string& title) {
  const QString text = q(title);
  // The title serves both as the window title and as the selector of the group, its defaults and
  // its save function. It must match exactly, so rewording one here means changing the callers as
  // well.
  if (title == "작업표준 설정")
    return create_settings_editor(parent, text, plc_settings, default_plc_settings,
                                  save_plc_settings);
  if (title == "LOT 스캔 설정")
    return create_settings_editor(parent, text, lot_settings, default_lot_settings,
                                  save_lot_settings);
  if (title == "기타 설정")
    return create_settings_editor(parent, text, etc_settings, default_etc_settings,
                                  save_etc_settings);
  // An unknown title opens no window, so callers must expect null.
  return nullptr;
}

}  // namespace quarnel
