#pragma once

#include <QPoint>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <memory>

#include "measurement_protocol.h"
#include "sim_record.h"

namespace quarnel::sim {

// The table widget: turns keys and clicks into protocol steps and shows the protocol's state.
class MeasurementTable : public QTableWidget {
 public:
  MeasurementTable(MeasurementProtocol& protocol, QWidget* parent);
  void redraw();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}

 private:
  MeasurementProtocol& protocol_;
};

struct PanelOptions {
  std::vector<PreviousValues> values;
  int copy_delay_ms = 0;  // how late a copy reaches the clipboard
};

// The measurement table with its input button, as the plant program shows them.
class MeasurementPanel : public QWidget {
 public:
  MeasurementPanel(PanelOptions options, SimRecord& record, QWidget* parent = nullptr);

  MeasurementProtocol& protocol() { return *protocol_; }
  MeasurementTable* table() const { return table_; }
  QPushButton* input_button() const { return input_button_; }

  // Screen points (centres) of a cell and of the input button, from the widgets' geometry.
  QPoint cell_point(int row, int column) const;
  QPoint input_button_point() const;

 private:
  PanelOptions options_;
  SimRecord& record_;
  std::unique_ptr<MeasurementProtocol> protocol_;
  MeasurementTable* table_ = nullptr;
  QPushButton* input_button_ = nullptr;
};

}  // namespace quarnel::sim
