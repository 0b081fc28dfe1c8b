#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "x_desktop.h"

namespace quarnel::e2e {

inline const std::string MAIN_WINDOW_TITLE = "작업표준, LOT 스캔 복사";
inline const std::string POPUP_TITLE = "조작금지";

// One row of the simulator's two previous-value columns.
struct PreviousValues {
  std::string value1;
  std::string value2;
};

// The two large buttons of the work-standard panel, top to bottom.
enum class PanelButton { copy, paste };
// The two large buttons of the LOT panel, top to bottom.
enum class LotButton { copy, paste };

struct SessionSetup {
  std::string tag;  // names the scratch folder
  std::filesystem::path quarnel_binary;
  std::filesystem::path target_sim_binary;
  // The plc_settings the tool starts with; the screen points come from the simulator.
  std::string value_choice = "이전 측정값2";
  double delay = 0.01;
  bool use_random = true;
  int random_range = 2;
  std::int64_t repeat_count = 35;
  // The simulator's previous values; empty: its own built-in mix.
  std::vector<PreviousValues> previous_values;
  // Files of the tool's `value` folder: name and UTF-8 content.
  std::vector<std::pair<std::string, std::string>> spec_files;

  // The simulator's LOT screen: its scenario (JSON text; empty: the built-in one) and how long
  // its LOT input is busy with a LOT (-1: as the scenario says).
  std::string lot_scenario;
  int lot_busy_ms = -1;
  // Further options for the simulator ("--timestamps").
  std::vector<std::string> simulator_args;
  // The lot_settings the tool starts with; the screen points come from the simulator, and the
  // reference pictures in the application folder are the ones it draws of its own screen.
  std::string extrusion_type = "3중 압출";
  std::int64_t copy_count = 5;
  double lot_delay = 0.01;
  std::int64_t maximum_paste_delay = 15;
  bool input_check = false;
  // Settings of lot_settings put over the above, each as its key and JSON text.
  std::vector<std::pair<std::string, std::string>> lot_settings_json;
  // The content of lot_numbers.json when the tool starts; nullopt: no such file.
  std::optional<std::string> lot_numbers;
  // Runs the tool as an ordinary user (nobody) rather than root, for whom the system grants
  // every file access: the application folder, root's, is then read-only to the tool.
  bool ordinary_user = false;
};

// One line of the simulator's record: a value entered into a row (counted from 1), a LOT
// number taken by the LOT input (with its product row, from 1), a first-in prompt or an alert
// shown for a LOT number, or a protocol error.
struct RecordEntry {
  int row = 0;
  std::string text;
  std::string lot;
  int product = 0;
  std::string shown;  // "first_in", "alert", or "ready" (with timestamps)
  std::string error;
  long ms = -1;  // the simulator's time of it, with timestamps
  bool is_error() const { return !error.empty(); }
  bool is_lot() const { return !lot.empty() && shown.empty(); }
};

// The tool and the simulator as two separate programs on the desktop. The simulator starts
// first and reports its screen points; the tool gets a scratch application folder of its own
// with a plc_settings.json pointing at them (written before it starts, since the tool reads
// its settings at start-up) and the given spec files, then starts and shows its main window.
// Both are killed when the session ends. Failures to set up throw std::runtime_error.
class Session {
 public:
  explicit Session(SessionSetup setup);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  XDesktop& desktop() { return desktop_; }
  pid_t tool_pid() const { return tool_->pid(); }
  XId main_window() const { return main_window_; }
  const std::filesystem::path& folder() const { return folder_.path; }
  // The previous values as the simulator holds them.
  const std::vector<PreviousValues>& previous_values() const { return previous_values_; }

  // The operator's press of a panel button: the main window is restored and activated (from
  // the taskbar, as it were), then the button is clicked where it is seen on the screen.
  // Returns the moment the click's release has reached the X server.
  Clock::time_point press(PanelButton button);
  // The same for a button of the LOT panel, which is first brought up with its sidebar button.
  Clock::time_point press(LotButton button);
  // The running popup of the tool, once it is on screen.
  std::optional<XId> wait_for_popup(std::chrono::milliseconds limit);
  // A click on the popup's stop button, the last control of its body.
  Clock::time_point press_stop(XId popup);

  std::vector<RecordEntry> record() const;
  // The record once nothing new has arrived for `quiet` (at most `limit` in all).
  std::vector<RecordEntry> settled_record(std::chrono::milliseconds quiet,
                                          std::chrono::milliseconds limit) const;
  // What the simulator wrote to its standard error (it reports protocol errors there too).
  std::string simulator_messages() const;
  // The bytes of lot_numbers.json in the application folder; nullopt when there is none.
  std::optional<std::string> lot_numbers() const;
  // The lines of the tool's entry journal after its header, each without its time, file by
  // file; a last line without its line end is marked "(incomplete) ".
  std::vector<std::string> journal_entries() const;

  // A message box of the tool, found by its title once it is on screen, and the text it
  // shows, as the box copies it to the clipboard for Ctrl+C: the title and the text between
  // dashed lines, then the buttons. Empty when the box copied nothing, "(could not activate)"
  // when the box could not be given the focus.
  std::optional<XId> wait_for_box(const std::string& title, std::chrono::milliseconds limit);
  std::string box_text(XId box);

 private:
  Box find_button(XId window, int column, bool last, std::size_t index);
  void show_lot_panel();

  // Removed when the session ends, also when setting it up failed half-way; declared before
  // the programs, which are killed first.
  struct ScratchFolder {
    std::filesystem::path path;
    ~ScratchFolder();
  };

  SessionSetup setup_;
  XDesktop desktop_;
  ScratchFolder folder_;
  std::filesystem::path record_path_;
  std::unique_ptr<ChildProcess> simulator_;
  std::unique_ptr<ChildProcess> tool_;
  std::vector<PreviousValues> previous_values_;
  XId main_window_ = 0;
};

// The lines of a record as text, for failure messages.
std::string describe(const std::vector<RecordEntry>& record);

}  // namespace quarnel::e2e
