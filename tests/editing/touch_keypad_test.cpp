/*
 * Drives the on-screen keypad with simulated mouse and keyboard input and checks its geometry, the
 * text it hands back and the rule that one keypad exists at a time. A test opens the keypad
 * through open_keypad with a target, a line edit or a TextVar, and finds it again through
 * TouchKeypad::instance(). Key presses change the display, and the enter key 입  력 copies the
 * display to the target. The instance slot is shared by the whole process, so a keypad has to be
 * gone before the next one can open.
 */
#include "editing/touch_keypad.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "editing_fixture.h"
#include "platform/text_var.h"

namespace quarnel::testing {
namespace {

class KeypadTest : public EditingTest {
 protected:
  void TearDown() override {
    // A test may end with its keypad still open, and the next test would then find that one in the
    // slot. It is closed before the base fixture is torn down; a null instance means it has
    // already gone.
    if (TouchKeypad* open = TouchKeypad::instance()) open->close();
    EditingTest::TearDown();
  }

  // A keypad over the main window stand-in for a field holding `text`.
  TouchKeypad* open_for(QLineEdit& field, const QString& text) {
    // The text goes in before the keypad opens, because the display starts with what the target
    // holds at that point.
    field.setText(text);
    open_keypad(line_edit_target(&field), main_window_.get(),
                QStringLiteral("작업표준 마지막 번호"));
    // Handles the pending show and layout events, so that positions and sizes read by the caller
    // are settled.
    QApplication::processEvents();
    return TouchKeypad::instance();
  }

  static void press(TouchKeypad* keypad, const QString& key) {
    QPushButton* button = keypad->key(key);
    // ASSERT_NE returns from this helper and not from the calling test, which carries on with the
    // failure recorded.
    ASSERT_NE(button, nullptr) << key.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  static bool gone() {
    // Polls instead of checking once, so a close that takes effect some time after the click still
    // counts; false means the slot was still taken at the limit.
    return settle_until([] { return TouchKeypad::instance() == nullptr; }, 1000);
  }

  // As a fixture member it is destroyed after TearDown has closed the keypad whose target points
  // at it.
  QLineEdit field_;
};

TEST_F(KeypadTest, WindowCoversTheMainWindowsStartRectangleWithLargeKeys) {
  TouchKeypad* keypad = open_for(field_, "35");
  ASSERT_NE(keypad, nullptr);
  QWidget* window = keypad->window();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("작업표준 마지막 번호"));
  EXPECT_EQ(window->size(), QSize(500, 560));
  // Centred across, with a third of the spare height above. On a 1920 by 1080 screen that is x =
  // 1420 / 2 = 710 and y = 520 / 3 = 173 in integer division.
  EXPECT_EQ(window->pos(), QPoint((screen.width() - 500) / 2, (screen.height() - 560) / 3));
  // Equal limits mean the user cannot resize the window, which the fixed cell sizes below rely on.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->parentWidget(), main_window_.get());

  auto* header = window->findChild<QLabel*>("keypad_header");
  EXPECT_EQ(header->geometry(), QRect(0, 0, 500, 44));
  EXPECT_EQ(header->text(), QStringLiteral("작업표준 마지막 번호"));
  EXPECT_EQ(header->alignment(), Qt::AlignCenter);

  // Keys are looked up by their exact caption, so the two spaces inside 입  력 and 취  소 matter.
  const QStringList layout[6] = {{"7", "8", "9"},    {"4", "5", "6"}, {"1", "2", "3"},
                                 {"0", ".", "지움"}, {"입  력"},      {"취  소"}};
  // The body keeps a 10 px margin on both sides, which leaves 480 px and columns of 160. With 2 px
  // of padding around each key, a digit key is 156 wide and the three start at x = 12, 172 and
  // 332.
  const int column_width = (500 - 20) / 3;
  // Starting from the display's top makes the first pass of the loop require that the digits lie
  // below the display.
  int row_top = keypad->display()->mapTo(window, QPoint(0, 0)).y();
  for (int r = 0; r < 6; ++r) {
    int top = -1;
    for (int c = 0; c < layout[r].size(); ++c) {
      QPushButton* key = keypad->key(layout[r][c]);
      ASSERT_NE(key, nullptr) << layout[r][c].toStdString();
      const QRect at(key->mapTo(window, QPoint(0, 0)), key->size());
      // The 4 adds back the padding above and below, so the key itself may be as low as 56 px.
      EXPECT_GE(at.height() + 4, 60) << "cell of at least 60 px: " << layout[r][c].toStdString();
      EXPECT_EQ(key->font().pointSizeF(), 20) << "Keypad.TButton";
      if (layout[r].size() == 1) {
        EXPECT_EQ(at.width(), 500 - 20 - 4) << "across all three columns";
      } else {
        EXPECT_NEAR(at.width(), column_width - 4, 1) << "three equal columns";
        EXPECT_NEAR(at.x(), 10 + 2 + c * column_width, 1);
      }
      // The first key of a row sets the reference, -1 meaning not measured yet, and the others
      // must match it.
      if (top < 0) top = at.y();
      EXPECT_EQ(at.y(), top) << "one row";
    }
    EXPECT_GT(top, row_top);
    row_top = top;
  }
  // Key bottom plus 2 px padding plus 10 px margin must reach 560, so the cancel key has to end at
  // y = 548.
  EXPECT_EQ(keypad->key("취  소")->mapTo(window, QPoint(0, 0)).y() +
                keypad->key("취  소")->height() + 2 + 10,
            560)
      << "the grid fills the body";
  EXPECT_EQ(keypad->display()->font().pointSizeF(), 24);
  EXPECT_EQ(keypad->display()->alignment(), Qt::AlignCenter);
  EXPECT_EQ(keypad->display()->text(), QStringLiteral("35"));
}

TEST_F(KeypadTest, KeysReplaceThenAppendAndEnterPutsTheDisplayInTheTarget) {
  struct Case {
    const char* what;
    QString start;
    std::function<void(TouchKeypad*)> keys;
    QString target_after;
  };
  // Each row sets the field afresh and must leave the keypad closed. In the first, 4 replaces the
  // initial 35 and 0 is appended, which gives 40.
  const Case cases[] = {
      {"first press replaces", "35",
       [](TouchKeypad* k) {
         press(k, "4");
         press(k, "0");
         press(k, "입  력");
       },
       "40"},
      {"clear then enter", "35",
       [](TouchKeypad* k) {
         // Clearing empties the display, and enter then writes that empty text instead of keeping
         // 35.
         press(k, "지움");
         press(k, "입  력");
       },
       ""},
      {"clear keeps replace-on-first-press", "35",
       [](TouchKeypad* k) {
         press(k, "지움");
         press(k, "7");
         press(k, "입  력");
       },
       "7"},
      {"enter alone gives the text back", "35", [](TouchKeypad* k) { press(k, "입  력"); }, "35"},
      {"two points are accepted", "1",
       [](TouchKeypad* k) {
         // The first point replaces the 1 and the second is appended; enter does not check that
         // the text is a number.
         press(k, ".");
         press(k, ".");
         press(k, "입  력");
       },
       ".."},
      {"typed text still replaced by the first key", "35",
       [](TouchKeypad* k) {
         // Text from a real keyboard does not use up the first press, so the 2 replaces everything
         // on the display, typed digits included.
         QTest::keyClicks(k->display(), "99");
         EXPECT_TRUE(k->first_input());
         press(k, "2");
         press(k, "입  력");
       },
       "2"},
      {"cancel leaves the target", "35",
       [](TouchKeypad* k) {
         press(k, "8");
         press(k, "취  소");
       },
       "35"},
      {"close box leaves the target", "35",
       [](TouchKeypad* k) {
         press(k, "8");
         // Closing the window bypasses both bottom keys and must act like cancel: the 8 stays on
         // the display and never reaches the field.
         k->window()->close();
       },
       "35"},
  };
  for (const auto& c : cases) {
    TouchKeypad* keypad = open_for(field_, c.start);
    ASSERT_NE(keypad, nullptr) << c.what;
    c.keys(keypad);
    // Without this wait the next open_for could get the old keypad back, still showing the
    // previous row's text.
    EXPECT_TRUE(gone()) << c.what << ": the keypad closes and frees its slot";
    EXPECT_EQ(field_.text(), c.target_after) << c.what;
  }
}

TEST_F(KeypadTest, OnlyOneKeypadInTheWholeProgram) {
  TouchKeypad* keypad = open_for(field_, "35");
  ASSERT_NE(keypad, nullptr);
  QLineEdit other;
  other.setText("1");
  open_keypad(line_edit_target(&other), main_window_.get(), QStringLiteral("다른 입력"));
  // The constructor refuses as well, whoever calls it.
  TouchKeypad direct(nullptr, line_edit_target(&other));
  // A refused object has no window, and the check after it shows that it did not take over the
  // slot either.
  EXPECT_EQ(direct.window(), nullptr);
  EXPECT_EQ(TouchKeypad::instance(), keypad);
  int keypads = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    keypads += w->objectName() == "touch_keypad" && w->isVisible();
  }
  EXPECT_EQ(keypads, 1);
  press(keypad, "5");
  press(keypad, "입  력");
  EXPECT_EQ(field_.text(), QStringLiteral("5")) << "the open keypad kept its target";
  EXPECT_EQ(other.text(), QStringLiteral("1"));
  ASSERT_TRUE(gone());
  // Once the slot is free, the target refused before is accepted; leaving out the title selects
  // the default one.
  open_keypad(line_edit_target(&other), main_window_.get());
  ASSERT_NE(TouchKeypad::instance(), nullptr);
  EXPECT_EQ(TouchKeypad::instance()->label(), QStringLiteral("숫자 입력")) << "default title";
}

TEST_F(KeypadTest, RepeatCountFieldIsFilledThroughItsSharedText) {
  TextVar repeat_count("35");
  open_keypad(text_var_target(repeat_count), main_window_.get(),
              QStringLiteral("작업표준 마지막 번호"));
  TouchKeypad* keypad = TouchKeypad::instance();
  ASSERT_NE(keypad, nullptr);
  EXPECT_EQ(keypad->display()->text(), QStringLiteral("35"));
  press(keypad, "1");
  press(keypad, "2");
  press(keypad, "입  력");
  EXPECT_EQ(repeat_count.get(), "12");
}

TEST_F(KeypadTest, ClosingTheOwnerClosesTheKeypadAndFreesTheSlot) {
  auto owner = std::make_unique<QWidget>();
  owner->show();
  open_keypad(line_edit_target(&field_), owner.get());
  ASSERT_NE(TouchKeypad::instance(), nullptr);
  // QPointer turns null when its widget is destroyed, so it can still be examined after the owner
  // is gone, where a raw pointer would dangle.
  QPointer<QWidget> window = TouchKeypad::instance()->window();
  // Destroying a parent widget destroys its children at once, so the slot must be empty without
  // any wait.
  owner.reset();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(TouchKeypad::instance(), nullptr);
  open_keypad(line_edit_target(&field_), main_window_.get());
  EXPECT_NE(TouchKeypad::instance(), nullptr);
}

}  // namespace
}  // namespace quarnel::testing
