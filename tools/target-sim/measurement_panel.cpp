/*
 * Shows the measurement table and its input button and passes what the user does to a
 * MeasurementProtocol. Key presses and clicks become protocol calls, and the protocol's changed
 * hook leads to redraw(), which copies its whole state back into the cells. The table widget
 * decides nothing itself: selection, opened cell and texts come from the protocol. Clipboard
 * access and the record are reached through the other hooks set up by MeasurementPanel.
 */
#include "measurement_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "sim_keys.h"

namespace quarnel::sim {

namespace {

constexpr int ROW_HEIGHT = 21;

// Returns nothing for a key outside the table's set, which the caller reports as unexpected.
// Modifiers must match exactly, so Shift+F2 is not F2, while arrows on the keypad count because
// chord_modifiers() removes the keypad flag.
std::optional<TableKey> table_key(const QKeyEvent& event) {
  const auto mods = chord_modifiers(event);
  const int key = event.key();
  if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_F2:
        return TableKey::f2;
      case Qt::Key_Left:
        return TableKey::left;
      case Qt::Key_Right:
        return TableKey::right;
      case Qt::Key_Up:
        return TableKey::up;
      case Qt::Key_Down:
        return TableKey::down;
      case Qt::Key_Space:
        return TableKey::space;
      default:
        return std::nullopt;
    }
  }
  if (mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert)) {
    return TableKey::copy;
  }
  if ((mods == Qt::ControlModifier && key == Qt::Key_V) ||
      (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
    return TableKey::paste;
  }
  return std::nullopt;
}

}  // namespace

MeasurementTable::MeasurementTable(MeasurementProtocol& protocol, QWidget* parent)
    : QTableWidget(protocol.rows(), COLUMN_COUNT, parent), protocol_(protocol) {
  setHorizontalHeaderLabels({"이전 측정값1", "이전 측정값2", "기준", "입력"});
  // Qt's own cell editor stays off, since text typed into it would bypass the protocol.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Each cell gets its item once, here; redraw() uses item() without a null check and relies on
  // this.
  for (int row = 0; row < rowCount(); ++row) {
    for (int column = 0; column < COLUMN_COUNT; ++column) {
      auto* item = new QTableWidgetItem;
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setTextAlignment(Qt::AlignCenter);
      setItem(row, column, item);
    }
  }
  redraw();
}

// Rewrites each cell instead of tracking changes, so the view cannot keep an outdated text or
// colour.
void MeasurementTable::redraw() {
  for (int row = 0; row < rowCount(); ++row) {
    for (int column = 0; column < COLUMN_COUNT; ++column) {
      item(row, column)->setText(QString::fromStdString(protocol_.cell_text(row, column)));
      const bool open = protocol_.cell_open() && row == protocol_.current_row() &&
                        column == protocol_.current_column();
      // An empty brush takes the highlight off a cell that is no longer open.
      item(row, column)->setBackground(open ? QColor("#fff3b0") : QBrush());
    }
  }
  // The visible selection follows the protocol. A refused step, such as an arrow at the table
  // edge, therefore leaves it in place.
  setCurrentCell(protocol_.current_row(), protocol_.current_column());
}

// The base class is not called, as its own arrow and copy handling would act beside the protocol.
void MeasurementTable::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // Pressing Ctrl for Ctrl+C sends a key event of its own, which would otherwise be recorded as an
  // error.
  if (is_modifier_key(event->key())) return;
  if (auto key = table_key(*event)) {
    protocol_.key(*key);
    return;
  }
  protocol_.unexpected_key(key_description(*event));
}

void MeasurementTable::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Any button gives the table the keyboard, but only the left one selects a cell.
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  // The index is invalid where there is no cell, and such a click is ignored.
  if (index.isValid()) protocol_.click_cell(index.row(), index.column());
}

// Qt sends this event in place of the second press, so without forwarding it the second of two
// quick clicks would be lost.
void MeasurementTable::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

MeasurementPanel::MeasurementPanel(PanelOptions options, SimRecord& record, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), record_(record) {
  MeasurementProtocol::Hooks hooks;
  hooks.clipboard_text = [] { return QGuiApplication::clipboard()->text().toStdString(); };
  hooks.copy_to_clipboard = [this](const std::string& text) {
    const QString copied = QString::fromStdString(text);
    if (options_.copy_delay_ms <= 0) {
      QGuiApplication::clipboard()->setText(copied);
      return;
    }
    // With this as context, a copy still waiting is dropped when the panel is destroyed.
    QTimer::singleShot(options_.copy_delay_ms, this,
                       [copied] { QGuiApplication::clipboard()->setText(copied); });
  };
  hooks.entered = [this](int row, const std::string& text) {
    record_.entered(row, QString::fromStdString(text));
  };
  hooks.error = [this](const std::string& message) {
    record_.error(QString::fromStdString(message));
  };
  hooks.changed = [this] {
    // The protocol is made before the table, so table_ is null until the table's constructor has
    // returned.
    if (table_) table_->redraw();
  };
  // Must come before the table, whose constructor takes the row count from the protocol and draws
  // its contents.
  protocol_ = std::make_unique<MeasurementProtocol>(options_.values, std::move(hooks));

  auto* layout = new QVBoxLayout(this);
  table_ = new MeasurementTable(*protocol_, this);
  layout->addWidget(table_, 1);
  input_button_ = new QPushButton("입  력", this);
  // The keyboard focus must stay in the table when the button is clicked.
  input_button_->setFocusPolicy(Qt::NoFocus);
  input_button_->setMinimumHeight(36);
  layout->addWidget(input_button_);
  connect(input_button_, &QPushButton::clicked, this, [this] { protocol_->click_input_button(); });
  table_->setFocus();
}

QPoint MeasurementPanel::cell_point(int row, int column) const {
  // visualRect() is in viewport coordinates, so the point is mapped from the viewport. Mapping
  // from the table would leave out the offset of the headers.
  const QRect rect = table_->visualRect(table_->model()->index(row, column));
  return table_->viewport()->mapToGlobal(rect.center());
}

QPoint MeasurementPanel::input_button_point() const {
  return input_button_->mapToGlobal(input_button_->rect().center());
}

}  // namespace quarnel::sim
