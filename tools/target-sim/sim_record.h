#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

namespace quarnel::sim {

// The simulator's record: one JSON object per line, appended and flushed at once so that a
// test can read it while the simulator runs. Without a file nothing is written.
class SimRecord {
 public:
  explicit SimRecord(const QString& path);

  void entered(int row, const QString& text);  // {"row":N,"text":"..."}
  void error(const QString& message);          // {"error":"..."}
  // A LOT number the LOT input took, with the product row selected then (from 1; 0: none).
  void taken(int product, const QString& lot);  // {"product":N,"lot":"..."}
  // A first-in prompt or an alert shown for a LOT number.
  void shown(const QString& box, const QString& lot);  // {"shown":"first_in","lot":"..."}

 private:
  void write(const QJsonObject& line);
  QFile file_;
};

}  // namespace quarnel::sim
