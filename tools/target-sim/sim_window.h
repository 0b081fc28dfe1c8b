#pragma once

#include <QJsonObject>
#include <QWidget>

#include "measurement_panel.h"
#include "sim_record.h"

namespace quarnel::sim {

// The simulator's measurement window. The LOT screen is a window of its own (LotWindow).
class SimWindow : public QWidget {
 public:
  SimWindow(PanelOptions options, SimRecord& record);

  MeasurementPanel* measurement() const { return measurement_; }

  // The screen points of the work-standard settings, from the widgets' geometry:
  // start_position1, start_position2 (the first row's previous-value cells) and
  // input_position (the input button), each [x, y].
  QJsonObject points() const;

 private:
  MeasurementPanel* measurement_ = nullptr;
};

}  // namespace quarnel::sim
