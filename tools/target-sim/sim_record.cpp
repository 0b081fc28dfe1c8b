/*
 * Appends one compact JSON object per event to the record file. The public methods each build an
 * object and hand it to write(), which adds the time since construction when timestamps are on.
 */
#include "sim_record.h"

#include <QJsonDocument>
#include <cstdio>

namespace quarnel::sim {

SimRecord::SimRecord(const QString& path, bool timestamps) : file_(path), timestamps_(timestamps) {
  clock_.start();
  if (path.isEmpty()) return;
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
    // Not fatal: the program runs on and write() skips each line.
    std::fprintf(stderr, "target-sim: cannot open the record %s\n", qPrintable(path));
  }
}

void SimRecord::entered(int row, const QString& text) {
  write(QJsonObject{{"row", row}, {"text", text}});
}

void SimRecord::taken(int product, const QString& lot) {
  write(QJsonObject{{"product", product}, {"lot", lot}});
}

void SimRecord::shown(const QString& box, const QString& lot) {
  write(QJsonObject{{"shown", box}, {"lot", lot}});
}

void SimRecord::error(const QString& message) {
  std::fprintf(stderr, "target-sim: protocol error: %s\n", qPrintable(message));
  write(QJsonObject{{"error", message}});
}

void SimRecord::write(const QJsonObject& line) {
  if (!file_.isOpen()) return;
  QJsonObject stamped = line;
  if (timestamps_) stamped.insert("ms", static_cast<qint64>(clock_.elapsed()));
  file_.write(QJsonDocument(stamped).toJson(QJsonDocument::Compact));
  file_.write("\n");
  // Flushed per line, so that another process can read an event as soon as it is recorded.
  file_.flush();
}

}  // namespace quarnel::sim
