/*
 * Drives the main window through its widgets, off screen, and checks both what it shows and the
 * global variables behind its fields. The fixture gives each test a fresh settings folder and
 * known variable values, and make_window builds a window whose actions lead back into the fixture.
 * Tests change files_ or the stored settings, refresh, and compare the widgets with the variables.
 * Handlers and hosts installed by a test are global and point at its locals, so they have to be
 * taken out again before the test returns.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/main_window.h"
#include "app/main_wiring.h"
#include "look/look.h"
#include "macros/macro_frame.h"
#include "macros/panel_fields.h"
#include "macros/recording_input.h"
#include "platform/app_folder.h"
#include "platform/message_box.h"
#include "settings/settings_store.h"

namespace quarnel {
namespace {

// The window is held as a plain pointer and deleted in TearDown. A test that builds its own window
// stores it in window_ so that it is released the same way.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quarnel-mw-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id and test name may have left behind.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // The folder must be set before the settings are loaded, so that loading and later saves work
    // on the scratch folder.
    set_application_folder(folder_);
    load_all_settings();
    // These variables are global and outlive a test, so they are put back to known values here,
    // before a window is built on them.
    entry_repeat_count_var.set("35");
    selected_value.set("이전 측정값2");
    selected_spec_file.set("");
    mode_var.set("3중 압출");
  }
  void TearDown() override {
    // The window goes before its folder. Deleting a null pointer does nothing, which covers a test
    // that ended before building one.
    delete window_;
    std::filesystem::remove_all(folder_);
  }

  MainWindow* make_window() {
    MainWindowActions actions;
    // files_ is read at the time of the call, so a test can change the list after the window
    // exists and then refresh.
    actions.get_value_files = [this] { return files_; };
    actions.reload_settings = [] { load_all_settings(); };
    actions.run_plc_copy = [this] { ++copy_presses_; };
    window_ = new MainWindow(actions);
    window_->setFixedSize(500, 560);
    apply_theme_and_styles();
    window_->build_content();
    window_->show_panel("plc");
    window_->show();
    // Delivers the pending show and layout events, so that sizes, positions and colours can be
    // read right after this returns.
    QApplication::processEvents();
    return window_;
  }

  // The colour a button is painted with, sampled near its left edge (clear of the text).
  static QColor painted_colour(QWidget* w) {
    return w->grab().toImage().pixelColor(3, w->height() / 2);
  }

  std::filesystem::path folder_;
  std::vector<std::string> files_;
  MainWindow* window_ = nullptr;
  int copy_presses_ = 0;
};

TEST_F(MainWindowTest, SidebarAndPanelsHaveTheirFixedGeometryAndTexts) {
  MainWindow* w = make_window();
  ASSERT_NE(w->nav_button("plc"), nullptr);
  EXPECT_EQ(w->nav_button("plc")->text(), QStringLiteral("\U0001F4CB\n작업표준 복사"));
  EXPECT_EQ(w->nav_button("lot")->text(), QStringLiteral("\U0001F4E6\nLOT 스캔 복사"));
  EXPECT_EQ(w->nav_button("settings")->text(), QStringLiteral("\u2699\n설정"));
  EXPECT_EQ(w->nav_button("plc")->width(), SIDEBAR_W);
  // The window starts on 'plc', so beginning with 'lot' makes the first pass a real switch. Ending
  // with 'plc' leaves that panel laid out and shown for the copy button checks below.
  for (const char* tab : {"lot", "settings", "plc"}) {
    w->show_panel(tab);
    QApplication::processEvents();
    QWidget* p = w->panel(tab);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size(), QSize(360, 560)) << tab;
    EXPECT_EQ(p->mapTo(w, QPoint(0, 0)), QPoint(SIDEBAR_W, 0)) << tab;
  }
  auto* version = w->findChild<QLabel*>("version_label");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), QStringLiteral("버전 : v2.3.1\n만든이 : 압출 Orvane"));
  auto* minimise = w->findChild<QPushButton*>("minimise_button");
  ASSERT_NE(minimise, nullptr);
  EXPECT_EQ(minimise->text(), QStringLiteral("\u2B07\n최소화"));

  // Large buttons are stretched to the panel width less 18 px on each side.
  auto* copy = w->findChild<QPushButton*>("plc_copy_button");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("복  사"));
  // The panel is 360 wide, and 360 - 2 * 18 leaves 324.
  EXPECT_EQ(copy->width(), 324);
  EXPECT_EQ(copy->mapTo(w->panel("plc"), QPoint(0, 0)).x(), 18);
}

TEST_F(MainWindowTest, ShowPanelRaisesItAndMovesTheActiveLook) {
  MainWindow* w = make_window();
  const QColor active(SIDEBAR_ACT), inactive(SIDEBAR_BG);
  EXPECT_EQ(painted_colour(w->nav_button("plc")), active);
  EXPECT_EQ(painted_colour(w->nav_button("lot")), inactive);

  // The text is typed on the panel that is about to be hidden; the variable is compared at the
  // end, after switching away and back.
  w->findChild<QLineEdit*>("repeat_count_entry")->setText("12");
  w->nav_button("lot")->click();
  QApplication::processEvents();
  EXPECT_EQ(w->active_tab(), "lot");
  EXPECT_TRUE(w->panel("lot")->isVisible());
  EXPECT_FALSE(w->panel("plc")->isVisible());
  EXPECT_EQ(painted_colour(w->nav_button("lot")), active);
  EXPECT_EQ(painted_colour(w->nav_button("plc")), inactive);

  // Showing the shown panel again changes nothing; hidden panels keep their values.
  w->show_panel("lot");
  w->show_panel("plc");
  EXPECT_EQ(entry_repeat_count_var.get(), "12");
  EXPECT_EQ(painted_colour(w->nav_button("lot")), inactive);
}

TEST_F(MainWindowTest, SpecFileChoiceFollowsTheListOnRefresh) {
  files_ = {"Line 1", "Line 2", "Line 10"};
  MainWindow* w = make_window();
  // SetUp left the choice empty, so building the window has picked the first name of the list.
  EXPECT_EQ(selected_spec_file.get(), "Line 1");
  EXPECT_EQ(w->spec_combobox()->count(), 3);

  // One refresh of the list. The steps build on each other: the choice that one step leaves is
  // where the next one starts.
  struct Step {
    std::vector<std::string> files;
    std::string choose;  // chosen by the operator before the refresh ("" = keep)
    std::string expected;
  };
  const Step steps[] = {
      {{"Line 1", "Line 2", "Line 10"}, "Line 10", "Line 10"},  // still there: stays
      {{"A new", "Line 1", "Line 10"}, "", "Line 10"},          // new files before it: stays
      {{"Line 1", "Line 2"}, "", "Line 1"},                     // deleted: first name
      {{}, "", ""},                                             // none left: empty choice
      {{"x"}, "", "x"},
  };
  for (const auto& step : steps) {
    // The choice is made while the old list is still shown, then the files change and the refresh
    // has to carry it over or replace it.
    if (!step.choose.empty())
      w->spec_combobox()->setCurrentText(QString::fromStdString(step.choose));
    files_ = step.files;
    w->refresh_spec_files();
    EXPECT_EQ(selected_spec_file.get(), step.expected);
    EXPECT_EQ(w->spec_combobox()->currentText().toStdString(), step.expected);
    // The count shows that names gone from the list were removed and that repeated refreshes do
    // not pile up entries.
    EXPECT_EQ(w->spec_combobox()->count(), static_cast<int>(step.files.size()));
  }
}

TEST_F(MainWindowTest, RefreshMainValuesResetsTheFieldsFromTheStoredSettings) {
  MainWindow* w = make_window();
  // These three edits are made in the fields alone and not saved, so the refresh has to overwrite
  // them.
  w->findChild<QLineEdit*>("repeat_count_entry")->setText("99");
  w->findChild<QComboBox*>("value_choice")->setCurrentText("이전 측정값1");
  w->findChild<QComboBox*>("mode_choice")->setCurrentText("단일 압출");

  // A stored type that is not one of the four choices is still shown as it is.
  SettingsGroup lot = *lot_settings.get();
  set_value(lot, "default_type", Value("5중 압출"));
  lot_settings.replace(lot);
  // Saving matters because the refresh reloads the settings from the folder; a change kept in
  // memory alone would be lost to the stored file.
  save_lot_settings();

  w->refresh_main_values();
  QApplication::processEvents();
  // The typed 99 gives way to the stored count of 35.
  EXPECT_EQ(entry_repeat_count_var.get(), "35");
  EXPECT_EQ(w->findChild<QLineEdit*>("repeat_count_entry")->text(), QStringLiteral("35"));
  EXPECT_EQ(selected_value.get(), "이전 측정값2");
  EXPECT_EQ(w->findChild<QComboBox*>("value_choice")->currentText(),
            QStringLiteral("이전 측정값2"));
  EXPECT_EQ(mode_var.get(), "5중 압출");
  EXPECT_EQ(w->findChild<QComboBox*>("mode_choice")->currentText(), QStringLiteral("5중 압출"));
}

TEST_F(MainWindowTest, ReloadWarnsOfResetFilesOnceTheFieldsShowTheDefaults) {
  // The program's own reload and report, the rest as the other tests have it.
  const MainWindowActions wired = make_main_window_actions();
  MainWindowActions actions;
  actions.get_value_files = [this] { return files_; };
  actions.reload_settings = wired.reload_settings;
  actions.report_reset_settings = wired.report_reset_settings;
  // Built by hand because make_window would install its own reload and no report action.
  window_ = new MainWindow(actions);
  window_->build_content();
  window_->show();
  std::vector<BoxRequest> boxes;
  std::string repeat_count_when_told;
  // Stands in for the real box and notes the field's value at the moment of the call. That is how
  // the test can tell whether the warning comes before or after the fields are updated.
  set_message_box_handler([&](const BoxRequest& request) {
    boxes.push_back(request);
    repeat_count_when_told = entry_repeat_count_var.get();
    return true;
  });

  SettingsGroup plc = *plc_settings.get();
  set_value(plc, "repeat_count", Value(12));
  plc_settings.replace(plc);
  // Leaves a valid file with 12 on disk, so the later fall back to 35 can be told apart from a
  // value that had been 35 all along.
  save_plc_settings();
  window_->refresh_main_values();
  EXPECT_TRUE(boxes.empty()) << "a sound file is no news";
  EXPECT_EQ(entry_repeat_count_var.get(), "12");

  // The object is not closed, so it cannot be parsed as JSON.
  const std::string damaged = "{\"repeat_count\": 12,";
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the refresh reads it.
  std::ofstream(folder_ / "plc_settings.json", std::ios::binary) << damaged;
  window_->refresh_main_values();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            (BoxRequest{BoxKind::warning, "경고",
                        settings_reset_notice({{"plc_settings.json", true, true}}), nullptr}));
  EXPECT_EQ(repeat_count_when_told, "35") << "told after the fields show the defaults";
  boxes.clear();
  window_->refresh_main_values();
  EXPECT_TRUE(boxes.empty()) << "told once";
  // The handler refers to local variables and must be gone before they are.
  set_message_box_handler(nullptr);
}

// An operator taps the big shown text of a drop-down list, not its small arrow: the list must
// open at the press and still be open after the finger lifts, so that a second tap can choose.
TEST_F(MainWindowTest, TapOnADropDownListsTextOpensItsListAndASecondTapChooses) {
  files_ = {"Line 1", "Line 2"};
  MainWindow* w = make_window();
  struct Case {
    const char* tab;
    const char* list;
    const char* chosen;
  };
  for (const Case& c :
       {Case{"plc", "value_choice", "이전 측정값1"}, Case{"plc", "spec_combobox", "Line 2"},
        Case{"lot", "mode_choice", "단일 압출"}}) {
    w->show_panel(c.tab);
    QApplication::processEvents();
    auto* combo = w->findChild<QComboBox*>(c.list);
    ASSERT_NE(combo, nullptr) << c.list;
    // Through the window, as the system delivers them: an open list takes the mouse events.
    QWidget* text = combo->lineEdit() != nullptr ? static_cast<QWidget*>(combo->lineEdit()) : combo;
    // The events are sent to the native window, so the position has to be mapped from the widget
    // to the window first.
    QWindow* main = w->windowHandle();
    const QPoint middle = text->mapTo(w, text->rect().center());
    QTest::mousePress(main, Qt::LeftButton, {}, middle);
    // The list is checked between press and release, so a list that opened at the release would
    // fail here.
    QApplication::processEvents();
    EXPECT_TRUE(combo->view()->isVisible()) << c.list << ": the press opens the list";
    // The release follows 80 ms after the press, like a short tap of a finger. A list that closed
    // again at the release would fail the check below.
    QTest::mouseRelease(main, Qt::LeftButton, {}, middle, 80);
    QApplication::processEvents();
    ASSERT_TRUE(combo->view()->isVisible()) << c.list << ": the list stays open after the tap";

    const int row = combo->findText(QString::fromUtf8(c.chosen));
    ASSERT_GE(row, 0) << c.list;
    QAbstractItemView* view = combo->view();
    // The open list has a window of its own, so the second tap goes to that one, and the row's
    // centre is mapped from the viewport to it.
    QWidget* list_window = view->window();
    const QPoint item = view->viewport()->mapTo(
        list_window, view->visualRect(view->model()->index(row, 0)).center());
    // Waits 300 ms before the click so that it counts as a tap of its own after the first.
    QTest::mouseClick(list_window->windowHandle(), Qt::LeftButton, {}, item, 300);
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible()) << c.list;
    EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.chosen)) << c.list;
  }
  // Each list has to pass the choice on to its variable, not just show it.
  EXPECT_EQ(selected_value.get(), "이전 측정값1");
  EXPECT_EQ(selected_spec_file.get(), "Line 2");
  EXPECT_EQ(mode_var.get(), "단일 압출");
}

TEST_F(MainWindowTest, ButtonsRunTheirActions) {
  MainWindow* w = make_window();
  w->findChild<QPushButton*>("plc_copy_button")->click();
  // The counter is raised by the run_plc_copy action that make_window installs; the lot copy
  // button has no action there.
  EXPECT_EQ(copy_presses_, 1);
  // Buttons without an action yet do nothing rather than fail.
  w->findChild<QPushButton*>("lot_copy_button")->click();
  EXPECT_EQ(copy_presses_, 1);
}

TEST_F(MainWindowTest, MacroButtonsAreDisabledWhileAMacroRunsWhateverWayItEnds) {
  MainWindow* w = make_window();
  testing::Trace trace;
  testing::RecordingInput input(trace);
  testing::RecordingSleeper sleeper(trace);
  // The host keeps pointers to the window and to the two local recorders, so the recorders must be
  // declared first and the host cleared before they go.
  MacroHost host{w, &input, &sleeper, {}};
  host.running_changed = macro_buttons_follow(w);
  set_macro_host(std::move(host));
  // Answers boxes at once, so that a macro that ends with an error does not wait for an operator.
  set_message_box_handler([](const BoxRequest&) { return true; });
  const char* names[] = {"plc_copy_button", "plc_paste_button", "lot_copy_button",
                         "lot_paste_button"};
  auto enabled = [&] {
    std::vector<bool> states;
    for (const char* name : names) states.push_back(w->findChild<QPushButton*>(name)->isEnabled());
    return states;
  };
  const std::vector<bool> all(4, true), none(4, false);
  ASSERT_EQ(enabled(), all);

  enum class End { completes, fails, stopped };
  // The same cycle runs for a normal end, a thrown error and a stop, since the buttons have to
  // come back after each of them.
  for (End end : {End::completes, End::fails, End::stopped}) {
    // Set by the test and polled by the macro, which runs at the same time, hence atomic. The
    // macro holds a reference to it, so the iteration must not end before the macro has.
    std::atomic<bool> go{false};
    ASSERT_TRUE(start_macro("작업표준 복사", [&go, end](const MacroEnv&) {
      while (!go.load() && !stop_macro.load()) std::this_thread::yield();
      if (end == End::fails) throw std::runtime_error("simulated failure");
    }));
    // The macro is still spinning on go at this point, so the disabled state is seen while it runs
    // and not by lucky timing.
    EXPECT_EQ(enabled(), none) << static_cast<int>(end);
    // A press on a disabled button starts nothing, even the macro that runs.
    w->findChild<QPushButton*>("plc_copy_button")->click();
    EXPECT_EQ(copy_presses_, 0);
    if (end == End::stopped) {
      stop_running();
    } else {
      go = true;
    }
    // Waits with the event loop running, so that events which re-enable the buttons can be
    // handled. It gives up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return !macro_running(); }, 10000));
    EXPECT_EQ(enabled(), all) << static_cast<int>(end);
  }
  set_message_box_handler({});
  // Clears the host while the window still exists, since TearDown deletes it afterwards.
  set_macro_host({});
}

}  // namespace
}  // namespace quarnel

// The tests bring their own main because Qt widgets need a QApplication before the first of them
// is created.
int main(int argc, char** argv) {
  // Widget tests need no real desktop, and test discovery runs without one.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Created after the platform variable is set, since Qt reads it while the application object is
  // being constructed.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
