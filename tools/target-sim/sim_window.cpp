#include "sim_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace quarnel::sim {

namespace {

// Rows shown without scrolling; a longer table scrolls like the plant program's.
constexpr int VISIBLE_ROWS = 40;

QJsonArray point_json(const QPoint& p) { return QJsonArray{p.x(), p.y()}; }

}  // namespace

SimWindow::SimWindow(PanelOptions options, SimRecord& record) {
  setWindowTitle("측정값 입력 (target-sim)");
  auto* layout = new QHBoxLayout(this);
  measurement_ = new MeasurementPanel(std::move(options), record, this);
  layout->addWidget(measurement_);

  MeasurementTable* table = measurement_->table();
  const int shown = std::min(table->rowCount(), VISIBLE_ROWS);
  table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                        shown * table->verticalHeader()->defaultSectionSize() +
                        2 * table->frameWidth());
  table->setMinimumWidth(560);
  // Always fully in view: the table must not scroll away from the points printed at start.
  table->setVerticalScrollBarPolicy(table->rowCount() > VISIBLE_ROWS ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  adjustSize();
  setFixedSize(size());
}

QJsonObject SimWindow::points() const {
  return QJsonObject{
      {"start_position1", point_json(measurement_->cell_point(0, COLUMN_PREVIOUS1))},
      {"start_position2", point_json(measurement_->cell_point(0, COLUMN_PREVIOUS2))},
      {"input_position", point_json(measurement_->input_button_point())},
  };
}

}  // namespace quarnel::sim
