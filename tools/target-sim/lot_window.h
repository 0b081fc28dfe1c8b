#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <memory>

#include "lot_protocol.h"
#include "lot_views.h"
#include "sim_record.h"

class QLabel;

namespace quarnel::sim {

struct LotOptions {
  LotScenario scenario = builtin_scenario();
  int take_after_ms = 100;  // quiet time after which typed text is taken
  int copy_delay_ms = 0;    // how late a copy reaches the clipboard
  // Above 0: the input is busy with each LOT for as long as this many million steps of
  // arithmetic take on a thread of its own (a real program's work, which other programs on the
  // same cores slow down), instead of for its busy time by the clock.
  int busy_work = 0;
};

// The plant program's LOT screen, a window of its own: the product list, the LOT list of the
// selected product, the LOT input, and the first-in prompt and alerts, which open over the
// lower part of the window and hold the keyboard while open.
class LotWindow : public QWidget {
 public:
  LotWindow(LotOptions options, SimRecord& record);

  LotProtocol& protocol() { return *protocol_; }
  ProductListView* products() const { return products_; }
  LotListView* lots() const { return lots_; }
  LotInputView* input() const { return input_; }
  LotBoxView* first_in_box() const { return first_in_; }
  LotBoxView* alert_box() const { return alert_; }

  // The screen points of the LOT settings, from the widgets' geometry: product_position (the
  // centre of the first product row), copy_position (of the first LOT row), paste_position
  // (of the LOT input) and first_in_position (inside the prompt's text).
  QJsonObject points() const;

  // The reference pictures of the LOT macros as this window draws them: lot_input.png (the
  // LOT input in its ready state), first_in.png and alert.png (the head bands of the prompt
  // and of an alert). The LOT input must be ready. Returns an error message, empty when all
  // three were written.
  QString write_pictures(const QString& folder) const;

 private:
  void sync();

  LotOptions options_;
  SimRecord& record_;
  std::unique_ptr<LotProtocol> protocol_;
  ProductListView* products_ = nullptr;
  LotListView* lots_ = nullptr;
  LotInputView* input_ = nullptr;
  LotBoxView* first_in_ = nullptr;
  LotBoxView* alert_ = nullptr;
  QLabel* status_ = nullptr;
  int taken_count_ = 0;
};

}  // namespace quarnel::sim
