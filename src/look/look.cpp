#include "look/look.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

namespace quarnel {

namespace {

// Segoe UI is the face the operators' PCs have; on other systems these render Korean and the
// sidebar pictograms (emoji and the gear) without empty boxes.
//
// An installed face that cannot be scaled is left out. Noto Color Emoji holds colour bitmaps of
// one size only; FreeType scales them, but Windows' GDI renderer (seen under Wine, which offers
// the host's fonts) gives it that one 128 px line and draws none of its glyphs. A label with one
// of its pictograms then became a line 128 px high, and the sidebar button, four lines of the
// normal font high, showed none of its text; Symbola draws the pictograms there instead.
const QStringList& font_families() {
  static const QStringList families = [] {
    QStringList usable;
    for (const char* name : {"Segoe UI", "Noto Sans CJK KR", "Noto Sans KR", "Segoe UI Emoji",
                             "Segoe UI Symbol", "Noto Color Emoji", "Symbola", "DejaVu Sans"}) {
      const QString family = QString::fromLatin1(name);
      if (!QFontDatabase::hasFamily(family) || QFontDatabase::isSmoothlyScalable(family)) {
        usable.append(family);
      }
    }
    return usable;
  }();
  return families;
}

struct StyleSpec {
  double points;
  bool bold;
  int margin;
  const char* text_colour;  // nullptr: the toolkit's default
};

StyleSpec spec_of(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::big:
      return {13, true, 9, "#2c4a7c"};
    case ButtonStyle::medium:
      return {11, false, 4, nullptr};
    case ButtonStyle::keypad:
      return {20, false, 5, nullptr};
    case ButtonStyle::base:
      break;
  }
  return {12, false, 5, nullptr};
}

// Scrollbars are thumb-sized for the touch screens; everything else follows the chosen theme.
class TouchStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return 30;
    if (metric == PM_ScrollBarSliderMin) return 26;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // A read-only list must not show a focus frame around the chosen entry.
    if (hint == SH_FocusFrame_AboveWidget) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// A read-only drop-down list whose shown text is centred: the centred line edit is read-only
// and a press on it opens the list, as a press on a plain read-only list would.
class OpenOnPress : public QObject {
 public:
  explicit OpenOnPress(QComboBox* combo) : QObject(combo), combo_(combo) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) return true;
      // Handed on as a press on the arrow: the list then opens the way the arrow opens it, and
      // ignores the release that ends this press. Opened directly, it would take that release
      // as a press outside and close again at once, under the operator's finger.
      QStyleOptionComboBox option;
      option.initFrom(combo_);
      option.editable = true;
      option.subControls = QStyle::SC_All;
      const QPoint arrow =
          combo_->style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo_)
              .center();
      QMouseEvent on_arrow(QEvent::MouseButtonPress, QPointF(arrow),
                           QPointF(combo_->mapToGlobal(arrow)), Qt::LeftButton, Qt::LeftButton,
                           press->modifiers());
      QCoreApplication::sendEvent(combo_, &on_arrow);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QComboBox* combo_;
};

}  // namespace

QFont ui_font(double points, bool bold) {
  QFont font;
  font.setFamilies(font_families());
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void apply_button_style(QAbstractButton* button, ButtonStyle style, int margin_override) {
  const StyleSpec spec = spec_of(style);
  const int margin = margin_override >= 0 ? margin_override : spec.margin;
  button->setFont(ui_font(spec.points, spec.bold));
  QString sheet =
      QStringLiteral(
          "QAbstractButton { padding: %1px; border: 1px solid #b4c2d6; border-radius: 4px;"
          " background: #ffffff; %2 }"
          "QAbstractButton:hover { background: #eef3fa; }"
          "QAbstractButton:pressed { background: #dde8f5; }"
          "QAbstractButton:disabled { color: #9aa5b5; }")
          .arg(margin)
          .arg(spec.text_colour ? QStringLiteral("color: %1;").arg(spec.text_colour) : QString());
  button->setStyleSheet(sheet);
  if (style == ButtonStyle::base) {
    // A themed plain button is never narrower than eleven digits of its font; without that
    // floor "확인", "취소" and "캡처" shrink to their two syllables, too narrow for a finger.
    button->setMinimumWidth(11 * QFontMetrics(button->font()).horizontalAdvance(QLatin1Char('0')) +
                            2 * margin + 2);
  }
}

void apply_combo_style(QWidget* widget) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (combo == nullptr) return;
  combo->setFont(ui_font(13));
  if (!combo->isEditable()) {
    combo->setEditable(true);
    QLineEdit* edit = combo->lineEdit();
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(false);
    edit->setCursor(Qt::ArrowCursor);
    edit->installEventFilter(new OpenOnPress(combo));
  }
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->view()->setFont(ui_font(14));
  combo->setStyleSheet(QStringLiteral("QComboBox { padding: 4px; }"));
  for (int i = 0; i < combo->count(); ++i) {
    combo->setItemData(i, Qt::AlignCenter, Qt::TextAlignmentRole);
  }
}

void apply_theme_and_styles() {
  // The operators know the Windows look; "vista", "winnative" and "clam" stand for these
  // three of Qt's styles, the first one present wins.
  const QStringList available = QStyleFactory::keys();
  QStyle* base = nullptr;
  for (const char* key : {"windowsvista", "Windows", "Fusion"}) {
    if (available.contains(QString::fromLatin1(key), Qt::CaseInsensitive)) {
      base = QStyleFactory::create(QString::fromLatin1(key));
      if (base != nullptr) break;
    }
  }
  QApplication::setStyle(base != nullptr ? new TouchStyle(base) : new TouchStyle());
  QApplication::setFont(ui_font(12));
}

}  // namespace quarnel
