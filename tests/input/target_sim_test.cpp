// The simulator's rules and widgets without a real desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <regex>
#include <sstream>

#include "measurement_panel.h"
#include "measurement_protocol.h"
#include "off_gui.h"
#include "qt_printers.h"
#include "sim_record.h"
#include "sim_values.h"

namespace quarnel::sim {
namespace {

// Drives the protocol with a script of steps and records what it reports.
struct ProtocolRun {
  // Scripts count these rows from 0, while the entered hook and the error messages count from 1.
  // With three rows, row 2 is the last one, which is why "click 2 0 down" runs past the edge.
  std::vector<PreviousValues> values{{"12.5", "1,234"}, {"-0.01", "7"}, {"12.50", "8"}};
  // A script that pastes without copying first enters this text, so "before" in a result shows
  // that the value came from the clipboard as the run found it.
  std::string clipboard = "before";
  std::vector<std::pair<int, std::string>> entered;
  std::vector<std::string> errors;
  std::unique_ptr<MeasurementProtocol> protocol;

  // The hooks capture this, so a run has to stay at the address where it was built; the tests keep
  // each one as a local and never move it. The values and the clipboard are declared ahead of the
  // protocol, so they exist before it and outlive it.
  ProtocolRun() {
    MeasurementProtocol::Hooks hooks;
    hooks.clipboard_text = [this] { return clipboard; };
    hooks.copy_to_clipboard = [this](const std::string& text) { clipboard = text; };
    hooks.entered = [this](int row, const std::string& text) { entered.emplace_back(row, text); };
    hooks.error = [this](const std::string& message) { errors.push_back(message); };
    protocol = std::make_unique<MeasurementProtocol>(values, std::move(hooks));
  }

  // Steps: "click R C", "f2", "copy", "paste", "space", "left", "right", "up", "down",
  // "button", "clip TEXT" (another program puts TEXT on the clipboard), "key NAME".
  void run(const std::string& script) {
    std::istringstream in(script);
    std::string step;
    // Steps are split at any whitespace, so the double spaces in the scripts are only for the
    // reader. For the same reason the text after "clip" has to be a single word.
    while (in >> step) {
      if (step == "click") {
        int row, column;
        in >> row >> column;
        protocol->click_cell(row, column);
      } else if (step == "clip") {
        in >> clipboard;
      } else if (step == "key") {
        std::string name;
        in >> name;
        protocol->unexpected_key(name);
      } else if (step == "button") {
        protocol->click_input_button();
      } else {
        static const std::map<std::string, TableKey> keys = {
            {"f2", TableKey::f2},       {"copy", TableKey::copy}, {"paste", TableKey::paste},
            {"space", TableKey::space}, {"left", TableKey::left}, {"right", TableKey::right},
            {"up", TableKey::up},       {"down", TableKey::down}};
        // A misspelt step makes at() throw std::out_of_range, so the test fails instead of quietly
        // skipping the step.
        protocol->key(keys.at(step));
      }
    }
  }
};

struct GoodCase {
  const char* name;
  const char* script;
  std::vector<std::pair<int, std::string>> entered;
};

// In the first case f2 and copy put "1,234" on the clipboard, two moves right lead from column 1
// to column 3, and space, paste and button enter it as row 1. Down and two moves left then land on
// column 1 of the next row, so the same keys enter "7" as row 2.
TEST(MeasurementProtocol, TheMacrosSequencesEnterTheirValues) {
  const GoodCase cases[] = {
      {"copy from column 2",
       "click 0 1  f2 copy right right space paste button down left left "
       "f2 copy right right space paste button down left left",
       {{1, "1,234"}, {2, "7"}}},
      {"copy from column 1",
       "click 0 0  f2 copy right right right space paste button down left left left "
       "f2 copy right right right space paste button down left left left",
       {{1, "12.5"}, {2, "-0.01"}}},
      {"copy with the value changed on the clipboard",
       "click 0 1  f2 copy clip 1235 right right space paste button down left left",
       {{1, "1235"}}},
      {"value paste of three lines",
       "click 0 1  clip 10.1 right right space paste button "
       "clip 10.2 down f2 space paste button  clip 10.3 down f2 space paste button",
       {{1, "10.1"}, {2, "10.2"}, {3, "10.3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new run for each case keeps the clipboard, the position and the errors of one script out
    // of the next.
    ProtocolRun run;
    run.run(c.script);
    EXPECT_EQ(run.entered, c.entered);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  }
}

struct BadCase {
  const char* script;
  const char* error;  // part of the message
};

// In each script only the last step is wrong. Expecting exactly one error therefore also proves
// that the steps leading up to it are accepted.
TEST(MeasurementProtocol, StepsOutOfOrderAreErrorsAndEnterNothing) {
  const BadCase cases[] = {
      {"click 0 0 space", "space outside the input column"},
      {"click 0 3 paste", "ctrl+v without space first"},
      {"click 0 1 paste", "ctrl+v outside the input column"},
      {"click 0 3 button", "input button without an entry"},
      {"click 0 3 space button", "input button before ctrl+v"},
      {"click 0 1 copy", "ctrl+c on a cell not opened with f2"},
      {"click 0 3 f2 copy", "ctrl+c outside the previous values"},
      {"click 0 2 f2", "f2 on the column between"},
      {"click 0 1 f2 f2", "f2 on a cell already open"},
      {"click 0 3 space f2", "f2 during an entry"},
      {"click 0 3 space space", "space during an entry"},
      {"click 0 3 space paste down", "entry on row 1 left before the input button"},
      {"click 0 3 space click 1 3", "entry on row 1 left before the input button"},
      {"click 0 3 right", "moved past the table edge"},
      {"click 0 0 left", "moved past the table edge"},
      {"click 0 0 up", "moved past the table edge"},
      {"click 2 0 down", "moved past the table edge"},
      {"click 0 3 key Ctrl+A", "unexpected key Ctrl+A at row 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ProtocolRun run;
    run.run(c.script);
    // This has to be an ASSERT, because the next check indexes errors[0].
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_NE(run.errors[0].find(c.error), std::string::npos) << run.errors[0];
    EXPECT_TRUE(run.entered.empty());
  }
}

// The first down is reported as an error but still moves to the second row. Space, paste and
// button there enter "before" as row 2, while the abandoned first cell ends up empty.
TEST(MeasurementProtocol, AnEntryLeftUnfinishedIsDroppedNotEntered) {
  ProtocolRun run;
  run.run("click 0 3 space paste down space paste button");
  EXPECT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.entered, (std::vector<std::pair<int, std::string>>{{2, "before"}}));
  EXPECT_EQ(run.protocol->cell_text(0, COLUMN_INPUT), "");
  EXPECT_EQ(run.protocol->cell_text(1, COLUMN_INPUT), "before");
}

TEST(SimValues, BuiltInValuesMixTheFormsInBothColumns) {
  const auto values = builtin_values(40);
  ASSERT_EQ(values.size(), 40u);
  const std::pair<const char*, std::regex> forms[] = {
      {"one decimal", std::regex(R"(\d+\.\d)")}, {"thousands", std::regex(R"(\d,\d{3})")},
      {"negative", std::regex(R"(-0\.\d\d)")},   {"trailing zero", std::regex(R"(\d+\.\d0)")},
      {"whole number", std::regex(R"(\d+)")},
  };
  for (const auto& [name, form] : forms) {
    bool in1 = false, in2 = false;
    for (const auto& row : values) {
      // regex_match has to cover the whole value, so "12.50" counts as a trailing zero but not as
      // one decimal, and "-0.01" is not a whole number. The two columns may show a form in
      // different rows.
      in1 = in1 || std::regex_match(row.value1, form);
      in2 = in2 || std::regex_match(row.value2, form);
    }
    EXPECT_TRUE(in1 && in2) << name;
  }
  EXPECT_EQ(builtin_values(40), values) << "not deterministic";
}

TEST(SimValues, ValuesFileRowsByLineWithATab) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("values.txt").toStdString();
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before it is read. Binary mode keeps the mixed line ends exactly as written.
  std::ofstream(path, std::ios::binary) << "12.5\t1,234\r\nonly one\n\t7\n";
  const auto values = read_values_file(path, 4);
  // The carriage return is dropped, a line without a tab fills only the first value, a leading tab
  // leaves it empty, and the missing fourth row is padded with empty values.
  EXPECT_EQ(values, (std::vector<PreviousValues>{
                        {"12.5", "1,234"}, {"only one", ""}, {"", "7"}, {"", ""}}));
  EXPECT_EQ(read_values_file(path, 1).size(), 1u);
  EXPECT_THROW(read_values_file(dir.filePath("none.txt").toStdString(), 3), std::runtime_error);
  EXPECT_EQ(format_values(values), "12.5\t1,234\nonly one\t\n\t7\n\t\n");
}

// The widgets: Qt key events as the X server would deliver them, the input button, the record.
class PanelTest : public testing::Test {
 protected:
  void make(int copy_delay_ms = 0) {
    // The record comes first because the panel is constructed with a reference to it.
    record = std::make_unique<SimRecord>(dir.filePath("record.jsonl"));
    PanelOptions options;
    options.values = {{"12.5", "1,234"}, {"-0.01", "7"}};
    options.copy_delay_ms = copy_delay_ms;
    panel = std::make_unique<MeasurementPanel>(std::move(options), *record);
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }
  // Reads the file afresh on each call while the record is still open, so the tests count on a
  // line being in the file once the key or click that caused it returns. Skipping empty parts
  // removes the one after the last newline.
  QStringList record_lines() {
    QFile file(dir.filePath("record.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  void click_cell(int row, int column) {
    QTableWidget* table = panel->table();
    const QRect rect = table->visualRect(table->model()->index(row, column));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table around it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Members are destroyed in reverse order: the panel, then the record it was given, then the
  // directory holding the record's file.
  QTemporaryDir dir;
  std::unique_ptr<SimRecord> record;
  std::unique_ptr<MeasurementPanel> panel;
};

TEST_F(PanelTest, KeysAndButtonEnterACopiedRow) {
  make();
  QTableWidget* table = panel->table();
  click_cell(0, COLUMN_PREVIOUS1);
  QTest::keyClick(table, Qt::Key_F2);
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "12.5");
  // Changing the clipboard between copy and paste shows that the paste takes what is there at that
  // moment, "12.6", and not the "12.5" copied from the cell.
  QGuiApplication::clipboard()->setText("12.6");
  for (int i = 0; i < 3; ++i) QTest::keyClick(table, Qt::Key_Right);
  QTest::keyClick(table, Qt::Key_Space);
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(table->item(0, COLUMN_INPUT)->text(), "12.6") << "entry not shown while made";
  // keyClick sends its events straight to the table, so the later Down would arrive even if the
  // button had taken the focus. The policy is therefore checked on its own.
  EXPECT_EQ(panel->input_button()->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(panel->input_button(), Qt::LeftButton);
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentRow(), 1);
  EXPECT_EQ(table->currentColumn(), COLUMN_INPUT);
  EXPECT_EQ(record_lines(), QStringList{R"({"row":1,"text":"12.6"})"});
}

TEST_F(PanelTest, KeysOutsideTheProtocolAreRecordedAsErrors) {
  make();
  QTableWidget* table = panel->table();
  click_cell(1, COLUMN_PREVIOUS2);
  QTest::keyClick(table, Qt::Key_Control);  // a modifier on its own is nothing
  QTest::keyClick(table, Qt::Key_X);
  QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(table, Qt::Key_Space);
  // Four keys are pressed but three lines are expected, in the order of the keys, since Control
  // alone leaves none.
  const QStringList lines = record_lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], R"({"error":"unexpected key X at row 2 column 2"})");
  EXPECT_EQ(lines[1], R"({"error":"unexpected key Ctrl+A at row 2 column 2"})");
  EXPECT_TRUE(lines[2].startsWith(R"({"error":"space outside the input column)"))
      << lines[2].toStdString();
}

TEST_F(PanelTest, ALateCopyReachesTheClipboardAfterItsDelay) {
  // The delay is long enough for the check right after Ctrl+C to still find "old"; the wait at the
  // end then sees the copied value arrive.
  make(200);
  QGuiApplication::clipboard()->setText("old");
  click_cell(0, COLUMN_PREVIOUS2);
  QTest::keyClick(panel->table(), Qt::Key_F2);
  QTest::keyClick(panel->table(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "old");
  EXPECT_TRUE(
      testing_support::pump_until([] { return QGuiApplication::clipboard()->text() == "1,234"; }));
}

}  // namespace
}  // namespace quarnel::sim
