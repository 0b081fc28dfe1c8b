// target-sim: a stand-in for the plant's data-entry program, driven by the tool's macros in
// demos and end-to-end tests. See README.md for the command line and the record format.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sim_values.h"
#include "sim_window.h"

namespace {

int int_option(const QCommandLineParser& parser, const QString& name, int fallback) {
  if (!parser.isSet(name)) return fallback;
  bool ok = false;
  const int value = parser.value(name).toInt(&ok);
  if (!ok) {
    std::fprintf(stderr, "target-sim: --%s needs a whole number\n", qPrintable(name));
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("target-sim");

  QCommandLineParser parser;
  parser.setApplicationDescription("Stand-in for the plant's data-entry program.");
  parser.addHelpOption();
  parser.addOptions({
      {"record", "Append one JSON line per entered value or protocol error to <file>.", "file"},
      {"rows", "Rows of the measurement table (default 40).", "n"},
      {"values", "Previous values, one row per line, value 1 <tab> value 2.", "file"},
      {"x", "Left edge of the window (default 1220).", "px"},
      {"y", "Top edge of the window (default 40).", "px"},
      {"copy-delay", "Milliseconds before a copy reaches the clipboard (default 0).", "ms"},
      {"print-values", "Print the previous values as a values file and exit."},
  });
  parser.process(app);

  const int rows = std::max(1, int_option(parser, "rows", 40));
  quarnel::sim::PanelOptions options;
  try {
    options.values = parser.isSet("values") ? quarnel::sim::read_values_file(
                                                  parser.value("values").toStdString(), rows)
                                            : quarnel::sim::builtin_values(rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "target-sim: %s\n", e.what());
    return 2;
  }
  if (parser.isSet("print-values")) {
    std::fputs(quarnel::sim::format_values(options.values).c_str(), stdout);
    return 0;
  }
  options.copy_delay_ms = int_option(parser, "copy-delay", 0);

  quarnel::sim::SimRecord record(parser.value("record"));
  quarnel::sim::SimWindow window(std::move(options), record);
  window.move(int_option(parser, "x", 1220), int_option(parser, "y", 40));
  window.show();

  // The points are printed once the window manager has placed the window for good (exposed,
  // and the same position at two looks in a row) and, unless it takes unduly long, has given
  // it the keyboard focus: keys sent right after the points are read must reach the table.
  auto* settle = new QTimer(&window);
  struct Settling {
    QPoint last{-100000, -100000};
    int looks = 0;
  };
  auto state = std::make_shared<Settling>();
  QObject::connect(settle, &QTimer::timeout, &window, [&window, settle, state] {
    if (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) return;
    const QPoint now = window.mapToGlobal(QPoint(0, 0));
    if (now != state->last) {
      state->last = now;
      return;
    }
    if (!window.isActiveWindow() && ++state->looks < 70) return;
    settle->stop();
    std::printf("%s\n", window.points_json().constData());
    std::fflush(stdout);
  });
  settle->start(30);
  return app.exec();
}
