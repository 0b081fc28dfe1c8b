/*
 * Paints the LOT screen's elements and turns mouse and key events into LotProtocol calls. The
 * widgets share one protocol by reference, so it must outlive them. Each paint reads the
 * protocol's state afresh, and an input handler passes on a row, a text or a step without
 * repainting anything itself; the redraw has to come from outside, as through the protocol's
 * changed hook. Key handlers accept each event, drop the keys is_modifier_key names, try the keys
 * they know and report the rest through unexpected_key.
 */
#include "lot_views.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "sim_keys.h"

namespace quarnel::sim {

namespace {

const QColor FRAME("#8a9bb0");
const QColor TEXT("#1e2a38");
const QColor MUTED("#7a8797");
// Fills the whole row of a selected LOT, but only the narrow bar at the left edge of a selected
// product.
const QColor SELECTED_BG("#2e5fa3");
const QColor PRODUCT_SELECTED_BG("#d6e4f7");
const QColor TEXT_SELECTION("#3874d8");

// Starts from the widget's own font, so the family stays and only size and weight change. Sizes
// are in points while the rows are in pixels, so the text's share of a row depends on the screen's
// resolution.
QFont sized(const QWidget* widget, int points, bool bold = false) {
  QFont font = widget->font();
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

// Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter.
bool is_enter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Compares for equality instead of testing a bit, so Ctrl together with another modifier that
// chord_modifiers reports is no copy.
bool is_copy(const QKeyEvent& event) {
  return chord_modifiers(event) == Qt::ControlModifier &&
         (event.key() == Qt::Key_C || event.key() == Qt::Key_Insert);
}

// Text a key types into a field: printable, and not part of a Ctrl or Alt chord.
QString typed_text(const QKeyEvent& event) {
  // An empty result means "not typing" and sends the caller on to its next case. One character
  // that cannot be printed rejects the whole text, as with Escape; a function key has no text to
  // begin with.
  const auto mods = chord_modifiers(event);
  if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  const QString text = event.text();
  for (const QChar c : text) {
    if (!c.isPrint()) return {};
  }
  return text;
}

// Takes the keyboard focus on a click, unless a box holds it.
void focus_on_click(QWidget* widget, const LotProtocol& protocol) {
  if (protocol.box() == LotProtocol::Box::none) widget->setFocus(Qt::MouseFocusReason);
}

}  // namespace

ProductListView::ProductListView(LotProtocol& protocol, QWidget* parent)
    : QWidget(parent), protocol_(protocol) {
  // Focus comes by click and not by Tab, so Tab does not step through the elements.
  setFocusPolicy(Qt::ClickFocus);
}

void ProductListView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const auto& products = protocol_.scenario().products;
  for (int row = 0; row < static_cast<int>(products.size()); ++row) {
    // One pixel in from either side leaves room for the frame. Row 2 starts at y = 100.
    const QRect band(1, row * PRODUCT_ROW_HEIGHT, width() - 2, PRODUCT_ROW_HEIGHT);
    const bool selected = row == protocol_.selected_product();
    if (selected) {
      p.fillRect(band, PRODUCT_SELECTED_BG);
      p.fillRect(QRect(band.left(), band.top(), 5, band.height()), SELECTED_BG);
    }
    p.setPen(TEXT);
    p.setFont(sized(this, 11, selected));
    // The 50 px band is split in two: the name gets y 4 to 28 of it, and the smaller line below
    // gets y 28 to 46.
    p.drawText(band.adjusted(16, 4, -8, -22), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(products[static_cast<std::size_t>(row)].name));
    p.setPen(MUTED);
    p.setFont(sized(this, 8));
    p.drawText(band.adjusted(16, 28, -8, -4), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("제품 %1 · LOT %2개")
                   .arg(row + 1)
                   .arg(products[static_cast<std::size_t>(row)].lots.size()));
    p.setPen(QColor("#dfe5ec"));
    p.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
  }
  // Drawn last, so that no row's fill covers it. The rectangle is one pixel smaller each way
  // because drawRect puts its right and bottom lines just outside the size it is given.
  p.setPen(FRAME);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProductListView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  focus_on_click(this, protocol_);
  // Must divide by the same height the painting uses. With four products, y = 149 gives row 2, and
  // y = 200 gives 4, which is past the end and goes on as -1.
  const int row = static_cast<int>(event->position().y()) / PRODUCT_ROW_HEIGHT;
  // Sent whether or not a box is open; only the focus call above looks at that, so it is up to the
  // protocol what such a click does.
  protocol_.click_product(row < static_cast<int>(protocol_.scenario().products.size()) ? row : -1);
}

// The list has no keys of its own, so whatever is not a modifier is reported.
void ProductListView::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (is_modifier_key(event->key())) return;
  protocol_.unexpected_key("the product list", key_description(*event));
}

LotListView::LotListView(LotProtocol& protocol, QWidget* parent)
    : QWidget(parent), protocol_(protocol) {
  setFocusPolicy(Qt::ClickFocus);
}

void LotListView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const int product = protocol_.selected_product();
  // Must come before the lookup below, since -1 cast to an index would be far out of range.
  if (product < 0) {
    p.setPen(MUTED);
    p.setFont(sized(this, 10));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("제품을 선택하십시오"));
  } else {
    const auto& lots = protocol_.scenario().products[static_cast<std::size_t>(product)].lots;
    for (int i = 0; i < static_cast<int>(lots.size()); ++i) {
      const QRect band(1, i * LOT_ROW_HEIGHT, width() - 2, LOT_ROW_HEIGHT);
      // The list does not scroll, so rows that start below the widget are skipped. At a height of
      // 200, row 6 starts at 180 and is drawn cut off, and row 7 would start at 210.
      if (band.top() >= height()) break;
      const bool selected = i == protocol_.selected_lot();
      if (selected) p.fillRect(band, SELECTED_BG);
      p.setFont(sized(this, 10, selected));
      p.setPen(selected ? QColor(Qt::white) : MUTED);
      p.drawText(band.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::number(i + 1));
      p.setPen(selected ? QColor(Qt::white) : TEXT);
      p.drawText(band.adjusted(44, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromStdString(lots[static_cast<std::size_t>(i)]));
      p.setPen(QColor("#edf0f4"));
      p.drawLine(band.left(), band.bottom(), band.right(), band.bottom());
    }
  }
  p.setPen(FRAME);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LotListView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  focus_on_click(this, protocol_);
  const int product = protocol_.selected_product();
  const int index = static_cast<int>(event->position().y()) / LOT_ROW_HEIGHT;
  // Without a selected product the count is 0, so a click anywhere in the list goes on as -1. With
  // six LOTs, y = 185 gives index 6 and also becomes -1.
  const int count =
      product < 0
          ? 0
          : static_cast<int>(
                protocol_.scenario().products[static_cast<std::size_t>(product)].lots.size());
  protocol_.click_lot(index < count ? index : -1);
}

void LotListView::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (is_modifier_key(event->key())) return;
  if (is_copy(*event)) return protocol_.lot_copy();
  // Down counts only without modifiers; with one it falls through to the report below.
  if (chord_modifiers(*event) == Qt::NoModifier && event->key() == Qt::Key_Down) {
    return protocol_.lot_down();
  }
  protocol_.unexpected_key("the LOT list", key_description(*event));
}

LotInputView::LotInputView(LotProtocol& protocol, QWidget* parent)
    : QWidget(parent), protocol_(protocol) {
  setFocusPolicy(Qt::ClickFocus);
  // With an input method on, letters could be composed and arrive as input method events, which
  // this class does not handle. Off, each key comes as a key event with its own text.
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void LotInputView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The border is no drawn line: each state fills the whole widget in its border colour, then this
  // smaller area, which leaves 2 px showing all round.
  const QRect inner = rect().adjusted(2, 2, -2, -2);
  const QString text = QString::fromStdString(protocol_.field_text());
  // Shared by the typing and held states, the two that can show a selection. When all is selected,
  // the given colour gives way to white, and the highlight is measured from the text, so it is as
  // wide as the text and not the field.
  const auto draw_text = [&](const QColor& colour, bool bold) {
    p.setFont(sized(this, 13, bold));
    const QRect area = inner.adjusted(14, 0, -14, 0);
    if (protocol_.field_all_selected()) {
      const QRect box = p.fontMetrics().boundingRect(area, Qt::AlignLeft | Qt::AlignVCenter, text);
      p.fillRect(box.adjusted(-2, -2, 2, 2), TEXT_SELECTION);
      p.setPen(Qt::white);
    } else {
      p.setPen(colour);
    }
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  // Has a branch for each Field value and no default, so a compiler that checks enum switches can
  // point here when a value is added.
  switch (protocol_.field()) {
    case LotProtocol::Field::ready: {
      p.fillRect(rect(), QColor("#2e9e4f"));
      p.fillRect(inner, QColor("#e6f6ea"));
      p.setPen(QColor("#2e7d46"));
      p.setFont(sized(this, 12, true));
      p.drawText(inner.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("LOT 스캔 대기"));
      const QRect badge(inner.right() - 78, inner.top() + 9, 66, inner.height() - 18);
      p.fillRect(badge, QColor("#2e9e4f"));
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, QStringLiteral("준비"));
      break;
    }
    case LotProtocol::Field::typing:
      p.fillRect(rect(), QColor("#4a6fa5"));
      p.fillRect(inner, Qt::white);
      draw_text(TEXT, false);
      break;
    case LotProtocol::Field::busy: {
      p.fillRect(rect(), QColor("#d08a00"));
      p.fillRect(inner, QColor("#fff1c9"));
      // Stripes across the whole field: busy must not pass for ready at a glance, nor to a
      // picture search.
      p.setPen(QPen(QColor("#f3d27a"), 6));
      // Each stripe leans right by the field's height, so the first must start that far left of
      // the field to reach the top left corner.
      for (int x = -inner.height(); x < inner.width(); x += 22) {
        p.drawLine(inner.left() + x, inner.bottom(), inner.left() + x + inner.height(),
                   inner.top());
      }
      p.setPen(QColor("#8a5a00"));
      p.setFont(sized(this, 12, true));
      // Aligned right, while the typing and held states keep their text at the left.
      p.drawText(inner.adjusted(14, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter,
                 QStringLiteral("처리 중 … ") + text);
      break;
    }
    case LotProtocol::Field::held:
      p.fillRect(rect(), QColor("#c62828"));
      p.fillRect(inner, QColor("#fde2e2"));
      draw_text(QColor("#b71c1c"), true);
      break;
  }
}

void LotInputView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  focus_on_click(this, protocol_);
  protocol_.click_field();
}

// Editing keys are tried before text. A plain letter reaches field_type, while Ctrl+C matches none
// of the cases, gives no typed text and is reported.
void LotInputView::keyPressEvent(QKeyEvent* event) {
  event->accept();
  const int key = event->key();
  if (is_modifier_key(key)) return;
  const auto mods = chord_modifiers(*event);
  if (mods == Qt::ControlModifier && key == Qt::Key_A) return protocol_.field_select_all();
  if (mods == Qt::NoModifier && key == Qt::Key_Delete) return protocol_.field_delete();
  if (mods == Qt::NoModifier && key == Qt::Key_Backspace) return protocol_.field_backspace();
  if (mods == Qt::NoModifier && is_enter(key)) return protocol_.field_enter();
  const QString text = typed_text(*event);
  if (!text.isEmpty()) return protocol_.field_type(text.toStdString());
  protocol_.unexpected_key("the LOT input", key_description(*event));
}

LotBoxView::LotBoxView(LotProtocol& protocol, LotProtocol::Box kind, QWidget* parent)
    : QWidget(parent), protocol_(protocol), kind_(kind) {
  setFocusPolicy(Qt::ClickFocus);
}

// Used for painting and for the mouse, so a click hits just where the text may stand. In a box of
// 400 by 240 it is 352 by 128 at (24, 56); it ends at y = 184, 8 px above the button.
QRect LotBoxView::text_rect() const {
  return QRect(24, HEAD_HEIGHT + 16, width() - 48, height() - HEAD_HEIGHT - 16 - 56);
}

void LotBoxView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool first_in = kind_ == LotProtocol::Box::first_in;
  p.fillRect(rect(), Qt::white);
  const QRect head(0, 0, width(), HEAD_HEIGHT);
  p.fillRect(head, first_in ? QColor("#1f6f8b") : QColor("#c62828"));
  // Smooths the circle and the triangle only. It is switched off again below, so the button and
  // the frame keep hard edges.
  p.setRenderHint(QPainter::Antialiasing, true);
  if (first_in) {
    // An "i" in a circle, then the title.
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(14, 9, 22, 22));
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor("#1f6f8b"));
    p.setFont(sized(this, 11, true));
    p.drawText(QRect(14, 9, 22, 22), Qt::AlignCenter, QStringLiteral("i"));
    p.setPen(Qt::white);
    p.setFont(sized(this, 12, true));
    p.drawText(head.adjusted(48, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("선입 LOT 확인"));
  } else {
    // A warning triangle at the right, the title centred.
    QPainterPath triangle;
    triangle.moveTo(width() - 38, 31);
    triangle.lineTo(width() - 14, 31);
    triangle.lineTo(width() - 26, 9);
    triangle.closeSubpath();
    p.fillPath(triangle, QColor("#ffd54f"));
    p.setPen(QColor("#5d1010"));
    p.setFont(sized(this, 11, true));
    p.drawText(QRect(width() - 38, 13, 24, 18), Qt::AlignCenter, QStringLiteral("!"));
    p.setPen(Qt::white);
    p.setFont(sized(this, 13, true));
    p.drawText(head, Qt::AlignCenter, QStringLiteral("경  고   ·   입력 오류"));
  }
  p.setRenderHint(QPainter::Antialiasing, false);

  // True only for the box of this widget's kind: while an alert is open, the first-in widget still
  // shows its sample text, and without a selection.
  const bool open = protocol_.box() == kind_;
  const QString text = open ? QString::fromStdString(protocol_.box_text()) : sample_;
  p.setFont(sized(this, 11));
  const QRect area = text_rect();
  if (open && first_in && protocol_.prompt_selected()) {
    const QRect box = p.fontMetrics().boundingRect(area, Qt::AlignLeft | Qt::AlignTop, text);
    p.fillRect(box.adjusted(-3, -2, 3, 2), TEXT_SELECTION);
    p.setPen(Qt::white);
  } else {
    p.setPen(TEXT);
  }
  // There is no word wrap flag, so lines break only where the text itself has a line break. The
  // measuring call above uses the same flags, or the highlight would not fit the text.
  p.drawText(area, Qt::AlignLeft | Qt::AlignTop, text);

  // Only painted: the mouse handlers look at the text area alone, and Enter goes to box_enter from
  // the key handler.
  const QRect button(width() - 24 - 96, height() - 16 - 32, 96, 32);
  p.fillRect(button, QColor("#eef2f7"));
  p.setPen(FRAME);
  p.drawRect(button.adjusted(0, 0, -1, -1));
  p.setPen(TEXT);
  p.setFont(sized(this, 10));
  p.drawText(button, Qt::AlignCenter, QStringLiteral("확  인"));
  p.setPen(QColor("#4a5a6e"));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LotBoxView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Takes the focus without asking, unlike the other elements, and for any mouse button or spot.
  // In an alert, a click does nothing more.
  setFocus(Qt::MouseFocusReason);
  if (kind_ == LotProtocol::Box::first_in && event->button() == Qt::LeftButton &&
      text_rect().contains(event->position().toPoint())) {
    protocol_.prompt_click();
  }
}

// Qt sends a normal press before the double click, so prompt_click has already run when this is
// called. The other elements treat the second press as one more click; here it is a step of its
// own.
void LotBoxView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  setFocus(Qt::MouseFocusReason);
  if (kind_ == LotProtocol::Box::first_in && event->button() == Qt::LeftButton &&
      text_rect().contains(event->position().toPoint())) {
    protocol_.prompt_double_click();
  }
}

void LotBoxView::keyPressEvent(QKeyEvent* event) {
  event->accept();
  const int key = event->key();
  if (is_modifier_key(key)) return;
  if (chord_modifiers(*event) == Qt::NoModifier && is_enter(key)) return protocol_.box_enter();
  // Copy belongs to the prompt only; in an alert, Ctrl+C is reported as an unexpected key.
  if (kind_ == LotProtocol::Box::first_in && is_copy(*event)) return protocol_.prompt_copy();
  protocol_.unexpected_key(
      kind_ == LotProtocol::Box::first_in ? "the first-in prompt" : "the alert",
      key_description(*event));
}

}  // namespace quarnel::sim
