/*
 * Runs the simulator and the tool around one scratch folder, operates the tool by what is seen on
 * the screen and reads the outcome from files the two programs write. The constructor's order
 * matters: the simulator's screen points go into the settings files, and these must be complete
 * before the tool starts. A press brings the window forward, finds the button by its border colour
 * in a captured pixel column and clicks its centre. The readers open their files anew at each
 * call, so they can be polled during a macro. Waits have a time limit, and most helpers that
 * cannot find their target throw.
 */
#include "e2e_session.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app_folder.h"
#include "polling.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace quarnel::e2e {

namespace {

using namespace std::chrono_literals;

// The program's outlined button style draws this border around every large button.
constexpr std::uint32_t BUTTON_BORDER = 0xb4c2d6;
// A pixel column through the large buttons of a work-standard panel: the panel's controls
// keep 18 px from the 140-px sidebar; 8 px further in clears the rounded corners.
constexpr int PANEL_BUTTON_COLUMN = 140 + 18 + 8;
// The same in the popup's body, whose controls keep 16 px from its edges.
constexpr int POPUP_BUTTON_COLUMN = 16 + 8;
// How long a finger rests on a touch screen for a tap.
constexpr auto TAP = std::chrono::milliseconds(120);
// The sidebar: its width, the separators between its buttons and the colour of the button of
// the panel shown.
constexpr int SIDEBAR_WIDTH = 140;
// Both sidebar colours are compared exactly with captured pixels, so a change in how the tool
// draws its sidebar has to be carried over here, or show_lot_panel() runs into its time limit.
constexpr std::uint32_t SIDEBAR_SEPARATOR = 0x6384b5;
constexpr std::uint32_t SIDEBAR_ACTIVE = 0x2e5fa3;

// A file that cannot be opened reads as empty text, not as an error. The polling loops rely on
// this, since they may look before the other program has created its file.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed open leaves the stream in a failed state too, so this one check reports both an
  // unopened file and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A line end at the end of the text adds no empty line, while a last line without one is still
// returned: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<PreviousValues> parse_values(const std::string& text) {
  std::vector<PreviousValues> values;
  for (const std::string& line : lines_of(text)) {
    const auto tab = line.find('\t');
    // Without a tab, substr(0, npos) takes the whole line as value1 and value2 stays empty.
    values.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return values;
}

// A value that is no object and a key without a usable point end in the same exception, so no
// settings file is written with an invented position.
ScreenPoint point_of(const Value& points, const char* key) {
  const auto* object = std::get_if<Object>(&points.data);
  const auto point = object ? as_point(find_value(*object, key)) : std::nullopt;
  if (!point) throw std::runtime_error(std::string("the simulator reported no ") + key);
  return *point;
}

Value screen_point(const ScreenPoint& p) { return Value(Array{p.x, p.y}); }

}  // namespace

Session::Session(SessionSetup setup) : setup_(std::move(setup)) {
  folder_.path = make_app_folder(setup_.tag, setup_.quarnel_binary);
  record_path_ = folder_.path / "target-sim-record.jsonl";

  std::vector<std::string> values_args;
  if (!setup_.previous_values.empty()) {
    std::string file;
    for (const auto& row : setup_.previous_values) file += row.value1 + "\t" + row.value2 + "\n";
    write_text(folder_.path / "previous-values.txt", file);
    values_args = {"--values", (folder_.path / "previous-values.txt").string()};
  }
  // A separate run of the simulator only to learn its values. It gets the same --values arguments
  // as the long-running one below, so previous_values_ also holds when the setup gives no values
  // and the built-in mix is used.
  std::vector<std::string> print_args{"--print-values"};
  print_args.insert(print_args.end(), values_args.begin(), values_args.end());
  previous_values_ = parse_values(run_program(setup_.target_sim_binary, print_args));

  // The reference pictures of the LOT macros are the simulator's own, in the tool's folder.
  std::vector<std::string> sim_args{"--record", record_path_.string(), "--pictures",
                                    folder_.path.string()};
  sim_args.insert(sim_args.end(), values_args.begin(), values_args.end());
  if (!setup_.lot_scenario.empty()) {
    write_text(folder_.path / "lot-scenario.json", setup_.lot_scenario);
    sim_args.insert(sim_args.end(), {"--scenario", (folder_.path / "lot-scenario.json").string()});
  }
  if (setup_.lot_busy_ms >= 0) {
    sim_args.insert(sim_args.end(), {"--busy", std::to_string(setup_.lot_busy_ms)});
  }
  sim_args.insert(sim_args.end(), setup_.simulator_args.begin(), setup_.simulator_args.end());
  const auto points_path = folder_.path / "target-sim-points.json";
  simulator_ = std::make_unique<ChildProcess>(setup_.target_sim_binary, sim_args, points_path,
                                              folder_.path / "target-sim-messages.txt");
  // The simulator prints its points once it is placed and has the keyboard focus.
  const auto points_line = wait_for(
      [&]() -> std::optional<std::string> {
        const std::string text = read_text(points_path);
        // The file can be read while the line is still being written; the line end shows that the
        // line is whole and can be parsed.
        if (text.find('\n') == std::string::npos) return std::nullopt;
        return text.substr(0, text.find('\n'));
      },
      20s);
  if (!points_line) throw std::runtime_error("the simulator printed no screen points");
  const auto points = parse_json(*points_line);
  if (!points) throw std::runtime_error("the simulator's points are no JSON: " + *points_line);

  // Starts from a copy of the defaults, so settings not set below keep the program's default
  // values.
  SettingsGroup plc = default_plc_settings;
  set_value(plc, "default_value", Value(setup_.value_choice));
  set_value(plc, "delay", Value(setup_.delay));
  set_value(plc, "repeat_count", Value(setup_.repeat_count));
  set_value(plc, "use_random", Value(setup_.use_random));
  set_value(plc, "random_range", Value(setup_.random_range));
  set_value(plc, "start_position1", screen_point(point_of(*points, "start_position1")));
  set_value(plc, "start_position2", screen_point(point_of(*points, "start_position2")));
  set_value(plc, "input_position", screen_point(point_of(*points, "input_position")));
  write_text(folder_.path / "plc_settings.json", settings_json_text(plc));

  SettingsGroup lot = default_lot_settings;
  set_value(lot, "default_type", Value(setup_.extrusion_type));
  set_value(lot, "copy_count", Value(setup_.copy_count));
  set_value(lot, "delay", Value(setup_.lot_delay));
  set_value(lot, "maximum_paste_delay", Value(setup_.maximum_paste_delay));
  set_value(lot, "input_check", Value(setup_.input_check));
  for (const char* key :
       {"product_position", "copy_position", "paste_position", "first_in_position"}) {
    set_value(lot, key, screen_point(point_of(*points, key)));
  }
  // Applied last, so that these replace what was set above, the simulator's points included:
  // "[341]" for product_position gives the tool a broken point. The text has to be valid JSON, but
  // need not be a valid setting.
  for (const auto& [key, json] : setup_.lot_settings_json) {
    const auto value = parse_json(json);
    if (!value) throw std::runtime_error("no JSON for " + key + ": " + json);
    set_value(lot, key, *value);
  }
  write_text(folder_.path / "lot_settings.json", settings_json_text(lot));
  if (setup_.lot_numbers) write_text(folder_.path / "lot_numbers.json", *setup_.lot_numbers);

  if (!setup_.spec_files.empty()) {
    std::filesystem::create_directories(folder_.path / "value");
    for (const auto& [name, content] : setup_.spec_files)
      write_text(folder_.path / "value" / name, content);
  }

  // setpriv gives up root and then executes the tool in its own place. The process id stays the
  // same, so the window searches by tool_->pid() work in both branches.
  if (setup_.ordinary_user) {
    tool_ = std::make_unique<ChildProcess>(
        "/usr/bin/setpriv",
        std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups",
                                 (folder_.path / "quarnel").string()},
        folder_.path / "quarnel-output.txt", folder_.path / "quarnel-messages.txt");
  } else {
    tool_ = std::make_unique<ChildProcess>(folder_.path / "quarnel", std::vector<std::string>{},
                                           folder_.path / "quarnel-output.txt",
                                           folder_.path / "quarnel-messages.txt");
  }
  const auto main = desktop_.wait_for_window(MAIN_WINDOW_TITLE, tool_->pid(), 20s);
  if (!main) throw std::runtime_error("the tool's main window did not appear");
  main_window_ = *main;
}

Session::~Session() = default;

std::optional<XId> Session::wait_for_box(const std::string& title,
                                         std::chrono::milliseconds limit) {
  return desktop_.wait_for_window(title, tool_->pid(), limit);
}

std::string Session::box_text(XId box) {
  if (!desktop_.activate(box, 5s)) return "(could not activate)";
  // Emptied first, so that text found afterwards comes from this key press and not from an earlier
  // copy.
  run_program("/usr/bin/xsel", {"--clipboard", "--clear"});
  desktop_.press_keys("ctrl+c");
  const auto text = wait_for(
      [&]() -> std::optional<std::string> {
        std::string copied = run_program("/usr/bin/xsel", {"--clipboard", "--output"});
        // Empty output means that the box has not copied yet, so the wait goes on; after 5 s the
        // result is an empty string.
        if (copied.empty()) return std::nullopt;
        return copied;
      },
      5s);
  return text.value_or("");
}

Session::ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor. The path
  // is still empty when creating the folder failed, and then there is nothing to remove.
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// Returns the box in screen coordinates, ready for a click. With `last` set the final box found is
// taken and `index` only tells how many boxes must be exceeded: 0 asks for at least one.
Box Session::find_button(XId window, int column, bool last, std::size_t index) {
  // Right after a window is mapped or restored its content may not be drawn yet, nor the
  // window back in its place.
  const auto until = Clock::now() + 5s;
  for (;;) {
    // The position is asked for again in each round, because the window may still be moving; a
    // window partly off the screen is not captured at all.
    const auto rect = desktop_.client_rect(window);
    if (rect && rect->x >= 0 && rect->y >= 0 && rect->x + rect->width <= desktop_.screen_width() &&
        rect->y + rect->height <= desktop_.screen_height()) {
      const Pixels pixels = desktop_.capture(*rect);
      const auto boxes = outlined_boxes(pixels, column, BUTTON_BORDER);
      if (boxes.size() > index) {
        Box box = last ? boxes.back() : boxes[index];
        // The boxes are counted from the client area's corner: a left edge at 18 in a window at x
        // = 200 becomes 218.
        box.left += rect->x;
        box.right += rect->x;
        box.top += rect->y;
        box.bottom += rect->y;
        return box;
      }
    }
    // Tested after the attempt, so a slow capture still gets its result used before the time limit
    // counts.
    if (Clock::now() > until) throw std::runtime_error("the button is not to be seen");
    std::this_thread::sleep_for(20ms);
  }
}

Clock::time_point Session::press(PanelButton button) {
  // Activation comes before the search, since the button is looked for in what the screen shows
  // and a minimised or covered window would not show it.
  if (!desktop_.activate(main_window_, 10s)) {
    throw std::runtime_error("the main window could not be activated");
  }
  const Box box =
      find_button(main_window_, PANEL_BUTTON_COLUMN, false, button == PanelButton::copy ? 0 : 1);
  return desktop_.click(box.centre_x(), box.centre_y(), TAP);
}

void Session::show_lot_panel() {
  // The LOT panel's button is the second of the sidebar, between its first two separators.
  // Right after the window is restored it may not be drawn yet.
  const int column = SIDEBAR_WIDTH / 2;
  const auto until = Clock::now() + 5s;
  int x = 0, y = 0;
  for (;;) {
    const auto rect = desktop_.client_rect(main_window_);
    if (rect && rect->x >= 0 && rect->y >= 0 &&
        rect->y + rect->height <= desktop_.screen_height()) {
      const Pixels sidebar = desktop_.capture({rect->x, rect->y, SIDEBAR_WIDTH, rect->height});
      // The rows where the middle column has the separator colour, from top to bottom. With
      // separators at rows 60 and 120 the click goes to row 90, below the window's top edge by
      // that much.
      std::vector<int> separators;
      for (int row = 0; row < sidebar.height; ++row) {
        if (sidebar.at(column, row) == SIDEBAR_SEPARATOR) separators.push_back(row);
      }
      if (separators.size() >= 2) {
        x = rect->x;
        y = rect->y + (separators[0] + separators[1]) / 2;
        break;
      }
    }
    // The same `until` also limits the wait for the active colour below, so finding the button and
    // switching the panel share 5 s.
    if (Clock::now() > until) throw std::runtime_error("the sidebar's buttons are not to be seen");
    std::this_thread::sleep_for(20ms);
  }
  const auto active = [&] { return desktop_.capture({x + 2, y, 1, 1}).at(0, 0) == SIDEBAR_ACTIVE; };
  // No click when the panel is already up; x and y stay valid because the window is not moved in
  // between.
  if (active()) return;
  desktop_.click(x + column, y, TAP);
  // Shown once its sidebar button is drawn active; the panel is drawn in the same pass.
  while (!active()) {
    if (Clock::now() > until) throw std::runtime_error("the LOT panel did not come up");
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(100ms);
}

Clock::time_point Session::press(LotButton button) {
  if (!desktop_.activate(main_window_, 10s)) {
    throw std::runtime_error("the main window could not be activated");
  }
  // Has to come before the search: both panels are searched with the same column and border
  // colour, so a button of the work-standard panel could be taken for one of this panel.
  show_lot_panel();
  const Box box =
      find_button(main_window_, PANEL_BUTTON_COLUMN, false, button == LotButton::copy ? 0 : 1);
  return desktop_.click(box.centre_x(), box.centre_y(), TAP);
}

std::optional<XId> Session::wait_for_popup(std::chrono::milliseconds limit) {
  return desktop_.wait_for_window(POPUP_TITLE, tool_->pid(), limit);
}

// Unlike press(), this does not activate the window first; the popup has to be visible already, as
// it is once wait_for_popup() has returned it.
Clock::time_point Session::press_stop(XId popup) {
  const Box box = find_button(popup, POPUP_BUTTON_COLUMN, true, 0);
  return desktop_.click(box.centre_x(), box.centre_y(), TAP);
}

// Turns each line into one entry, telling the kinds apart by their keys in a fixed order: "error",
// then "lot", then "row" with "text". Lines that fit none are kept as error entries instead of
// being dropped, so a comparison of the record shows them.
std::vector<RecordEntry> Session::record() const {
  std::vector<RecordEntry> entries;
  for (const std::string& line : lines_of(read_text(record_path_))) {
    const auto value = parse_json(line);
    const auto* object = value ? std::get_if<Object>(&value->data) : nullptr;
    RecordEntry entry;
    if (object == nullptr) {
      entry.error = "unreadable record line: " + line;
    } else if (const auto error = as_string(find_value(*object, "error"))) {
      entry.error = *error;
    } else if (const auto lot = as_string(find_value(*object, "lot"))) {
      entry.lot = *lot;
      const auto product = as_number(find_value(*object, "product"));
      const auto shown = as_string(find_value(*object, "shown"));
      // Looked at before the product: a line with "lot" and "shown" is a prompt or alert, not a
      // LOT taken, so its product stays 0 and is_lot() is false.
      if (shown) {
        entry.shown = *shown;
      } else if (product) {
        entry.product = static_cast<int>(*product);
      } else {
        entry.error = "unreadable record line: " + line;
      }
    } else {
      const auto row = as_number(find_value(*object, "row"));
      const auto text = as_string(find_value(*object, "text"));
      if (!row || !text) {
        entry.error = "unreadable record line: " + line;
      } else {
        entry.row = static_cast<int>(*row);
        entry.text = *text;
      }
    }
    // Read apart from the kind of line, so error entries get their time as well; without a usable
    // "ms" it stays -1.
    if (object != nullptr) {
      if (const auto ms = as_number(find_value(*object, "ms"))) entry.ms = static_cast<long>(*ms);
    }
    entries.push_back(entry);
  }
  return entries;
}

// Each change of the file restarts the quiet time. With quiet 300 ms and changes 200 and 400 ms
// after the call, it returns at about 700 ms. Reaching the limit is no error: the record is
// returned as it then stands.
std::vector<RecordEntry> Session::settled_record(std::chrono::milliseconds quiet,
                                                 std::chrono::milliseconds limit) const {
  const auto until = Clock::now() + limit;
  std::string last = read_text(record_path_);
  auto since = Clock::now();
  while (Clock::now() < until) {
    std::this_thread::sleep_for(20ms);
    std::string now = read_text(record_path_);
    if (now != last) {
      last = std::move(now);
      since = Clock::now();
    } else if (Clock::now() - since >= quiet) {
      break;
    }
  }
  // Reads the file once more, so a line that arrived after the last comparison is included.
  return record();
}

std::string Session::simulator_messages() const {
  return read_text(folder_.path / "target-sim-messages.txt");
}

std::optional<std::string> Session::lot_numbers() const {
  const auto path = folder_.path / "lot_numbers.json";
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_text(path);
}

std::vector<std::string> Session::journal_entries() const {
  std::vector<std::string> lines;
  const auto folder = folder_.path / "journal";
  if (!std::filesystem::is_directory(folder)) return lines;
  // The order in which a directory iterator gives the files is unspecified; only the lines within
  // one file are sure to be in order.
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string text = read_text(file.path());
    // After the byte-order mark and the header; each line without its time.
    std::size_t at = text.find("\r\n");
    // `at` stands on the line end before the next line, which therefore begins at at + 2. The size
    // check ends the loop after a final line end, so no empty line is added.
    while (at != std::string::npos && at + 2 < text.size()) {
      const std::size_t end = text.find("\r\n", at + 2);
      // In "H\r\n10:00,a,b\r\n" `at` is 1 and `end` is 12: 9 characters are taken from position 3,
      // and "a,b" remains without the time. With no further line end, `end` is npos and the rest
      // of the file is taken.
      const std::string line = text.substr(at + 2, end == std::string::npos ? end : end - at - 2);
      // An incomplete line is kept from its start, time included. A complete line without a comma
      // stays whole, since npos + 1 is 0.
      lines.push_back(end == std::string::npos ? "(incomplete) " + line
                                               : line.substr(line.find(',') + 1));
      at = end;
    }
  }
  return lines;
}

// `shown` is tested before `lot` because prompts and alerts carry a LOT number too and would
// otherwise be described as LOTs taken.
std::string describe(const std::vector<RecordEntry>& record) {
  std::string text;
  for (const auto& entry : record) {
    if (entry.is_error()) {
      text += "  error: " + entry.error + "\n";
    } else if (!entry.shown.empty()) {
      text += "  " + entry.shown + " shown for \"" + entry.lot + "\"\n";
    } else if (!entry.lot.empty()) {
      text += "  product " + std::to_string(entry.product) + ": LOT \"" + entry.lot + "\"\n";
    } else {
      text += "  row " + std::to_string(entry.row) + ": \"" + entry.text + "\"\n";
    }
  }
  return text.empty() ? "  (empty record)\n" : text;
}

}  // namespace quarnel::e2e
