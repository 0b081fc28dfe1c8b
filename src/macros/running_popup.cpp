#include "macros/running_popup.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "look/look.h"
#include "platform/title_bar.h"

namespace quarnel {

namespace {

QFrame* filled_frame(QWidget* parent, const char* object_name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(object_name);
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

QFrame* separator_line(QWidget* parent) {
  auto* line = filled_frame(parent, "running_popup_line");
  line->setFixedHeight(1);
  return line;
}

QString popup_style_sheet() {
  // Only named widgets are styled, so the stop button keeps its own named style.
  return QStringLiteral(
             "#running_popup { background: %1; }"
             "#running_popup_header { background: %2; }"
             "#running_popup_title { color: %3; background: transparent; }"
             "#running_popup_line { background: %4; }"
             "#running_popup_body { background: %1; }"
             "#running_popup_warning { color: %5; background: transparent; }")
      .arg(CONTENT_BG, SIDEBAR_BG, HEADER_TEXT, SIDEBAR_SEP, SIDEBAR_ACT);
}

}  // namespace

PopupGeometry running_popup_geometry(int screen_width, int screen_height) {
  PopupGeometry g;
  // Whole-number arithmetic: 22 % of 1920 must give 422, not a float's 422.39999.
  g.width = screen_width * 22 / 100;
  g.height = screen_height * 22 / 100;
  g.x = (screen_width - g.width) / 2;
  g.y = screen_height * 3 / 100;
  return g;
}

PopupBodySpacing fit_popup_body_spacing(int available_height, int content_height) {
  PopupBodySpacing full;
  const int room = available_height - content_height;
  if (room >= full.total()) return full;
  const int keep = room > 0 ? room : 0;
  // Each gap keeps its share of the room, rounded down; the leftover pixels go to the gaps in
  // order, so the whole room is used and no gap grows beyond its full size.
  int* gaps[] = {&full.top,        &full.above_warning, &full.below_warning,
                 &full.above_line, &full.below_line,    &full.bottom};
  const int whole = full.total();
  int used = 0;
  for (int* gap : gaps) {
    *gap = *gap * keep / whole;
    used += *gap;
  }
  const PopupBodySpacing limits;
  const int* limit[] = {&limits.top,        &limits.above_warning, &limits.below_warning,
                        &limits.above_line, &limits.below_line,    &limits.bottom};
  for (int k = 0; used < keep; k = (k + 1) % 6) {
    if (*gaps[k] < *limit[k]) {
      ++*gaps[k];
      ++used;
    }
  }
  return full;
}

QWidget* build_running_popup(const std::string& macro_name, QWidget* owner,
                             std::function<void()> on_stop) {
  // Never the keyboard focus, not even while the stop button is pressed: the worker's keys
  // must keep reaching the target, also those that complete the row in progress.
  auto* popup =
      new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  popup->setObjectName("running_popup");
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setAttribute(Qt::WA_QuitOnClose, false);
  popup->setAttribute(Qt::WA_StyledBackground);
  popup->setWindowTitle(QStringLiteral("조작금지"));
  popup->setStyleSheet(popup_style_sheet());
  if (owner != nullptr) {
    QObject::connect(owner, &QObject::destroyed, popup, [popup] { delete popup; });
  }

  int screen_width = 0;
  int screen_height = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    screen_width = screen->geometry().width();
    screen_height = screen->geometry().height();
  }
  const PopupGeometry g = running_popup_geometry(screen_width, screen_height);
  popup->setFixedSize(g.width, g.height);
  popup->move(g.x, g.y);

  auto* column = new QVBoxLayout(popup);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = filled_frame(popup, "running_popup_header");
  header->setFixedHeight(60);
  auto* header_layout = new QVBoxLayout(header);
  header_layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QString::fromStdString(macro_name) + QStringLiteral("  중"), header);
  title->setObjectName("running_popup_title");
  title->setFont(ui_font(20, true));
  title->setAlignment(Qt::AlignCenter);
  header_layout->addWidget(title);
  column->addWidget(header);

  column->addWidget(separator_line(popup));

  auto* body = filled_frame(popup, "running_popup_body");
  auto* warning = new QLabel(QStringLiteral("화면 조작을 하지 마세요."), body);
  warning->setObjectName("running_popup_warning");
  warning->setFont(ui_font(18, true));
  warning->setAlignment(Qt::AlignCenter);
  auto* stop = new QPushButton(QStringLiteral("중  지"), body);
  stop->setObjectName("running_popup_stop");
  apply_button_style(stop, ButtonStyle::big);
  stop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QObject::connect(stop, &QPushButton::clicked, popup, [on_stop = std::move(on_stop)] {
    if (on_stop) on_stop();
  });
  // Their sizes count only once the look's style sheets apply.
  warning->ensurePolished();
  stop->ensurePolished();
  const int body_height = g.height - 60 - 1;  // below the header band and its line
  const PopupBodySpacing gap = fit_popup_body_spacing(
      body_height, warning->sizeHint().height() + 1 + stop->sizeHint().height());

  auto* body_layout = new QVBoxLayout(body);
  body_layout->setContentsMargins(16, gap.top, 16, gap.bottom);
  body_layout->setSpacing(0);
  body_layout->addSpacing(gap.above_warning);
  body_layout->addWidget(warning);
  body_layout->addSpacing(gap.below_warning);
  body_layout->addSpacing(gap.above_line);
  body_layout->addWidget(separator_line(body));
  body_layout->addSpacing(gap.below_line);
  body_layout->addWidget(stop);
  // The controls sit at the top of the body; what is left stays empty below them.
  body_layout->addStretch(1);
  column->addWidget(body, 1);

  popup->show();
  set_title_bar_color(popup);
  return popup;
}

}  // namespace quarnel
