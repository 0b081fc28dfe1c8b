#pragma once

#include <QByteArray>
#include <QWidget>

#include "measurement_panel.h"
#include "sim_record.h"

namespace quarnel::sim {

// The simulator's one window. The measurement panel fills it for now; the product list and
// the LOT input get their place beside it.
class SimWindow : public QWidget {
 public:
  SimWindow(PanelOptions options, SimRecord& record);

  MeasurementPanel* measurement() const { return measurement_; }

  // The screen points the tool's settings need, as one line of JSON:
  // {"start_position1":[x,y],"start_position2":[x,y],"input_position":[x,y]}.
  QByteArray points_json() const;

 private:
  MeasurementPanel* measurement_ = nullptr;
};

}  // namespace quarnel::sim
