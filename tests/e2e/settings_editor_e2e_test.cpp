// The settings editor of the real program, operated from outside as the operator would: the
// settings panel's button, presses on the fields and on the touch keypad's keys, "저  장" and
// the confirmation box, the capture with the pointer moved by an outside tool. What counts is
// the settings file on disk, the windows the window manager shows, and what the next copy
// sends to the target simulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_session.h"
#include "polling.h"

namespace quarnel::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t BUTTON_BORDER = 0xb4c2d6;
constexpr std::uint32_t SIDEBAR_SEP = 0x6384b5;
constexpr std::uint32_t ENTRY_BACKGROUND = 0xffffff;
constexpr std::uint32_t POINT_DISPLAY = 0xe8edf2;
constexpr auto TAP = 120ms;
// The editor's settings area: 18 px from the left, up to the 16 px before the button column.
constexpr int AREA_LEFT = 18;
constexpr int AREA_RIGHT = 740 - 18 - 130 - 16;
constexpr int BUTTON_COLUMN = 740 - 18 - 65;

// xdotool as the operator's outside hand: a key to the active window, a pointer move.
void run_command(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The window that the window manager keeps `window` above (WM_TRANSIENT_FOR), if any.
std::optional<XId> owner_of(XId window) {
  const std::string out =
      command_output("xprop -id " + std::to_string(window) + " WM_TRANSIENT_FOR");
  const auto at = out.find("# 0x");
  if (at == std::string::npos) return std::nullopt;
  return std::stoul(out.substr(at + 2), nullptr, 16);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rows of the image holding at least `min_count` pixels of `colour` between left and right
// (text drawn over a control's background does not break its row), grouped into bands of
// neighbouring rows, each as wide as its first and last such pixel.
std::vector<Box> colour_bands(const Pixels& image, int left, int right, std::uint32_t colour,
                              int min_count) {
  std::vector<Box> bands;
  for (int y = 0; y < image.height; ++y) {
    int count = 0, first = -1, last = -1;
    for (int x = left; x < right && x < image.width; ++x) {
      if (image.at(x, y) != colour) continue;
      ++count;
      if (first < 0) first = x;
      last = x;
    }
    if (count < min_count) continue;
    // A row or two of other pixels (an anti-aliased edge, the text) does not split a band.
    if (!bands.empty() && bands.back().bottom >= y - 3) {
      bands.back().bottom = y;
      bands.back().left = std::min(bands.back().left, first);
      bands.back().right = std::max(bands.back().right, last);
    } else {
      bands.push_back({first, y, last, y});
    }
  }
  return bands;
}

class SettingsEditorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the virtual desktop";
    SessionSetup setup;
    setup.tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setup.quarnel_binary = QUARNEL_BINARY;
    setup.target_sim_binary = TARGET_SIM_BINARY;
    setup.use_random = false;
    session_ = std::make_unique<Session>(setup);
  }

  XDesktop& desktop() { return session_->desktop(); }

  // A fixed-size window whose frame the window manager has put where the program placed it.
  void expect_placed(XId window, int width, int height, int x, int y) {
    const auto client = desktop().client_rect(window);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->width, width);
    EXPECT_EQ(client->height, height);
    const auto hints = desktop().size_hints(window);
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->min_width, width);
    EXPECT_EQ(hints->max_width, width);
    EXPECT_EQ(hints->min_height, height);
    EXPECT_EQ(hints->max_height, height);
    const auto origin = wait_for(
        [&]() -> std::optional<std::pair<int, int>> {
          auto at = desktop().frame_origin(window);
          return at && *at == std::make_pair(x, y) ? at : std::nullopt;
        },
        5s);
    EXPECT_TRUE(origin) << "frame not at " << x << "," << y;
  }

  Pixels client_pixels(XId window, Rect* where = nullptr) {
    // A window just mapped may not be drawn or in its place yet.
    std::this_thread::sleep_for(300ms);
    const auto rect = desktop().client_rect(window);
    if (!rect) throw std::runtime_error("the window has no place on the screen");
    if (where != nullptr) *where = *rect;
    return desktop().capture(*rect);
  }

  void click_in(const Rect& rect, int x, int y) { desktop().click(rect.x + x, rect.y + y, TAP); }

  // A press on the sidebar's navigation button `index` (0: work standard, 2: settings),
  // found between the separators under the buttons.
  void show_panel(int index) {
    const XId main = session_->main_window();
    if (!desktop().activate(main, 10s)) throw std::runtime_error("main window not activated");
    Rect rect;
    const Pixels pixels = client_pixels(main, &rect);
    std::vector<int> separators{0};
    for (int y = 0; y < pixels.height; ++y) {
      if (pixels.at(70, y) == SIDEBAR_SEP) separators.push_back(y);
    }
    if (separators.size() < 4) throw std::runtime_error("no sidebar separators to be seen");
    click_in(rect, 70, (separators[index] + separators[index + 1]) / 2);
    // The panel is drawn anew before anything looks for its buttons.
    std::this_thread::sleep_for(300ms);
  }

  // The settings panel's button for a group, then the editor it opens.
  XId open_editor(int index, const std::string& title) {
    const XId main = session_->main_window();
    show_panel(2);
    Rect rect;
    const Pixels pixels = client_pixels(main, &rect);
    const auto buttons = outlined_boxes(pixels, 140 + 18 + 8, BUTTON_BORDER);
    if (buttons.size() < 3) throw std::runtime_error("the settings panel is not shown");
    const auto before = desktop().windows_titled(title, session_->tool_pid());
    click_in(rect, buttons[index].centre_x(), buttons[index].centre_y());
    const auto editor = desktop().wait_for_window(title, session_->tool_pid(), 10s);
    if (!editor) throw std::runtime_error("no editor window " + title);
    return *editor;
  }

  // The white entries and lists of the editor's settings area, top to bottom.
  std::vector<Box> entries(XId editor, Rect* rect) {
    std::vector<Box> controls;
    // Lines of a border in the same colour are no control.
    for (const Box& band :
         colour_bands(client_pixels(editor, rect), AREA_LEFT, AREA_RIGHT, ENTRY_BACKGROUND, 120)) {
      if (band.bottom - band.top >= 16) controls.push_back(band);
    }
    return controls;
  }

  // Presses the keys of the keypad titled `label`, one text per key.
  // The keypad is kept above `owner`.
  void type_on_keypad(const std::string& label, const std::vector<std::string>& keys, XId owner) {
    const auto keypad = desktop().wait_for_window(label, session_->tool_pid(), 10s);
    ASSERT_TRUE(keypad) << "no keypad " << label;
    // Over the rectangle in which the main window starts.
    expect_placed(*keypad, 500, 560, 710, 173);
    EXPECT_EQ(owner_of(*keypad), owner);
    Rect rect;
    const Pixels pixels = client_pixels(*keypad, &rect);
    const std::vector<std::vector<std::string>> columns = {
        {"7", "4", "1", "0", "입  력", "취  소"},
        {"8", "5", "2", ".", "입  력", "취  소"},
        {"9", "6", "3", "지움", "입  력", "취  소"}};
    for (const std::string& key : keys) {
      bool pressed = false;
      for (int c = 0; c < 3 && !pressed; ++c) {
        const auto boxes = outlined_boxes(pixels, 10 + 80 + 160 * c, BUTTON_BORDER);
        ASSERT_EQ(boxes.size(), 6u) << "keypad column " << c;
        for (std::size_t r = 0; r < 6 && !pressed; ++r) {
          if (columns[c][r] != key) continue;
          click_in(rect, boxes[r].centre_x(), boxes[r].centre_y());
          pressed = true;
        }
      }
      ASSERT_TRUE(pressed) << key;
    }
    ASSERT_TRUE(desktop().wait_until_gone(*keypad, 5s)) << "the keypad closes on 입  력";
    // A finger lifts before it presses the next field.
    std::this_thread::sleep_for(300ms);
  }

  // "저  장", then the box it shows, dismissed with its button by the Enter key.
  void save_and_dismiss(XId editor) {
    Rect rect;
    const auto buttons = outlined_boxes(client_pixels(editor, &rect), BUTTON_COLUMN, BUTTON_BORDER);
    ASSERT_EQ(buttons.size(), 3u) << "저장, 취소, 기본값";
    click_in(rect, buttons[0].centre_x(), buttons[0].centre_y());
    const auto box = desktop().wait_for_window("저장 완료", session_->tool_pid(), 10s);
    ASSERT_TRUE(box) << "no confirmation box";
    EXPECT_TRUE(desktop().viewable(editor)) << "the editor stays until the box is dismissed";
    ASSERT_TRUE(desktop().activate(*box, 5s));
    run_command("xdotool key Return");
    ASSERT_TRUE(desktop().wait_until_gone(*box, 5s));
    ASSERT_TRUE(desktop().wait_until_gone(editor, 5s)) << "the editor closes after the box";
  }

  std::string plc_file() { return read_text(session_->folder() / "plc_settings.json"); }
  std::string etc_file() { return read_text(session_->folder() / "etc_settings.json"); }

  // "저  장", then the box titled `title`, dismissed by the Enter key. The editor is still on
  // screen afterwards for any box but the confirmation.
  void save_expecting(XId editor, const std::string& title) {
    Rect rect;
    const auto buttons = outlined_boxes(client_pixels(editor, &rect), BUTTON_COLUMN, BUTTON_BORDER);
    ASSERT_EQ(buttons.size(), 3u) << "저장, 취소, 기본값";
    click_in(rect, buttons[0].centre_x(), buttons[0].centre_y());
    const auto box = desktop().wait_for_window(title, session_->tool_pid(), 10s);
    ASSERT_TRUE(box) << "no box " << title;
    EXPECT_TRUE(desktop().windows_titled("저장 완료", session_->tool_pid()).empty());
    EXPECT_EQ(owner_of(*box), editor) << "the box belongs to the editor";
    ASSERT_TRUE(desktop().activate(*box, 5s));
    run_command("xdotool key Return");
    ASSERT_TRUE(desktop().wait_until_gone(*box, 5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(desktop().viewable(editor)) << "the editor stays open";
  }

  // "취  소" with the unsaved-changes question answered yes.
  void cancel_changes(XId editor) {
    Rect rect;
    const auto buttons = outlined_boxes(client_pixels(editor, &rect), BUTTON_COLUMN, BUTTON_BORDER);
    ASSERT_EQ(buttons.size(), 3u);
    click_in(rect, buttons[1].centre_x(), buttons[1].centre_y());
    const auto question = desktop().wait_for_window("변경사항 확인", session_->tool_pid(), 10s);
    ASSERT_TRUE(question) << "the refused text counts as a change";
    ASSERT_TRUE(desktop().activate(*question, 5s));
    run_command("xdotool key Return");
    ASSERT_TRUE(desktop().wait_until_gone(editor, 5s));
  }

  static void replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  std::unique_ptr<Session> session_;
};

TEST_F(SettingsEditorE2E, FieldsChangedThroughTheKeypadAreSavedAndReachTheNextCopy) {
  std::string expected = plc_file();
  const XId editor = open_editor(0, "작업표준 설정");
  // 1920 x 1080: centred, a third of the way down; kept above the main window.
  expect_placed(editor, 740, 600, 590, 160);
  EXPECT_EQ(owner_of(editor), session_->main_window());
  Rect rect;
  const auto fields = entries(editor, &rect);
  // The value-choice list, then the delay, row-count and random-range entries.
  ASSERT_EQ(fields.size(), 4u);
  click_in(rect, fields[1].centre_x(), fields[1].centre_y());
  type_on_keypad("동작 지연 시간(초)", {"0", ".", "0", "5", "입  력"}, editor);
  click_in(rect, fields[2].centre_x(), fields[2].centre_y());
  type_on_keypad("작업표준 마지막 번호", {"지움", "3", "입  력"}, editor);
  // The check box of use_random lies in the control column between row count and range.
  click_in(rect, fields[2].left + 16, (fields[2].bottom + fields[3].top) / 2);
  save_and_dismiss(editor);

  replace(expected, "\"delay\": 0.01,", "\"delay\": 0.05,");
  replace(expected, "\"repeat_count\": 35,", "\"repeat_count\": 3,");
  replace(expected, "\"use_random\": false,", "\"use_random\": true,");
  EXPECT_EQ(plc_file(), expected);

  // The main window's row count shows the saved 3: the next copy enters three rows.
  show_panel(0);
  session_->press(PanelButton::copy);
  const auto popup = session_->wait_for_popup(10s);
  ASSERT_TRUE(popup);
  ASSERT_TRUE(desktop().wait_until_gone(*popup, 30s));
  const auto record = session_->settled_record(500ms, 5s);
  ASSERT_EQ(record.size(), 3u) << describe(record);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(record[row].row, row + 1) << describe(record);
    EXPECT_FALSE(record[row].is_error()) << describe(record);
  }
  EXPECT_EQ(plc_file(), expected) << "the copy stored the same row count again";
}

TEST_F(SettingsEditorE2E, RepeatCountEntryOfThePanelIsFilledThroughTheKeypad) {
  std::string expected = plc_file();
  show_panel(0);
  Rect rect;
  const Pixels pixels = client_pixels(session_->main_window(), &rect);
  // The panel's first white control is the row-count entry, above the value-choice list.
  const auto white = colour_bands(pixels, 140 + 18, 500 - 18, ENTRY_BACKGROUND, 200);
  ASSERT_FALSE(white.empty());
  click_in(rect, white[0].centre_x(), white[0].centre_y());
  type_on_keypad("작업표준 마지막 번호", {"2", "입  력"}, session_->main_window());
  session_->press(PanelButton::copy);
  const auto popup = session_->wait_for_popup(10s);
  ASSERT_TRUE(popup);
  ASSERT_TRUE(desktop().wait_until_gone(*popup, 30s));
  const auto record = session_->settled_record(500ms, 5s);
  ASSERT_EQ(record.size(), 2u) << describe(record);
  // The copy stores the entry's number in the group and its file.
  replace(expected, "\"repeat_count\": 35,", "\"repeat_count\": 2,");
  EXPECT_EQ(plc_file(), expected);
}

TEST_F(SettingsEditorE2E, CaptureTakesThePointerThreeSecondsAfterConfirmation) {
  std::string expected = plc_file();
  const XId editor = open_editor(0, "작업표준 설정");
  Rect rect;
  const auto displays =
      colour_bands(client_pixels(editor, &rect), AREA_LEFT, AREA_RIGHT, POINT_DISPLAY, 30);
  ASSERT_EQ(displays.size(), 3u) << "three point rows";
  const Box& input_row = displays[2];
  // The row's "캡처" button is the first outlined box right of its displays.
  const Pixels pixels = client_pixels(editor);
  int button_x = input_row.right;
  while (button_x < AREA_RIGHT && pixels.at(button_x, input_row.centre_y()) != BUTTON_BORDER)
    ++button_x;
  ASSERT_LT(button_x, AREA_RIGHT) << "no capture button";
  click_in(rect, button_x + 12, input_row.centre_y());

  const auto confirmation = desktop().wait_for_window("좌표 캡처", session_->tool_pid(), 10s);
  ASSERT_TRUE(confirmation);
  EXPECT_FALSE(desktop().viewable(editor));
  EXPECT_FALSE(desktop().viewable(session_->main_window()));
  Rect box_rect;
  const Pixels box_pixels = client_pixels(*confirmation, &box_rect);
  std::optional<Box> ok;
  for (int x = 0; x < box_pixels.width && !ok; x += 2) {
    const auto boxes = outlined_boxes(box_pixels, x, BUTTON_BORDER);
    if (!boxes.empty()) ok = boxes.front();
  }
  ASSERT_TRUE(ok) << "no 확인 button";
  const auto confirmed =
      desktop().click(box_rect.x + ok->centre_x() + 4, box_rect.y + ok->centre_y(), TAP);
  // The operator now puts the pointer on the spot.
  run_command("xdotool mousemove 321 654");
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(desktop().viewable(editor)) << "still hidden during the delay";
  EXPECT_FALSE(desktop().viewable(session_->main_window()));

  const auto back = wait_for(
      [&] { return desktop().viewable(editor) && desktop().active_window() == editor; }, 8s);
  const auto elapsed = Clock::now() - confirmed;
  ASSERT_TRUE(back) << "the editor is back and active";
  EXPECT_GE(elapsed, 2900ms);
  EXPECT_TRUE(desktop().viewable(session_->main_window()));
  save_and_dismiss(editor);
  // The two element lines of the point, and nothing else, hold the new coordinates.
  const std::string key = "\"input_position\": [\r\n";
  const auto from = expected.find(key);
  ASSERT_NE(from, std::string::npos);
  const auto to = expected.find("]", from);
  expected.replace(from + key.size(), to - from - key.size(), "321,\r\n654\r\n");
  EXPECT_EQ(plc_file(), expected);
}

TEST_F(SettingsEditorE2E, ClosingTheConfirmationBringsTheWindowsBackAndTheProgramRuns) {
  const std::string before = plc_file();
  const XId editor = open_editor(0, "작업표준 설정");
  Rect rect;
  const auto displays =
      colour_bands(client_pixels(editor, &rect), AREA_LEFT, AREA_RIGHT, POINT_DISPLAY, 30);
  ASSERT_EQ(displays.size(), 3u);
  const Pixels pixels = client_pixels(editor);
  int button_x = displays[0].right;
  while (button_x < AREA_RIGHT && pixels.at(button_x, displays[0].centre_y()) != BUTTON_BORDER)
    ++button_x;
  click_in(rect, button_x + 12, displays[0].centre_y());
  const auto confirmation = desktop().wait_for_window("좌표 캡처", session_->tool_pid(), 10s);
  ASSERT_TRUE(confirmation);
  ASSERT_TRUE(desktop().activate(*confirmation, 5s));
  // The window manager's close, as the close box gives it.
  run_command("xdotool key alt+F4");
  ASSERT_TRUE(desktop().wait_until_gone(*confirmation, 5s));
  EXPECT_TRUE(wait_for(
      [&] { return desktop().viewable(editor) && desktop().viewable(session_->main_window()); },
      5s));
  EXPECT_TRUE(desktop().exists(session_->main_window())) << "the program still runs";
  EXPECT_EQ(plc_file(), before);
}

TEST_F(SettingsEditorE2E, FailedSaveShowsAnErrorAndKeepsTheOperatorsValuesInTheEditor) {
  const std::string before = plc_file();
  const auto path = session_->folder() / "plc_settings.json";
  // A file the operator's account may not replace (the suite runs as root, whom a read-only
  // folder would not stop).
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const XId editor = open_editor(0, "작업표준 설정");
  Rect rect;
  const auto fields = entries(editor, &rect);
  ASSERT_EQ(fields.size(), 4u);
  click_in(rect, fields[1].centre_x(), fields[1].centre_y());
  type_on_keypad("동작 지연 시간(초)", {"0", ".", "2", "입  력"}, editor);
  save_expecting(editor, "오류");
  EXPECT_EQ(plc_file(), before) << "the file is unchanged byte for byte";

  // The values are still in the fields: once the file may be written, the same editor saves
  // them without anything typed again.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  save_and_dismiss(editor);
  std::string expected = before;
  replace(expected, "\"delay\": 0.01,", "\"delay\": 0.2,");
  EXPECT_EQ(plc_file(), expected);
  EXPECT_TRUE(session_->record().empty()) << describe(session_->record());
}

TEST_F(SettingsEditorE2E, FieldsThatDoNotParseAreRefusedAndTheFileStaysByteForByte) {
  const std::string before = plc_file();
  struct Case {
    const char* what;
    std::size_t field;  // of the four white controls
    const char* label;  // the keypad's title
    std::vector<std::string> keys;
    const char* typed;  // typed on the keyboard into the keypad's display before its keys
  };
  const std::vector<std::string> huge = {"1", "0", "0", "0", "0", "0",     "0", "0",
                                         "0", "0", "0", "0", "0", "0",     "0", "0",
                                         "0", "0", "0", "0", "0", "입  력"};
  const Case cases[] = {
      {"emptied", 1, "동작 지연 시간(초)", {"지움", "입  력"}, ""},
      {"two points", 1, "동작 지연 시간(초)", {".", ".", "6", "입  력"}, ""},
      {"beyond 64 bits", 2, "작업표준 마지막 번호", huge, ""},
      {"letters", 2, "작업표준 마지막 번호", {"입  력"}, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const XId editor = open_editor(0, "작업표준 설정");
    Rect rect;
    const auto fields = entries(editor, &rect);
    ASSERT_EQ(fields.size(), 4u);
    click_in(rect, fields[c.field].centre_x(), fields[c.field].centre_y());
    if (*c.typed != '\0') {
      const auto keypad = desktop().wait_for_window(c.label, session_->tool_pid(), 10s);
      ASSERT_TRUE(keypad);
      ASSERT_TRUE(desktop().activate(*keypad, 5s));
      run_command("xdotool key ctrl+a BackSpace");
      run_command(std::string("xdotool type ") + c.typed);
    }
    type_on_keypad(c.label, c.keys, editor);
    save_expecting(editor, "오류");
    EXPECT_EQ(plc_file(), before);
    cancel_changes(editor);
  }

  // A wake key the input layer does not know.
  const std::string etc_before = etc_file();
  const XId editor = open_editor(2, "기타 설정");
  Rect rect;
  const auto fields = entries(editor, &rect);
  ASSERT_EQ(fields.size(), 2u) << "the wake key and wake delay entries";
  click_in(rect, fields[0].centre_x(), fields[0].centre_y());
  run_command("xdotool key ctrl+a BackSpace");
  run_command("xdotool type shiftt");
  save_expecting(editor, "오류");
  EXPECT_EQ(etc_file(), etc_before);
  cancel_changes(editor);
  EXPECT_EQ(plc_file(), before);
  EXPECT_TRUE(session_->record().empty()) << describe(session_->record());
}

}  // namespace
}  // namespace quarnel::e2e
