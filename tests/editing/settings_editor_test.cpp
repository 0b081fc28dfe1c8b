/*
 * Drives real editor windows over the settings files of a scratch folder. Tests open an editor,
 * change its widgets, then press a button or call save, reset_settings or on_close; boxes_
 * supplies the answers and records the questions, and refreshes_ counts reloads. A successful save
 * updates file and live group, reloads, shows a confirmation and closes; a refused or failed one
 * leaves the editor open with its texts. Windows are deleted by the event loop after closing, so
 * tests wait with closed before they go on.
 */
#include "editing/settings_editor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "editing_fixture.h"
#include "settings/settings_json.h"

namespace quarnel::testing {
namespace {

using EditorTest = EditingTest;

// Ties one editor to its group, defaults and file. The title doubles as the key by which
// open_group_editor picks the group.
struct GroupCase {
  const char* title;
  LiveGroup* group;
  const SettingsGroup* defaults;
  std::optional<std::string> (*save)();
  const char* file;
};

// Tests refer to these by index (0, 1, 2), and the expected table in
// EachGroupShowsItsRowsWithLabelsAndControls follows the same order, so a reordering must be made
// in both.
const GroupCase kGroups[] = {
    {"작업표준 설정", &plc_settings, &default_plc_settings, save_plc_settings, "plc_settings.json"},
    {"LOT 스캔 설정", &lot_settings, &default_lot_settings, save_lot_settings, "lot_settings.json"},
    {"기타 설정", &etc_settings, &default_etc_settings, save_etc_settings, "etc_settings.json"},
};

// The QPointer becomes null when the editor is deleted, which is how closed notices it. Events are
// processed once so that the window is shown and laid out before a test reads positions.
QPointer<SettingsEditor> open(QWidget* parent, const GroupCase& g) {
  SettingsEditor* editor = open_group_editor(parent, g.title);
  QApplication::processEvents();
  return editor;
}

QPointer<SettingsEditor> open_plc(QWidget* parent) { return open(parent, kGroups[0]); }

// Null for an unknown key. It can also be null for a known one: point rows have two displays and
// no entry.
QLineEdit* entry(SettingsEditor* editor, const std::string& key) {
  const auto* row = editor->row(key);
  return row != nullptr ? row->entry : nullptr;
}

// Waits up to a second for the deletion. settle_until also delivers deferred deletes, without
// which a closed window could linger as an object.
bool closed(const QPointer<SettingsEditor>& editor) {
  return settle_until([&] { return editor.isNull(); }, 1000);
}

TEST_F(EditorTest, WindowHasItsPlaceBandRowsAndButtons) {
  QPointer<SettingsEditor> editor = open_plc(main_window_.get());
  ASSERT_TRUE(editor);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("작업표준 설정"));
  EXPECT_EQ(editor->size(), QSize(740, 600));
  // Centred across, with a third of the spare height above. On a 1920 by 1080 screen that is x =
  // (1920 - 740) / 2 = 590 and y = (1080 - 600) / 3 = 160.
  EXPECT_EQ(editor->pos(), QPoint((screen.width() - 740) / 2, (screen.height() - 600) / 3));
  // Equal limits fix the size.
  EXPECT_EQ(editor->minimumSize(), editor->maximumSize()) << "not resizable";
  // Having a parent would normally embed a widget; this one must be a window of its own and still
  // be owned.
  EXPECT_TRUE(editor->isWindow());
  EXPECT_EQ(editor->parentWidget(), main_window_.get()) << "owned by the main window";
  // Several editors can be open side by side, which WorksOnTheLiveGroupAsItIsAtEachMoment relies
  // on.
  EXPECT_FALSE(editor->isModal());

  auto* header = editor->findChild<QWidget*>("editor_header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->geometry(), QRect(0, 0, 740, 48));
  auto* title = editor->findChild<QLabel*>("editor_title");
  EXPECT_EQ(title->text(), QStringLiteral("작업표준 설정"));
  // mapTo gives the place within the editor, however deep the label is nested.
  EXPECT_EQ(title->mapTo(editor, QPoint(0, 0)).x(), 20);
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(title->font().pointSizeF(), 13);

  auto* column = editor->findChild<QWidget*>("button_column");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->width(), 130);
  // The column starts at x = 592 and y = 64, just inside the right margin of 18 and 16 below the
  // header.
  EXPECT_EQ(column->mapTo(editor, QPoint(0, 0)), QPoint(740 - 18 - 130, 48 + 16));
  EXPECT_EQ(column->height(), 600 - 48 - 16 - 16);
  auto* area = editor->settings_area();
  EXPECT_EQ(area->mapTo(editor, QPoint(0, 0)), QPoint(18, 48 + 16));
  // 558 wide from x = 18, so the area ends at 576 and leaves a gap of 16 before the buttons at
  // 592.
  EXPECT_EQ(area->width(), 740 - 18 - 18 - 16 - 130);

  auto* save = editor->findChild<QPushButton*>("save_button");
  auto* cancel = editor->findChild<QPushButton*>("cancel_button");
  auto* reset = editor->findChild<QPushButton*>("reset_button");
  EXPECT_EQ(save->text(), QStringLiteral("저  장"));
  EXPECT_EQ(cancel->text(), QStringLiteral("취  소"));
  EXPECT_EQ(reset->text(), QStringLiteral("기본값"));
  EXPECT_EQ(save->width(), 130);
  EXPECT_EQ(save->y(), 0);
  EXPECT_EQ(cancel->y(), save->height() + 6);
  // Reset sits at the bottom edge of the column, away from save and cancel at its top.
  EXPECT_EQ(reset->y() + reset->height(), column->height());
  EXPECT_TRUE(save->font().bold()) << "Big.TButton";
  EXPECT_FALSE(reset->font().bold()) << "Medium.TButton";
  editor->close();
  EXPECT_TRUE(closed(editor));
}

TEST_F(EditorTest, EachGroupShowsItsRowsWithLabelsAndControls) {
  struct Expected {
    const char* key;
    const char* label;
    ControlKind control;
    // One text for all kinds of control: "true" or "false" for a check box, "x,y" for a point row.
    const char* shown;
  };
  const std::vector<std::vector<Expected>> expected = {
      {{"default_value", "기본 측정값", ControlKind::value_choice, "이전 측정값2"},
       {"delay", "동작 지연 시간(초)", ControlKind::number_entry, "0.01"},
       {"repeat_count", "작업표준 마지막 번호", ControlKind::number_entry, "35"},
       {"use_random", "랜덤 입력 적용", ControlKind::check_box, "true"},
       {"random_range", "랜덤 범위값 (±)", ControlKind::number_entry, "2"},
       {"start_position1", "이전 측정값1 시작 좌표", ControlKind::point_row, "1616,278"},
       {"start_position2", "이전 측정값2 시작 좌표", ControlKind::point_row, "1684,273"},
       {"input_position", "입력 버튼 좌표", ControlKind::point_row, "1139,437"}},
      {{"default_type", "기본 압출 타입", ControlKind::type_choice, "3중 압출"},
       {"copy_count", "LOT 복사 횟수", ControlKind::number_entry, "5"},
       {"delay", "동작 지연 시간(초)", ControlKind::number_entry, "0.01"},
       {"maximum_paste_delay", "붙여넣기 최대 대기시간(초)", ControlKind::number_entry, "15"},
       {"input_check", "붙여넣기 입력창 확인 활성화", ControlKind::check_box, "false"},
       {"product_position", "품번 좌표", ControlKind::point_row, "341,263"},
       {"copy_position", "복사 좌표", ControlKind::point_row, "348,635"},
       {"paste_position", "붙여넣기 좌표", ControlKind::point_row, "360,524"},
       {"first_in_position", "선입 좌표", ControlKind::point_row, "967,479"}},
      {{"prevent_sleep", "화면 보호기 방지 사용", ControlKind::check_box, "false"},
       {"wake_key", "깨우기 키", ControlKind::text_entry, "shift"},
       {"wake_delay", "깨우기 대기 시간(초)", ControlKind::number_entry, "590"}},
  };
  for (std::size_t g = 0; g < 3; ++g) {
    QPointer<SettingsEditor> editor = open(main_window_.get(), kGroups[g]);
    ASSERT_TRUE(editor);
    const auto& rows = editor->rows();
    // Must stop on a mismatch, since the loop below indexes expected[g] by row.
    ASSERT_EQ(rows.size(), expected[g].size()) << kGroups[g].title;
    int last_y = -1;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const auto& row = rows[k];
      const auto& want = expected[g][k];
      EXPECT_EQ(row.field.key, want.key);
      EXPECT_EQ(row.label, QString::fromUtf8(want.label));
      EXPECT_EQ(row.field.control, want.control) << want.key;
      QString shown;
      QWidget* control = nullptr;
      // The pointer that is set tells what the row was built from. The last branch is the point
      // row, recognised by having no choice, check box or entry.
      if (row.choice) {
        shown = row.choice->currentText();
        control = row.choice;
      } else if (row.check) {
        shown = row.check->isChecked() ? "true" : "false";
        control = row.check;
      } else if (row.entry) {
        shown = row.entry->text();
        control = row.entry;
      } else {
        shown = row.x_display->text() + "," + row.y_display->text();
        control = row.x_display;
        EXPECT_TRUE(row.x_display->isReadOnly());
        EXPECT_TRUE(row.y_display->isReadOnly());
        EXPECT_EQ(row.capture->text(), QStringLiteral("캡처"));
        // Measured in zeros of the button's own font, so the limit follows the font size instead
        // of being a fixed number of pixels.
        EXPECT_GE(row.capture->width(),
                  11 * QFontMetrics(row.capture->font()).horizontalAdvance(QLatin1Char('0')))
            << want.key << ": as wide as a themed button, room for a finger";
        // The button's right edge in viewport coordinates; anything beyond the viewport's width
        // would be clipped.
        const int right =
            row.capture->mapTo(editor->settings_area()->viewport(), QPoint(row.capture->width(), 0))
                .x();
        EXPECT_LE(right, editor->settings_area()->viewport()->width())
            << want.key << ": the capture button is not cut off";
      }
      EXPECT_EQ(shown, QString::fromUtf8(want.shown)) << want.key;
      // Taken relative to the editor, so that rows can be compared whatever containers they sit
      // in.
      const int y = control->mapTo(editor, QPoint(0, 0)).y();
      EXPECT_GT(y, last_y) << want.key << " comes below the row before";
      last_y = y;
    }
    editor->close();
    EXPECT_TRUE(closed(editor));
  }
  EXPECT_TRUE(boxes_.boxes.empty()) << "untouched editors close without a question";
}

// The question depends on the values, not on whether a widget was touched. "035" still reads as 35
// and a box clicked twice is back where it was, so neither asks; "abc" cannot be read as a number
// and does.
TEST_F(EditorTest, CloseAsksOnlyAboutRealChanges) {
  struct Case {
    const char* what;
    std::function<void(SettingsEditor*)> change;
    bool asks;
  };
  const Case cases[] = {
      {"nothing", [](SettingsEditor*) {}, false},
      {"same number with leading zero",
       [](SettingsEditor* e) { entry(e, "repeat_count")->setText("035"); }, false},
      {"check box toggled twice",
       [](SettingsEditor* e) {
         e->row("use_random")->check->click();
         e->row("use_random")->check->click();
       },
       false},
      {"another number", [](SettingsEditor* e) { entry(e, "repeat_count")->setText("36"); }, true},
      {"text that does not parse", [](SettingsEditor* e) { entry(e, "delay")->setText("abc"); },
       true},
      {"choice", [](SettingsEditor* e) { e->row("default_value")->choice->setCurrentIndex(0); },
       true},
  };
  const std::string before = file_text("plc_settings.json");
  for (const auto& c : cases) {
    // The recorder keeps boxes for the whole test, so it is emptied to count those of one case.
    boxes_.boxes.clear();
    QPointer<SettingsEditor> editor = open_plc(main_window_.get());
    c.change(editor);
    if (c.asks) {
      // The first attempt is answered with no, to see the editor survive; the second, further
      // down, with yes.
      boxes_.answers = {false};
      QTest::mouseClick(editor->findChild<QPushButton*>("cancel_button"), Qt::LeftButton);
      ASSERT_EQ(boxes_.boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes_.boxes[0],
                (BoxRequest{BoxKind::question, "변경사항 확인",
                            "저장하지 않은 변경사항이 있습니다.\n정말 닫으시겠습니까?", editor}))
          << c.what;
      QApplication::processEvents();
      // The pointer is tested first, because a deleted editor could not be asked whether it is
      // visible.
      EXPECT_TRUE(editor && editor->isVisible()) << c.what << ": no keeps the editor open";
      boxes_.answers = {true};
      editor->close();  // the close box asks the same question
      // One box per attempt: the refused cancel and the accepted close.
      EXPECT_EQ(boxes_.boxes.size(), 2u) << c.what;
    } else {
      QTest::mouseClick(editor->findChild<QPushButton*>("cancel_button"), Qt::LeftButton);
      EXPECT_TRUE(boxes_.boxes.empty()) << c.what;
    }
    EXPECT_TRUE(closed(editor)) << c.what;
  }
  // Closing by either answer leaves the file, the live group and the reload count alone.
  EXPECT_EQ(file_text("plc_settings.json"), before);
  EXPECT_EQ(*plc_settings.get(), default_plc_settings);
  EXPECT_EQ(refreshes_, 0);
}

// Follows one save through all its effects. The texts are chosen to need conversion: "1" becomes
// 1.0 in the decimal field, and full-width digits between spaces become the integer 40.
TEST_F(EditorTest, SaveStoresWritesReloadsConfirmsAndCloses) {
  QPointer<SettingsEditor> editor = open_plc(main_window_.get());
  editor->row("default_value")->choice->setCurrentIndex(0);
  entry(editor, "delay")->setText("1");
  entry(editor, "repeat_count")->setText(" ４０ ");
  editor->row("use_random")->check->click();
  // The display is read-only for the operator but not for code, so this puts in a new coordinate
  // without a capture.
  editor->row("input_position")->x_display->setText("-1280");
  // -1 marks that no box has appeared; the recorder runs on_box while the box is being shown, so
  // the count is taken at that moment and not after the save.
  int refreshes_when_box = -1;
  boxes_.on_box = [&](const BoxRequest&) { refreshes_when_box = refreshes_; };
  QTest::mouseClick(editor->findChild<QPushButton*>("save_button"), Qt::LeftButton);

  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0], (BoxRequest{BoxKind::information, "저장 완료",
                                         "설정이 저장되었습니다.", editor.data()}));
  EXPECT_EQ(refreshes_when_box, 1) << "the reload comes before the confirmation";
  EXPECT_TRUE(closed(editor));
  // The whole file is compared: CRLF line ends, no indentation, one array element per line, and
  // the keys in the group's order. The delay must read 1.0 and not 1.
  EXPECT_EQ(file_text("plc_settings.json"),
            "{\r\n\"default_value\": \"이전 측정값1\",\r\n\"delay\": 1.0,\r\n\"repeat_count\": 40,"
            "\r\n\"use_random\": false,\r\n\"random_range\": 2,\r\n\"start_position1\": [\r\n1616,"
            "\r\n278\r\n],\r\n\"start_position2\": [\r\n1684,\r\n273\r\n],\r\n\"input_position\": "
            "[\r\n-1280,\r\n437\r\n]\r\n}");
  EXPECT_EQ(*plc_settings.value("delay"), Value(1.0));
  // Checked apart from the value, because a 1 in the file would load as an integer and the field
  // would then stop taking fractions.
  EXPECT_TRUE(plc_settings.value("delay")->is_double());

  // Opened again, the decimal shows as 1.0.
  QPointer<SettingsEditor> again = open_plc(main_window_.get());
  EXPECT_EQ(entry(again, "delay")->text(), QStringLiteral("1.0"));
  EXPECT_EQ(again->row("input_position")->x_display->text(), QStringLiteral("-1280"));
  again->close();
  EXPECT_TRUE(closed(again));
}

// A refusal is all or nothing: a single bad row keeps the other fields from being stored as well,
// and the operator's text stays in place to be corrected.
TEST_F(EditorTest, FieldsTheSaveCannotTakeAreRefusedNamingEachRow) {
  struct Case {
    std::size_t group;
    const char* key;
    const char* text;
    const char* line;  // the box's line for the row
  };
  const Case cases[] = {
      {0, "repeat_count", "abc", "\"작업표준 마지막 번호\": 정수를 입력하세요."},
      {0, "delay", "", "\"동작 지연 시간(초)\": 숫자를 입력하세요."},
      {1, "delay", "..6", "\"동작 지연 시간(초)\": 숫자를 입력하세요."},
      {2, "wake_delay", "100000000000000000000",
       "\"깨우기 대기 시간(초)\": 너무 큰 수입니다. 더 작은 정수를 입력하세요."},
      {2, "wake_key", "shiftt",
       "\"깨우기 키\": 알 수 없는 키 이름입니다. 예: shift, ctrl, alt, space, enter, f1 ~ f24"},
      // Numbers that would make a macro send keys without waiting, or count for ever.
      {0, "delay", "-0.01", "\"동작 지연 시간(초)\": 0 이상의 숫자를 입력하세요."},
      {0, "delay", "-inf", "\"동작 지연 시간(초)\": 0 이상의 숫자를 입력하세요."},
      {0, "repeat_count", "-3", "\"작업표준 마지막 번호\": 0 이상의 숫자를 입력하세요."},
      {1, "maximum_paste_delay", "-15",
       "\"붙여넣기 최대 대기시간(초)\": 0 이상의 숫자를 입력하세요."},
      {1, "delay", "NaN", "\"동작 지연 시간(초)\": 0 이상의 숫자를 입력하세요."},
      {1, "copy_count", "-1", "\"LOT 복사 횟수\": 0 이상의 숫자를 입력하세요."},
      {2, "wake_delay", "-1", "\"깨우기 대기 시간(초)\": 0 이상의 숫자를 입력하세요."},
  };
  for (const auto& c : cases) {
    // Adds the typed text to failure messages, since several cases share a key.
    SCOPED_TRACE(c.text);
    const GroupCase& g = kGroups[c.group];
    const std::string file_before = file_text(g.file);
    boxes_.boxes.clear();
    QPointer<SettingsEditor> editor = open(main_window_.get(), g);
    entry(editor, c.key)->setText(QString::fromUtf8(c.text));
    // Calls the save directly instead of clicking the button.
    editor->save();
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(
        boxes_.boxes[0],
        (BoxRequest{BoxKind::error, "오류",
                    std::string("다음 항목의 값이 올바르지 않아 저장하지 않았습니다.\n") + c.line,
                    editor.data()}));
    QApplication::processEvents();
    EXPECT_TRUE(editor && editor->isVisible()) << "the editor stays open";
    EXPECT_EQ(entry(editor, c.key)->text(), QString::fromUtf8(c.text)) << "the field keeps it";
    EXPECT_EQ(file_text(g.file), file_before) << "nothing is written";
    // The live group still equals the defaults, so no case can influence the next one.
    EXPECT_EQ(*g.group->get(), *g.defaults) << "nothing is stored";
    // The refused text is an unsaved change, so closing asks and needs a yes.
    boxes_.answers = {true};
    editor->on_close();
    EXPECT_TRUE(closed(editor));
  }
  EXPECT_EQ(refreshes_, 0);

  // One box names every such row, in the editor's order.
  boxes_.boxes.clear();
  QPointer<SettingsEditor> editor = open_plc(main_window_.get());
  // Changed in the reverse of the row order, to show that the box follows the rows.
  entry(editor, "random_range")->setText("-1");
  entry(editor, "delay")->setText("abc");
  editor->save();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            "다음 항목의 값이 올바르지 않아 저장하지 않았습니다.\n"
            "\"동작 지연 시간(초)\": 숫자를 입력하세요.\n"
            "\"랜덤 범위값 (±)\": 0 이상의 숫자를 입력하세요.");
  boxes_.answers = {true};
  editor->on_close();
  EXPECT_TRUE(closed(editor));
}

// Reset is a change to the fields like typing: it needs a yes, touches neither group nor file, and
// takes effect through a later save. Keys without a default are left as they are in the field.
TEST_F(EditorTest, ResetPutsDefaultsIntoTheFieldsOnly) {
  // A file with other values and a key that the defaults lack.
  SettingsGroup changed = default_plc_settings;
  set_value(changed, "repeat_count", Value(12));
  set_value(changed, "use_random", Value(false));
  set_value(changed, "start_position1", Value(Array{1, 2}));
  set_value(changed, "my_key", Value(7));
  write_file("plc_settings.json", settings_json_text(changed));
  // Loads the file just written, so that group and file start out equal and the editor opens on
  // the changed values.
  load_all_settings();
  const std::string file_before = file_text("plc_settings.json");

  QPointer<SettingsEditor> editor = open_plc(main_window_.get());
  ASSERT_NE(editor->row("my_key"), nullptr);
  // A key without a label of its own is shown by its key, and its control still follows from the
  // value: 7 is a number.
  EXPECT_EQ(editor->row("my_key")->label, QStringLiteral("my_key"));
  EXPECT_EQ(editor->row("my_key")->field.control, ControlKind::number_entry);
  entry(editor, "my_key")->setText("8");

  boxes_.answers = {false};
  editor->reset_settings();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0], (BoxRequest{BoxKind::question, "기본값 확인",
                                         "현재 설정을 초기값으로 되돌리시겠습니까?", editor}));
  EXPECT_EQ(entry(editor, "repeat_count")->text(), QStringLiteral("12")) << "no: nothing";

  // The queued no has been used up, and with an empty queue the recorder answers yes.
  QTest::mouseClick(editor->findChild<QPushButton*>("reset_button"), Qt::LeftButton);
  EXPECT_EQ(entry(editor, "repeat_count")->text(), QStringLiteral("35"));
  EXPECT_TRUE(editor->row("use_random")->check->isChecked());
  EXPECT_EQ(editor->row("start_position1")->x_display->text(), QStringLiteral("1616"));
  EXPECT_EQ(editor->row("start_position1")->y_display->text(), QStringLiteral("278"));
  // 8 was typed before the reset and is neither a default nor the stored 7, so it shows that the
  // field was left alone.
  EXPECT_EQ(entry(editor, "my_key")->text(), QStringLiteral("8")) << "no default: kept";
  EXPECT_EQ(*plc_settings.value("repeat_count"), Value(12)) << "nothing stored";
  EXPECT_EQ(file_text("plc_settings.json"), file_before);

  // Cancelling now asks, and yes leaves group and file as they were.
  boxes_.answers = {true};
  // The fields now hold defaults while the group holds the changed values, so this counts as
  // unsaved work.
  editor->on_close();
  EXPECT_EQ(boxes_.boxes.back().title, "변경사항 확인");
  EXPECT_TRUE(closed(editor));
  EXPECT_EQ(file_text("plc_settings.json"), file_before);
  EXPECT_EQ(*plc_settings.value("repeat_count"), Value(12));

  // Reset and save: the defaults reach group and file; the further key keeps its field.
  QPointer<SettingsEditor> second = open_plc(main_window_.get());
  // No answer is queued, so the question is answered with yes.
  second->reset_settings();
  second->save();
  EXPECT_TRUE(closed(second));
  SettingsGroup expected = default_plc_settings;
  // 7 and not 8: the 8 was thrown away with the first editor, and this one opened on the stored
  // value.
  set_value(expected, "my_key", Value(7));
  EXPECT_EQ(file_text("plc_settings.json"), settings_json_text(expected));
}

// Fields are filled when the editor opens and are not updated later, while comparing and saving
// use the live group of that moment. When something else changes the group meanwhile, the editor's
// fields win on saving.
TEST_F(EditorTest, WorksOnTheLiveGroupAsItIsAtEachMoment) {
  QPointer<SettingsEditor> editor = open_plc(main_window_.get());
  // The work-standard copy stores the row count while the editor is open.
  SettingsGroup by_copy = *plc_settings.get();
  set_value(by_copy, "repeat_count", Value(40));
  plc_settings.replace(by_copy);
  save_plc_settings();
  EXPECT_EQ(entry(editor, "repeat_count")->text(), QStringLiteral("35")) << "not shown";
  // Nothing was typed, but the field says 35 and the group now holds 40.
  EXPECT_TRUE(editor->check_changes());
  editor->save();
  EXPECT_TRUE(closed(editor));
  EXPECT_EQ(*plc_settings.value("repeat_count"), Value(35)) << "the field is written over it";

  // Two editors of different groups: the first save reloads all groups, the second still
  // stores its own values in its group and file.
  QPointer<SettingsEditor> plc = open_plc(main_window_.get());
  QPointer<SettingsEditor> lot = open(main_window_.get(), kGroups[1]);
  entry(plc, "delay")->setText("0.2");
  entry(lot, "copy_count")->setText("9");
  // This save reloads all groups from their files. The 9 typed in the other editor exists just in
  // its widget, so the reload cannot take it away.
  plc->save();
  lot->save();
  EXPECT_TRUE(closed(plc));
  EXPECT_TRUE(closed(lot));
  EXPECT_EQ(*plc_settings.value("delay"), Value(0.2));
  EXPECT_EQ(*lot_settings.value("copy_count"), Value(9));
  EXPECT_NE(file_text("lot_settings.json").find("\"copy_count\": 9,"), std::string::npos);
  EXPECT_NE(file_text("plc_settings.json").find("\"delay\": 0.2,"), std::string::npos);

  // Two editors of one group: the later save writes its fields over the earlier one's.
  QPointer<SettingsEditor> first = open_plc(main_window_.get());
  QPointer<SettingsEditor> second = open_plc(main_window_.get());
  entry(first, "random_range")->setText("4");
  entry(second, "repeat_count")->setText("20");
  first->save();
  second->save();
  // The second editor opened while random_range was 2 and writes all its fields, so the 4 saved by
  // the first is replaced. Its own 20 remains.
  EXPECT_EQ(*plc_settings.value("random_range"), Value(2));
  EXPECT_EQ(*plc_settings.value("repeat_count"), Value(20));
  // One reload for each of the five editor saves above; the direct save_plc_settings call causes
  // none.
  EXPECT_EQ(refreshes_, 5);
}

// Values the editor would not offer itself must pass through unharmed: opening and saving without
// a change has to give the same file.
TEST_F(EditorTest, StoredChoiceOutsideTheListIsShownAndKept) {
  SettingsGroup odd = default_lot_settings;
  set_value(odd, "default_type", Value("5중 압출"));
  set_value(odd, "delay", Value("fast"));  // a hand-edited text where a number belongs
  write_file("lot_settings.json", settings_json_text(odd));
  load_all_settings();
  QPointer<SettingsEditor> editor = open(main_window_.get(), kGroups[1]);
  EXPECT_EQ(editor->row("default_type")->choice->currentText(), QStringLiteral("5중 압출"));
  // The control follows the stored text, not the usual kind of the key. As a text entry, "fast" is
  // not read as a number and the save accepts it.
  EXPECT_EQ(editor->row("delay")->field.control, ControlKind::text_entry);
  EXPECT_FALSE(editor->check_changes());
  editor->save();
  EXPECT_TRUE(closed(editor));
  EXPECT_EQ(file_text("lot_settings.json"), settings_json_text(odd));
}

TEST_F(EditorTest, ManyFurtherKeysScrollWithWideScrollbars) {
  SettingsGroup many = default_etc_settings;
  // Forty keys without defaults, more than the fixed window height can show.
  for (int k = 0; k < 40; ++k) set_value(many, "extra_" + std::to_string(k), Value(k));
  write_file("etc_settings.json", settings_json_text(many));
  load_all_settings();
  QPointer<SettingsEditor> editor = open(main_window_.get(), kGroups[2]);
  // The 3 known keys plus 40 further ones.
  ASSERT_EQ(editor->rows().size(), 43u);
  QScrollBar* bar = editor->settings_area()->verticalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), 30);
  EXPECT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // Lets the scroll take effect before the position is read.
  QApplication::processEvents();
  QLineEdit* last = entry(editor, "extra_39");
  // In viewport coordinates, a row is fully visible when its top is at least 0 and its bottom is
  // no lower than the viewport's height.
  const QPoint in_view = last->mapTo(editor->settings_area()->viewport(), QPoint(0, 0));
  EXPECT_GE(in_view.y(), 0);
  EXPECT_LE(in_view.y() + last->height(), editor->settings_area()->viewport()->height());
  editor->close();
  EXPECT_TRUE(closed(editor));
}

TEST_F(EditorTest, FailedSaveShowsTheReasonAndKeepsTheEditorOpenWithItsValues) {
  // A folder in the file's place: no write can replace it.
  std::filesystem::remove(folder_.path() / "etc_settings.json");
  // Made after the file is removed, because both cannot share a name.
  std::filesystem::create_directory(folder_.path() / "etc_settings.json");
  QPointer<SettingsEditor> editor = open(main_window_.get(), kGroups[2]);
  entry(editor, "wake_delay")->setText("100");
  editor->row("prevent_sleep")->check->click();
  ::testing::internal::CaptureStdout();
  editor->save();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // rfind with start position 0 can match just at the beginning, so this tests for the prefix.
  ASSERT_EQ(printed.rfind("설정 저장 실패: ", 0), 0u) << printed;
  // The system's wording differs between platforms, so it is cut out of the printed line, without
  // the prefix and the final newline, and then expected in the box.
  const std::string system_text =
      printed.substr(std::string("설정 저장 실패: ").size(),
                     printed.size() - std::string("설정 저장 실패: ").size() - 1);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0],
            (BoxRequest{BoxKind::error, "오류",
                        "설정 파일 \"etc_settings.json\"을(를) 저장하지 못했습니다. 같은 이름의 "
                        "폴더가 있습니다.\n(" +
                            system_text +
                            ")\n입력한 값은 편집 창에 그대로 있습니다. 문제를 해결한 뒤 다시 "
                            "저장하세요.",
                        editor.data()}));
  QApplication::processEvents();
  ASSERT_TRUE(editor && editor->isVisible()) << "the editor stays open";
  EXPECT_EQ(entry(editor, "wake_delay")->text(), QStringLiteral("100"));
  EXPECT_TRUE(editor->row("prevent_sleep")->check->isChecked());
  EXPECT_EQ(refreshes_, 0) << "nothing is reloaded over the fields";
  // The typed 100 must not reach the live group when the write fails, or memory and file would
  // disagree.
  EXPECT_EQ(*etc_settings.get(), default_etc_settings) << "memory stays as the file is";
  EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "etc_settings.json"));

  // Once the cause is gone, the same values save.
  std::filesystem::remove(folder_.path() / "etc_settings.json");
  // Drops the error box, so that the next count covers the second attempt alone.
  boxes_.boxes.clear();
  editor->save();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].title, "저장 완료");
  EXPECT_TRUE(closed(editor));
  EXPECT_EQ(*etc_settings.value("wake_delay"), Value(100));
  EXPECT_EQ(*etc_settings.value("prevent_sleep"), Value(true));
  // Counts the successful save; the failed one did not reload.
  EXPECT_EQ(refreshes_, 1);
}

// Follows one keypad through opening, typing and closing. There is a single slot for it,
// TouchKeypad::instance(), which must be empty again before another field can open one.
TEST_F(EditorTest, NumberFieldsOpenTheKeypadOnAPrimaryPress) {
  QPointer<SettingsEditor> editor = open_plc(main_window_.get());
  QLineEdit* delay = entry(editor, "delay");
  editor->activateWindow();
  // The later check of the focus widget needs an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  QTest::mouseClick(delay, Qt::RightButton);
  EXPECT_EQ(TouchKeypad::instance(), nullptr) << "only button 1 opens it";
  // The cursor stands behind the four characters of "0.01", so the move to 0 after the next press
  // is visible.
  ASSERT_EQ(delay->cursorPosition(), 4);
  // Pressed 2 pixels from the left edge, in front of the first character.
  QTest::mouseClick(delay, Qt::LeftButton, {}, QPoint(2, delay->height() / 2));
  TouchKeypad* keypad = TouchKeypad::instance();
  ASSERT_NE(keypad, nullptr);
  EXPECT_EQ(keypad->label(), QStringLiteral("동작 지연 시간(초)"));
  // Owned by the editor, so it goes when the editor goes.
  EXPECT_EQ(keypad->window()->parentWidget(), editor.data());
  EXPECT_EQ(keypad->display()->text(), QStringLiteral("0.01"));
  // The entry still handles the press itself: the text cursor went where it was pressed.
  EXPECT_EQ(delay->cursorPosition(), 0);
  EXPECT_EQ(editor->focusWidget(), delay);

  // A second number field opens nothing while the keypad is open.
  QTest::mouseClick(entry(editor, "repeat_count"), Qt::LeftButton);
  EXPECT_EQ(TouchKeypad::instance(), keypad);
  // The first key replaces the "0.01" on the display instead of being added to it; the field ends
  // up with "5".
  QTest::mouseClick(keypad->key("5"), Qt::LeftButton);
  QTest::mouseClick(keypad->key("입  력"), Qt::LeftButton);
  EXPECT_EQ(delay->text(), QStringLiteral("5"));
  EXPECT_TRUE(settle_until([] { return TouchKeypad::instance() == nullptr; }));

  // Closing the editor closes its keypad and frees the slot.
  QTest::mouseClick(entry(editor, "random_range"), Qt::LeftButton);
  // Watches the keypad's window through a QPointer, to see that it is really destroyed and not
  // just hidden.
  QPointer<QWidget> keypad_window = TouchKeypad::instance()->window();
  // The delay now reads 5 and was not saved, so closing asks and gets a yes.
  boxes_.answers = {true};
  editor->on_close();
  EXPECT_TRUE(closed(editor));
  EXPECT_TRUE(keypad_window.isNull());
  EXPECT_EQ(TouchKeypad::instance(), nullptr);

  // The text entry of wake_key gets no keypad.
  QPointer<SettingsEditor> etc = open(main_window_.get(), kGroups[2]);
  // Shows that the keypad depends on the row's control: wake_key is a text entry, while wake_delay
  // below is a number entry and opens it.
  QTest::mouseClick(entry(etc, "wake_key"), Qt::LeftButton);
  EXPECT_EQ(TouchKeypad::instance(), nullptr);
  QTest::mouseClick(entry(etc, "wake_delay"), Qt::LeftButton);
  EXPECT_NE(TouchKeypad::instance(), nullptr);
  etc->close();
  EXPECT_TRUE(closed(etc));
  // Waits for the slot to empty, so that this keypad does not outlast the test.
  EXPECT_TRUE(settle_until([] { return TouchKeypad::instance() == nullptr; }));
}

}  // namespace
}  // namespace quarnel::testing
