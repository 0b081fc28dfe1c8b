// target-sim: a stand-in for the plant's data-entry program, driven by the tool's macros in
// demos and end-to-end tests. See README.md for the command line and the record format.
#include <QApplication>
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "lot_window.h"
#include "sim_values.h"
#include "sim_window.h"

namespace {

// Gives the fallback only when the option is absent. A value that is present but is not a whole
// number in int range, such as "4.5" or "12a", ends the program with exit code 2 instead of being
// replaced silently.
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
      {"scenario", "The LOT screen's products, LOT numbers and rules (JSON).", "file"},
      {"busy", "Milliseconds the LOT input is busy with a LOT (default: the scenario's).", "ms"},
      {"take-after", "Milliseconds without a key after which typed text is taken (default 100).",
       "ms"},
      {"busy-work", "Busy with each LOT for <n> million steps of arithmetic, not for a time.", "n"},
      {"lot-x", "Left edge of the LOT window (default 20).", "px"},
      {"lot-y", "Top edge of the LOT window (default 40).", "px"},
      {"pictures", "Write lot_input.png, first_in.png and alert.png into <folder>.", "folder"},
      {"timestamps", "Stamp every record line with \"ms\" and record each return to ready."},
  });
  // Handles --help and unknown options itself by ending the process, so the code below sees only
  // options that were declared above.
  parser.process(app);

  // At least one row, so that the protocol's starting row 0 exists: --rows 0 gives 1.
  const int rows = std::max(1, int_option(parser, "rows", 40));
  quarnel::sim::PanelOptions options;
  try {
    // Read before any window is made, so an exception here ends the program with a message and
    // exit code 2 and nothing appears on the screen.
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
  // Not clamped, as both windows treat a delay of zero or less as an immediate copy.
  options.copy_delay_ms = int_option(parser, "copy-delay", 0);

  quarnel::sim::LotOptions lot_options;
  try {
    if (parser.isSet("scenario")) {
      lot_options.scenario =
          quarnel::sim::read_scenario_file(parser.value("scenario").toStdString());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "target-sim: %s\n", e.what());
    return 2;
  }
  // Must follow the reading of the scenario, whose own busy_ms is the fallback. Without --busy
  // that value stays, --busy 250 replaces it, and --busy -5 becomes 0.
  lot_options.scenario.busy_ms =
      std::max(0, int_option(parser, "busy", lot_options.scenario.busy_ms));
  lot_options.take_after_ms = std::max(0, int_option(parser, "take-after", 100));
  lot_options.copy_delay_ms = options.copy_delay_ms;
  lot_options.busy_work = std::max(0, int_option(parser, "busy-work", 0));

  // Declared before both windows, which keep a reference to it, and so destroyed after them.
  // Without --record the path is empty and no file is opened.
  quarnel::sim::SimRecord record(parser.value("record"), parser.isSet("timestamps"));
  quarnel::sim::LotWindow lot_window(std::move(lot_options), record);
  // Works before the window is shown, since grab() renders widgets that are not on the screen.
  // After a success the program goes on and opens its windows as usual.
  if (parser.isSet("pictures")) {
    const QString error = lot_window.write_pictures(parser.value("pictures"));
    if (!error.isEmpty()) {
      std::fprintf(stderr, "target-sim: %s\n", qPrintable(error));
      return 2;
    }
  }
  lot_window.move(int_option(parser, "lot-x", 20), int_option(parser, "lot-y", 40));
  lot_window.show();

  // Shown last, so that the window manager gives the measurement window the keyboard focus.
  quarnel::sim::SimWindow window(std::move(options), record);
  window.move(int_option(parser, "x", 1220), int_option(parser, "y", 40));
  window.show();

  // The points are printed once the window manager has placed both windows for good
  // (exposed, and the same positions at two looks in a row) and, unless it takes unduly long,
  // has given the measurement window the keyboard focus: keys sent right after the points are
  // read must reach the table.
  auto* settle = new QTimer(&window);
  struct Settling {
    // A position no real window has, so the first look always differs and the points need at least
    // a second one.
    QPoint last{-100000, -100000};
    QPoint last_lot{-100000, -100000};
    int looks = 0;
  };
  // Shared with the lambda, which holds its own reference and so keeps the state between timer
  // ticks.
  auto state = std::make_shared<Settling>();
  QObject::connect(settle, &QTimer::timeout, &window, [&window, &lot_window, settle, state] {
    for (const QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&lot_window)}) {
      // The native window handle can still be null, so it is tested before isExposed().
      if (w->windowHandle() == nullptr || !w->windowHandle()->isExposed()) return;
    }
    const QPoint now = window.mapToGlobal(QPoint(0, 0));
    const QPoint now_lot = lot_window.mapToGlobal(QPoint(0, 0));
    // A move only stores the new positions and waits for the next look; the count of looks is
    // kept.
    if (now != state->last || now_lot != state->last_lot) {
      state->last = now;
      state->last_lot = now_lot;
      return;
    }
    // Counts only looks at which the windows stand still but the measurement window is not active.
    // The first 69 wait and the 70th goes on, so at 30 ms a look the wait for focus is about 2.1
    // seconds.
    if (!window.isActiveWindow() && ++state->looks < 70) return;
    // Stopped before printing, so the points come out once.
    settle->stop();
    QJsonObject points = window.points();
    const QJsonObject lot_points = lot_window.points();
    // Merges both sets into one object; on an equal key the LOT window's value would replace the
    // other.
    for (auto it = lot_points.begin(); it != lot_points.end(); ++it) points.insert(it.key(), *it);
    std::printf("%s\n", QJsonDocument(points).toJson(QJsonDocument::Compact).constData());
    // Output to a pipe is buffered, so without the flush a reader could wait for the points while
    // the program keeps running.
    std::fflush(stdout);
  });
  settle->start(30);
  return app.exec();
}
