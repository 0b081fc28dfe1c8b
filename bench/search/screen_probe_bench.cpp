// What one screen probe of the LOT paste costs: read the picture file, capture the whole
// screen, search it (InputLayer::screen_search, the very call the probes make), side by side
// with the plain full-resolution search of the same frame, at 1920 x 1080 and 2560 x 1440.
//
// Each size is a virtual X server (Xvfb) the benchmark starts itself, so that it never paints
// over the desktop it is run from. Both show the same kind of picture, painted as the root
// window's background: the simulator's LOT screen (ready, so lot_input.png is there and
// alert.png is not), its measurement window and the running popup (rendered off screen), over
// a gradient. A third server at 1920 x 1080 shows the LOT screen busy with a typed LOT: its
// input looks almost as when ready but is not, the look the paste's waiting loop makes most.
// Each repetition is one probe, so the reported median is the median probe (p50).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lot_window.h"
#include "macros/running_popup.h"
#include "platform/desktop_input.h"
#include "platform/reference_picture.h"
#include "screen_search/image_match.h"
#include "sim_values.h"
#include "sim_window.h"

// Last: Xlib defines names (Bool, Status, CursorShape) that Qt's headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quarnel {
namespace {

struct Windows {
  QImage lot;
  QImage lot_busy;
  QImage measurement;
  QImage popup;
};

Windows render_windows(const QString& picture_folder) {
  Windows w;
  sim::SimRecord record{QString()};
  sim::LotWindow lot(sim::LotOptions{}, record);
  lot.show();
  QApplication::processEvents();
  lot.protocol().click_product(0);
  QApplication::processEvents();
  const QString error = lot.write_pictures(picture_folder);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  w.lot = lot.grab().toImage();
  sim::LotOptions busy_options;
  busy_options.scenario.busy_ms = 600000;
  sim::LotWindow busy(busy_options, record);
  busy.show();
  QApplication::processEvents();
  busy.protocol().click_product(0);
  busy.protocol().click_field();
  busy.protocol().field_type("A24001");
  for (int i = 0; i < 200 && busy.protocol().field() != sim::LotProtocol::Field::busy; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (busy.protocol().field() != sim::LotProtocol::Field::busy) {
    throw std::runtime_error("the simulator's LOT input did not turn busy");
  }
  QApplication::processEvents();
  w.lot_busy = busy.grab().toImage();
  sim::SimWindow measurement(sim::PanelOptions{sim::builtin_values(14), 0}, record);
  measurement.show();
  QApplication::processEvents();
  w.measurement = measurement.grab().toImage();
  QWidget* popup = build_running_popup("LOT 스캔 붙여넣기", nullptr, [] {});
  QApplication::processEvents();
  w.popup = popup->grab().toImage();
  delete popup;
  return w;
}

QImage desktop_picture(const Windows& w, int width, int height, bool busy) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(40 + x * 60 / width, 70 + y * 80 / height, 120);
  }
  QPainter painter(&image);
  painter.drawImage(60, 80, w.measurement);
  painter.drawImage(width - w.lot.width() - 40, height / 4, busy ? w.lot_busy : w.lot);
  painter.drawImage((width - w.popup.width()) / 2, height * 3 / 100, w.popup);
  return image;
}

// Paints the desktop picture as the root window's background on `display`; the connection is kept
// open, as closing it would free the picture.
Display* paint_root(const std::string& name, const Windows& windows, bool busy) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) throw std::runtime_error("cannot open display " + name);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  const QImage scaled = desktop_picture(windows, width, height, busy);
  Pixmap pixmap =
      XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<unsigned>(DefaultDepth(display, screen)));
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(scaled.constBits())),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                               static_cast<int>(scaled.bytesPerLine()));
  XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  image->data = nullptr;
  XDestroyImage(image);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XSync(display, False);
  return display;
}

// A second virtual X server of the given size, for as long as the benchmark runs.
class ExtraServer {
 public:
  explicit ExtraServer(const QString& size) {
    process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp"});
    if (!process_.waitForStarted(5000)) throw std::runtime_error("cannot start Xvfb");
    QByteArray out;
    while (!out.contains('\n') && process_.waitForReadyRead(5000)) out += process_.readAll();
    if (!out.contains('\n')) throw std::runtime_error("Xvfb gave no display number");
    display_ = ":" + out.trimmed().toStdString();
  }
  ~ExtraServer() {
    process_.terminate();
    process_.waitForFinished(3000);
  }
  const std::string& display() const { return display_; }

 private:
  QProcess process_;
  std::string display_;
};

struct Desktop {
  std::string label;  // "1920x1080"
  std::unique_ptr<InputLayer> layer;
  std::unique_ptr<InputLayer> searching_layer;  // one that searches at every probe
  std::unique_ptr<NativeInput> native;          // for the capture alone
  ScreenPixels frame;    // one capture, for the plain search and the search alone
  ScreenPixels scratch;  // the capture benchmark's
};

// The platform backend on the named display (it reads DISPLAY when it is made).
std::unique_ptr<NativeInput> native_on(const std::string& display) {
  const std::string before = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", display.c_str(), 1);
  std::unique_ptr<NativeInput> native = make_native_input();
  setenv("DISPLAY", before.c_str(), 1);
  return native;
}

Desktop desktop_on(const std::string& display) {
  Desktop d;
  d.layer = make_desktop_input_layer(native_on(display));
  setenv(SEARCH_EVERY_PROBE_VARIABLE, "1", 1);
  d.searching_layer = make_desktop_input_layer(native_on(display));
  unsetenv(SEARCH_EVERY_PROBE_VARIABLE);
  d.native = native_on(display);
  d.native->capture_screen_into(d.frame);
  d.label = std::to_string(d.frame.width) + "x" + std::to_string(d.frame.height);
  return d;
}

struct Picture {
  const char* name;
  bool shown;
};

void register_for(Desktop& d, const std::string& folder, const std::vector<Picture>& pictures,
                  bool with_capture) {
  for (const Picture& picture : pictures) {
    const std::string path = folder + "/" + picture.name;
    const std::string suffix = d.label + "/" + picture.name + (picture.shown ? "" : " absent");
    // The screen stands still: after the first, every probe is answered from the memory of
    // the search. The same probe searching every time beside it. CPU is the whole process's,
    // the search's threads included.
    for (const bool every : {false, true}) {
      benchmark::RegisterBenchmark(((every ? "probe_searching/" : "probe/") + suffix).c_str(),
                                   [&d, path, picture, every](benchmark::State& state) {
                                     InputLayer& layer = every ? *d.searching_layer : *d.layer;
                                     for (auto _ : state) {
                                       if (layer.screen_search(path, 0.8) != picture.shown) {
                                         state.SkipWithError("wrong decision");
                                       }
                                     }
                                   })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(60)
          ->MeasureProcessCPUTime()
          ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark(("plain_search/" + suffix).c_str(),
                                 [&d, path, picture](benchmark::State& state) {
                                   const ScreenPixels reference = read_reference_picture(path);
                                   for (auto _ : state) {
                                     const bool found = best_match(d.frame, reference).score >= 0.8;
                                     if (found != picture.shown)
                                       state.SkipWithError("wrong decision");
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(
        ("search_only/" + suffix).c_str(),
        [&d, path](benchmark::State& state) {
          const ScreenPixels reference = read_reference_picture(path);
          for (auto _ : state) {
            benchmark::DoNotOptimize(find_reference(d.frame, reference, 0.8));
          }
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(60)
        ->MeasureProcessCPUTime()
        ->ReportAggregatesOnly(true);
  }
  if (!with_capture) return;
  benchmark::RegisterBenchmark(("capture/" + d.label).c_str(),
                               [&d](benchmark::State& state) {
                                 // The memory of the frame is reused, as the probes reuse theirs.
                                 for (auto _ : state) d.native->capture_screen_into(d.scratch);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(60)
      ->ReportAggregatesOnly(true);
}

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  using namespace quarnel;
  benchmark::Initialize(&argc, argv);
  // The windows are only rendered into pictures; no display of the caller's is touched.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  const Windows windows = render_windows(folder.path());
  const std::string pictures = folder.path().toStdString();
  ExtraServer small("1920x1080");
  ExtraServer large("2560x1440");
  ExtraServer busy("1920x1080");

  std::vector<Display*> painted;
  std::vector<std::unique_ptr<Desktop>> desktops;
  for (const std::string& display : {small.display(), large.display(), busy.display()}) {
    painted.push_back(paint_root(display, windows, display == busy.display()));
    desktops.push_back(std::make_unique<Desktop>(desktop_on(display)));
  }
  desktops.back()->label += " busy";
  benchmark::RegisterBenchmark("read_picture/lot_input.png", [&](benchmark::State& state) {
    for (auto _ : state)
      benchmark::DoNotOptimize(read_reference_picture(pictures + "/lot_input.png"));
  })->Unit(benchmark::kMillisecond);
  const std::vector<Picture> ready = {{"lot_input.png", true}, {"alert.png", false}};
  register_for(*desktops[0], pictures, ready, true);
  register_for(*desktops[1], pictures, ready, true);
  register_for(*desktops[2], pictures, {{"lot_input.png", false}, {"first_in.png", false}}, false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  desktops.clear();
  for (Display* d : painted) XCloseDisplay(d);
  return 0;
}
