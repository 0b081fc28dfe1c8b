#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quarnel::sim {

// Columns of the measurement table, left to right.
enum Column : int {
  COLUMN_PREVIOUS1 = 0,
  COLUMN_PREVIOUS2 = 1,
  COLUMN_BETWEEN = 2,
  COLUMN_INPUT = 3,
  COLUMN_COUNT = 4,
};

struct PreviousValues {
  std::string value1;
  std::string value2;
  friend bool operator==(const PreviousValues&, const PreviousValues&) = default;
};

// What the table reacts to; everything else is an unexpected key.
enum class TableKey { f2, left, right, up, down, space, copy, paste };

// The rules of the plant program's measurement table, as strict as a test needs: the arrows
// move the selected cell, F2 opens the selected cell, Ctrl+C on an opened previous-value
// cell copies its value, and in the input column Space begins an entry, Ctrl+V fills it from
// the clipboard and the input button enters it into the row. A step out of that order is a
// protocol error: it changes nothing and is reported.
class MeasurementProtocol {
 public:
  struct Hooks {
    std::function<std::string()> clipboard_text;
    std::function<void(const std::string&)> copy_to_clipboard;
    std::function<void(int row, const std::string& text)> entered;  // row counted from 1
    std::function<void(const std::string& message)> error;
    std::function<void()> changed;  // selection or contents changed; redraw
  };

  MeasurementProtocol(std::vector<PreviousValues> rows, Hooks hooks);

  void click_cell(int row, int column);
  void key(TableKey key);
  void unexpected_key(const std::string& description);
  void click_input_button();

  int rows() const { return static_cast<int>(rows_.size()); }
  int current_row() const { return row_; }
  int current_column() const { return column_; }
  bool cell_open() const { return open_; }
  // Text of a cell as the table shows it: previous values, the entered input, or the entry
  // being made in the current input cell.
  std::string cell_text(int row, int column) const;

 private:
  enum class Entry { none, begun, filled };

  void move_to(int row, int column);
  void fail(const std::string& message);
  std::string where() const;

  std::vector<PreviousValues> rows_;
  std::vector<std::string> entered_;
  Hooks hooks_;
  int row_ = 0;
  int column_ = COLUMN_PREVIOUS2;
  bool open_ = false;
  Entry entry_ = Entry::none;
  std::string entry_text_;
};

}  // namespace quarnel::sim
