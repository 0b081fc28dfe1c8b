/*
 * Builds the LOT screen around one LotProtocol and connects the two through hooks. The views get a
 * reference to the protocol, and the protocol answers through lambdas that write the clipboard,
 * append to the SimRecord, start timers or ask for a redraw. A change of state comes back through
 * the changed hook into sync(), which repaints the lists and the input and opens or closes the
 * boxes. points() and write_pictures() read the finished widgets and change no state of the
 * window.
 */
#include "lot_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <thread>

namespace quarnel::sim {

namespace {

constexpr int WIDTH = 680;
constexpr int HEIGHT = 730;
constexpr int LIST_TOP = 40;
constexpr int PRODUCT_ROWS_SHOWN = 6;
constexpr int LOT_ROWS_SHOWN = 10;

QJsonArray point_json(const QPoint& p) { return QJsonArray{p.x(), p.y()}; }

// A fixed amount of work for one core: steps of a shift-register generator, each depending on
// the one before, so that neither the compiler nor the processor can shorten it.
std::uint64_t work_steps(long long steps) {
  // The seed must not be zero: shifts and xors of zero give zero, so the generator would stay
  // there.
  std::uint64_t x = 88172645463325252ull;
  for (long long i = 0; i < steps; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

QLabel* heading(const QString& text, QWidget* parent, const QRect& where) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSize(11);
  font.setBold(true);
  label->setFont(font);
  label->setStyleSheet("color: #1e3a5f;");
  label->setGeometry(where);
  return label;
}

}  // namespace

LotWindow::LotWindow(LotOptions options, SimRecord& record)
    : options_(std::move(options)), record_(record) {
  setWindowTitle("LOT 스캔 (target-sim)");
  setStyleSheet("LotWindow { background: #f4f6f9; }");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor("#f4f6f9"));
  setPalette(palette);

  LotProtocol::Hooks hooks;
  // With a delay the text is captured by value, because the caller's string may be gone when the
  // timer fires. Passing this as the timer's context drops the copy if the window is destroyed
  // first.
  hooks.copy_to_clipboard = [this](const std::string& text) {
    const QString copied = QString::fromStdString(text);
    if (options_.copy_delay_ms <= 0) {
      QGuiApplication::clipboard()->setText(copied);
      return;
    }
    QTimer::singleShot(options_.copy_delay_ms, this,
                       [copied] { QGuiApplication::clipboard()->setText(copied); });
  };
  // Only counts and records. The label with the count is rewritten by sync(), so it follows at the
  // next changed hook.
  hooks.taken = [this](int product, const std::string& lot) {
    ++taken_count_;
    record_.taken(product, QString::fromStdString(lot));
  };
  hooks.shown = [this](const std::string& box, const std::string& lot) {
    record_.shown(QString::fromStdString(box), QString::fromStdString(lot));
  };
  hooks.ready = [this](const std::string& lot) {
    if (record_.timestamps()) record_.shown("ready", QString::fromStdString(lot));
  };
  hooks.error = [this](const std::string& message) {
    record_.error(QString::fromStdString(message));
  };
  hooks.schedule = [this](int ms, std::function<void()> fn) {
    QTimer::singleShot(ms, this, std::move(fn));
  };
  if (options_.busy_work > 0) {
    hooks.busy = [this](int, std::function<void()> fn) {
      QPointer<LotWindow> window(this);
      // The cast comes before the product because int would overflow from 2148 on: 2148 * 1000000
      // is above 2147483647. The count is worked out here so that the thread does not read
      // options_.
      const long long steps = static_cast<long long>(options_.busy_work) * 1000000;
      std::thread([window, steps, fn = std::move(fn)]() mutable {
        // Adding the result to a shared atomic uses it, so the loop cannot be dropped as dead
        // code. Several workers may add at once.
        static std::atomic<std::uint64_t> sink{0};
        sink += work_steps(steps);
        // Queued to the application object, so fn runs on the GUI thread and not on the worker.
        // The window may have been destroyed meanwhile; the QPointer is then null and fn is
        // skipped.
        QMetaObject::invokeMethod(
            qApp,
            [window, fn = std::move(fn)] {
              if (window) fn();
            },
            Qt::QueuedConnection);
      }).detach();
    };
  }
  // sync() uses the views without a null check, so this hook must not fire before the views below
  // exist.
  hooks.changed = [this] { sync(); };
  protocol_ =
      std::make_unique<LotProtocol>(options_.scenario, options_.take_after_ms, std::move(hooks));

  heading("제품 목록", this, QRect(16, 12, 300, 24));
  heading("LOT 목록", this, QRect(340, 12, 324, 24));
  products_ = new ProductListView(*protocol_, this);
  products_->setGeometry(16, LIST_TOP, 300, PRODUCT_ROWS_SHOWN * PRODUCT_ROW_HEIGHT);
  lots_ = new LotListView(*protocol_, this);
  lots_->setGeometry(340, LIST_TOP, 324, LOT_ROWS_SHOWN * LOT_ROW_HEIGHT);

  // The 42 pixels hold the heading: it starts 28 above the input, 14 below the product list, and
  // with its height of 24 ends 4 above the input.
  const int input_top = LIST_TOP + PRODUCT_ROWS_SHOWN * PRODUCT_ROW_HEIGHT + 42;
  heading("LOT 스캔 입력", this, QRect(16, input_top - 28, 300, 24));
  input_ = new LotInputView(*protocol_, this);
  input_->setGeometry(16, input_top, 420, 56);
  status_ = new QLabel(this);
  status_->setGeometry(452, input_top, 212, 56);
  status_->setStyleSheet("color: #4a5a6e;");

  // Both boxes share one place, 32 pixels below the input. They cannot be open together, since
  // sync() compares each kind with the single value of box().
  const QRect box_place(40, input_top + 56 + 32, 600, 240);
  first_in_ = new LotBoxView(*protocol_, LotProtocol::Box::first_in, this);
  first_in_->setGeometry(box_place);
  first_in_->set_sample_text(QString::fromStdString(first_in_prompt_text("A23950")));
  alert_ = new LotBoxView(*protocol_, LotProtocol::Box::alert, this);
  alert_->setGeometry(box_place);
  alert_->set_sample_text(QStringLiteral("이미 사용이 끝난 LOT 입니다."));
  setFixedSize(WIDTH, HEIGHT);
  // Hides the closed boxes before the window is first shown; children that were not hidden would
  // appear with it.
  sync();
}

void LotWindow::sync() {
  products_->update();
  lots_->update();
  input_->update();
  const auto box = protocol_->box();
  // Focus ends on the open box whichever way the boxes change. From prompt to alert, the input
  // gets it briefly and the alert then takes it; from alert to prompt, the prompt already has it
  // when the alert is hidden.
  for (LotBoxView* view : {first_in_, alert_}) {
    const bool open = view->kind() == box;
    if (open) {
      view->show();
      view->raise();
      view->update();
      if (!view->hasFocus()) view->setFocus(Qt::OtherFocusReason);
    } else if (!view->isHidden()) {
      // The LOT input gets the keyboard back, as from a closed modal box.
      const bool had_focus = view->hasFocus();
      // Focus is asked for before this call, because a hidden widget loses it.
      view->hide();
      if (had_focus) input_->setFocus(Qt::OtherFocusReason);
    }
  }
  status_->setText(QStringLiteral("받은 LOT %1개").arg(taken_count_));
}

QJsonObject LotWindow::points() const {
  const QPoint text = first_in_->text_rect().topLeft() + QPoint(80, 10);
  return QJsonObject{
      {"product_position",
       point_json(products_->mapToGlobal(QPoint(products_->width() / 2, PRODUCT_ROW_HEIGHT / 2)))},
      {"copy_position",
       point_json(lots_->mapToGlobal(QPoint(lots_->width() / 2, LOT_ROW_HEIGHT / 2)))},
      {"paste_position", point_json(input_->mapToGlobal(input_->rect().center()))},
      {"first_in_position", point_json(first_in_->mapToGlobal(text))},
  };
}

QString LotWindow::write_pictures(const QString& folder) const {
  // Checked before anything is drawn, so a refusal leaves no files behind.
  if (protocol_->field() != LotProtocol::Field::ready) return "the LOT input is not ready";
  const QDir dir(folder);
  const struct {
    const char* name;
    QPixmap picture;
  } pictures[] = {
      {"lot_input.png", input_->grab()},
      {"first_in.png", first_in_->grab(QRect(0, 0, first_in_->width(), LotBoxView::HEAD_HEIGHT))},
      {"alert.png", alert_->grab(QRect(0, 0, alert_->width(), LotBoxView::HEAD_HEIGHT))},
  };
  for (const auto& [name, picture] : pictures) {
    // Saved without an alpha channel: a reference is a piece of the screen, which has none.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    // Stops at the first failure; pictures saved before it stay in the folder.
    if (image.isNull() || !image.save(dir.filePath(name), "PNG")) {
      return QStringLiteral("cannot write %1").arg(dir.filePath(name));
    }
  }
  return {};
}

}  // namespace quarnel::sim
