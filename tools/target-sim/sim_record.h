#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QString>

namespace quarnel::sim {

// The simulator's record: one JSON object per line, appended and flushed at once so that a
// test can read it while the simulator runs. Without a file nothing is written.
class SimRecord {
 public:
  // With timestamps, every line also gets "ms", milliseconds since the record was opened, and
  // the LOT input's return to its ready state is written as {"lot":"...","shown":"ready"}.
  explicit SimRecord(const QString& path, bool timestamps = false);
  bool timestamps() const { return timestamps_; }

  void entered(int row, const QString& text);  // {"row":N,"text":"..."}
  void error(const QString& message);          // {"error":"..."}
  // A LOT number the LOT input took, with the product row selected then (from 1; 0: none).
  void taken(int product, const QString& lot);  // {"product":N,"lot":"..."}
  // A first-in prompt or an alert shown for a LOT number.
  void shown(const QString& box, const QString& lot);  // {"shown":"first_in","lot":"..."}

 private:
  void write(const QJsonObject& line);
  QFile file_;
  bool timestamps_;
  QElapsedTimer clock_;
};

}  // namespace quarnel::sim
