// Message boxes as real windows on a desktop with a window manager, seen from outside through
// a connection of the test's own: where a box whose owner cannot show it appears, that it is
// above the running popup and has the keyboard focus, and that a click answers it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "app/gui_message_boxes.h"
#include "app/korean_translation.h"
#include "child_process.h"
#include "macros/macro_frame.h"
#include "macros/paste_pacing.h"
#include "platform/message_box.h"
#include "settled_desktop.h"
#include "x_desktop.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using e2e::XDesktop;
using e2e::XId;

struct FrameRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The window manager's frame around a client window, title bar included.
std::optional<FrameRect> frame_of(XDesktop& screen, XId window) {
  const auto client = screen.client_rect(window);
  const auto extents = screen.frame_extents(window);
  if (!client || !extents) return std::nullopt;
  return FrameRect{client->x - static_cast<int>(extents->left),
                   client->y - static_cast<int>(extents->top),
                   client->width + static_cast<int>(extents->left + extents->right),
                   client->height + static_cast<int>(extents->top + extents->bottom)};
}

// Shows the box as the program does and runs `look` once it is up, inside the box's own
// loop; `look` must answer it. Returns the box's answer.
bool with_box(const BoxRequest& request, const std::function<void(QMessageBox*)>& look) {
  bool looked = false;
  std::function<void()> poll = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      QTimer::singleShot(10, poll);
      return;
    }
    looked = true;
    QPointer<QMessageBox> alive(box);
    look(box);
    // A look that failed half-way still lets the test end.
    QTimer::singleShot(5000, [alive] {
      if (alive) alive->done(QMessageBox::No);
    });
  };
  QTimer::singleShot(0, poll);
  const bool answer = show_message_box(request);
  EXPECT_TRUE(looked) << "no box was shown";
  return answer;
}

class BoxOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
    screen_ = std::make_unique<XDesktop>();
    install_gui_message_boxes();
  }
  void TearDown() override {
    close_running_popup();
    set_macro_host({});
    set_message_box_handler({});
  }

  // Waits until the box's frame is the one centred on the screen (the window manager frames
  // and places a window a moment after it is mapped) and checks it; returns its window.
  XId expect_centred(QMessageBox* box) {
    const XId id = box->winId();
    const int width = screen_->screen_width();
    const int height = screen_->screen_height();
    auto centred = [&] {
      const auto frame = frame_of(*screen_, id);
      return screen_->viewable(id) && frame && frame->x == (width - frame->width) / 2 &&
             frame->y == (height - frame->height) / 2;
    };
    (void)QTest::qWaitFor(centred, 3000);
    const auto frame = frame_of(*screen_, id);
    EXPECT_TRUE(screen_->viewable(id)) << "the box is not on screen";
    EXPECT_TRUE(frame) << "the box has no frame";
    if (frame) {
      EXPECT_EQ(frame->x, (width - frame->width) / 2)
          << "frame " << frame->width << "x" << frame->height << " at " << frame->x << ","
          << frame->y << " on " << width << "x" << height;
      EXPECT_EQ(frame->y, (height - frame->height) / 2)
          << "frame " << frame->width << "x" << frame->height << " at " << frame->x << ","
          << frame->y << " on " << width << "x" << height;
      if (width == 1920 && height == 1080) {
        EXPECT_NEAR(frame->x + frame->width / 2.0, 960, 1);
        EXPECT_NEAR(frame->y + frame->height / 2.0, 540, 1);
      } else if (width == 1366 && height == 768) {
        EXPECT_NEAR(frame->x + frame->width / 2.0, 683, 1);
        EXPECT_NEAR(frame->y + frame->height / 2.0, 384, 1);
      }
      std::cout << "screen " << width << "x" << height << ": box frame " << frame->width << "x"
                << frame->height << " at " << frame->x << "," << frame->y << "\n";
    }
    return id;
  }

  bool expect_focused(XId box) {
    (void)QTest::qWaitFor([&] { return screen_->active_window() == box; }, 3000);
    EXPECT_EQ(screen_->active_window(), std::optional<XId>(box)) << "the box has no focus";
    return screen_->active_window() == box;
  }

  std::unique_ptr<XDesktop> screen_;
};

TEST_F(BoxOnDesktop, BoxOfAHiddenOwnerIsCentredFocusedAndTakesTheEnterKey) {
  QWidget owner;  // never shown, as the owner of the single-instance box
  bool closed_by_key = false;
  with_box({BoxKind::error, "경고", "프로그램이 이미 실행 중입니다.", &owner},
           [&](QMessageBox* box) {
             const XId id = expect_centred(box);
             if (expect_focused(id)) {
               screen_->press_keys("Return");
               closed_by_key = QTest::qWaitFor([&] { return !screen_->viewable(id); }, 3000);
             }
           });
  EXPECT_TRUE(closed_by_key) << "the Enter key did not close the box";
}

// Every box of the program goes through one handler: whatever its kind and owner, its buttons
// are large enough for a finger and far enough apart, as the window on the screen has them.
TEST_F(BoxOnDesktop, ButtonsAreSizedAndSpacedForAFinger) {
  QWidget shown_owner;
  shown_owner.resize(500, 560);
  shown_owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown_owner));
  QWidget hidden_owner;
  struct Case {
    BoxKind kind;
    QWidget* owner;
    int buttons;
  };
  const Case cases[] = {
      {BoxKind::error, &hidden_owner, 1},      {BoxKind::warning, &shown_owner, 1},
      {BoxKind::information, &shown_owner, 1}, {BoxKind::question, &hidden_owner, 2},
      {BoxKind::question, &shown_owner, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    with_box({c.kind, "오류", "확인할 내용입니다.", c.owner}, [&](QMessageBox* box) {
      const XId id = box->winId();
      // The box is shown at a first size and laid out to its own right after: the X window
      // is compared once the server has it at the size Qt gave it.
      (void)QTest::qWaitFor(
          [&] {
            const auto shown = screen_->client_rect(id);
            return screen_->viewable(id) && shown && shown->width == box->width() &&
                   shown->height == box->height();
          },
          3000);
      std::vector<QRect> rects;
      for (QAbstractButton* button : box->buttons()) {
        rects.emplace_back(button->mapTo(box, QPoint(0, 0)), button->size());
      }
      std::sort(rects.begin(), rects.end(),
                [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
      EXPECT_EQ(static_cast<int>(rects.size()), c.buttons);
      const auto client = screen_->client_rect(id);
      ASSERT_TRUE(client);
      for (const QRect& r : rects) {
        EXPECT_GE(r.width(), 96);
        EXPECT_GE(r.height(), 48);
        // Wholly inside the box as the X server shows it.
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), client->width - 1);
        EXPECT_LE(r.bottom(), client->height - 1);
      }
      for (std::size_t i = 1; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].left() - rects[i - 1].right() - 1, 16);
      }
      box->done(QMessageBox::No);
    });
  }
}

struct Answer {
  const char* name;
  const char* button;
  bool yes;
  friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

class QuestionDuringAMacro : public BoxOnDesktop, public ::testing::WithParamInterface<Answer> {};

// The paste time-out question of the LOT paste: asked on the GUI thread while the main window
// is minimised, the running popup is on top of everything and the target application has
// the focus.
TEST_P(QuestionDuringAMacro, StandsAboveThePopupWithTheFocusAndAClickAnswersIt) {
  QWidget main_window;
  main_window.setWindowTitle("main");
  main_window.resize(500, 560);
  main_window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_window));
  set_macro_host({&main_window, nullptr, nullptr, {}});
  running_macro = "LOT 스캔 붙여넣기";
  QPointer<QWidget> popup = show_running_popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  const XId popup_id = popup->winId();

  e2e::ChildProcess target(TARGET_SIM_BINARY);
  const auto target_window =
      screen_->wait_for_window("측정값 입력 (target-sim)", target.pid(), 20s);
  ASSERT_TRUE(target_window) << "the target simulator did not appear";
  ASSERT_TRUE(screen_->activate(*target_window, 5s));

  main_window.showMinimized();
  const XId main_id = main_window.winId();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->minimised(main_id); }, 3000));
  // The popup stays up, above the target.
  ASSERT_TRUE(popup && screen_->viewable(popup_id));

  bool clicked = false;
  const bool answer = with_box(paste_timeout_question(15), [&](QMessageBox* box) {
    const XId id = expect_centred(box);
    expect_focused(id);
    const auto stack = screen_->stacking_order();
    const auto box_at = std::find(stack.begin(), stack.end(), id);
    const auto popup_at = std::find(stack.begin(), stack.end(), popup_id);
    EXPECT_NE(box_at, stack.end());
    EXPECT_NE(popup_at, stack.end());
    EXPECT_GT(box_at, popup_at) << "the box is below the running popup";
    EXPECT_TRUE(screen_->viewable(popup_id)) << "the popup went away";
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() != QString::fromUtf8(GetParam().button)) continue;
      // Where the operator sees the button: the box's place as the X server has it (the
      // toolkit's may lag behind it for a moment).
      const auto client = screen_->client_rect(id);
      ASSERT_TRUE(client);
      const QPoint at = button->mapTo(box, button->rect().center());
      screen_->click(client->x + at.x(), client->y + at.y(), 50ms);
      clicked = true;
    }
    EXPECT_TRUE(clicked) << "no button " << GetParam().button;
  });
  EXPECT_EQ(answer, GetParam().yes);
  EXPECT_TRUE(popup) << "answering the box closed the popup";
}

INSTANTIATE_TEST_SUITE_P(, QuestionDuringAMacro,
                         ::testing::Values(Answer{"keep_waiting", "예", true},
                                           Answer{"stop_pasting", "아니요", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel

// Widgets need one application object for the whole run, made before any test. Listing the
// tests (done at build time, where there may be no display) needs none.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  std::unique_ptr<QApplication> app;
  std::unique_ptr<quarnel::KoreanTranslation> korean;
  if (!listing) {
    quarnel::e2e::wait_for_settled_desktop();
    app = std::make_unique<QApplication>(argc, argv);
    korean = std::make_unique<quarnel::KoreanTranslation>(quarnel::korean_translation_folders());
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
