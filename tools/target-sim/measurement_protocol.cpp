/*
 * Keeps the state of the measurement table without any user interface: selected cell, whether it
 * is open, and the entry being made. An entry goes from none to begun with Space, to filled with
 * paste, and back to none with the input button, which stores the text in the row. A step out of
 * order goes through fail(), and accepted changes call the changed hook. Hooks are the only way
 * out to clipboard, record and display, and an unset one is skipped.
 */
#include "measurement_protocol.h"

#include <utility>

namespace quarnel::sim {

MeasurementProtocol::MeasurementProtocol(std::vector<PreviousValues> rows, Hooks hooks)
    : rows_(std::move(rows)), entered_(rows_.size()), hooks_(std::move(hooks)) {}

// Counts from 1 for the reader: row_ 0 and column_ 1 give "row 1 column 2".
std::string MeasurementProtocol::where() const {
  return "row " + std::to_string(row_ + 1) + " column " + std::to_string(column_ + 1);
}

void MeasurementProtocol::fail(const std::string& message) {
  if (hooks_.error) hooks_.error(message);
}

// Leaving an unfinished entry is reported and its text dropped, but the move still happens. Any
// move closes the cell, even a click on the cell already selected.
void MeasurementProtocol::move_to(int row, int column) {
  if (entry_ != Entry::none) {
    fail("entry on row " + std::to_string(row_ + 1) + " left before the input button");
    entry_ = Entry::none;
    entry_text_.clear();
  }
  row_ = row;
  column_ = column;
  open_ = false;
  if (hooks_.changed) hooks_.changed();
}

void MeasurementProtocol::click_cell(int row, int column) {
  if (row < 0 || row >= rows() || column < 0 || column >= COLUMN_COUNT) return;
  move_to(row, column);
}

void MeasurementProtocol::key(TableKey key) {
  switch (key) {
    case TableKey::left:
    case TableKey::right: {
      // Right from column 3 gives 4, which equals COLUMN_COUNT, so it fails before move_to() and
      // an entry in progress survives.
      const int column = column_ + (key == TableKey::right ? 1 : -1);
      if (column < 0 || column >= COLUMN_COUNT)
        return fail("moved past the table edge at " + where());
      return move_to(row_, column);
    }
    case TableKey::up:
    case TableKey::down: {
      const int row = row_ + (key == TableKey::down ? 1 : -1);
      if (row < 0 || row >= rows()) return fail("moved past the table edge at " + where());
      return move_to(row, column_);
    }
    case TableKey::f2:
      if (column_ == COLUMN_BETWEEN) return fail("f2 on the column between at " + where());
      if (open_) return fail("f2 on a cell already open at " + where());
      if (entry_ != Entry::none) return fail("f2 during an entry at " + where());
      open_ = true;
      if (hooks_.changed) hooks_.changed();
      return;
    case TableKey::copy:
      if (column_ != COLUMN_PREVIOUS1 && column_ != COLUMN_PREVIOUS2) {
        return fail("ctrl+c outside the previous values at " + where());
      }
      if (!open_) return fail("ctrl+c on a cell not opened with f2 at " + where());
      // The cell stays open, so the same value can be copied again.
      if (hooks_.copy_to_clipboard) hooks_.copy_to_clipboard(cell_text(row_, column_));
      return;
    case TableKey::space:
      if (column_ != COLUMN_INPUT) return fail("space outside the input column at " + where());
      if (entry_ != Entry::none) return fail("space during an entry at " + where());
      // From here cell_text() shows the empty entry instead of the row's earlier input, which
      // stays stored until the input button replaces it.
      entry_ = Entry::begun;
      if (hooks_.changed) hooks_.changed();
      return;
    case TableKey::paste:
      // Needs no test of the column: an entry begins only in the input column and move_to() ends
      // it. A second paste into a filled entry is refused too.
      if (entry_ != Entry::begun) {
        return fail("ctrl+v " +
                    std::string(column_ == COLUMN_INPUT ? "without space first"
                                                        : "outside the input column") +
                    " at " + where());
      }
      // Read at the moment of the paste, so a delayed copy that has not arrived yet gives the
      // older contents. An empty clipboard still fills the entry.
      entry_text_ = hooks_.clipboard_text ? hooks_.clipboard_text() : std::string();
      entry_ = Entry::filled;
      if (hooks_.changed) hooks_.changed();
      return;
  }
}

void MeasurementProtocol::unexpected_key(const std::string& description) {
  fail("unexpected key " + description + " at " + where());
}

void MeasurementProtocol::click_input_button() {
  if (entry_ != Entry::filled) {
    return fail(std::string("input button ") +
                (entry_ == Entry::begun ? "before ctrl+v" : "without an entry") + " at " + where());
  }
  entered_[static_cast<std::size_t>(row_)] = entry_text_;
  entry_ = Entry::none;
  open_ = false;
  // Takes the text out and clears the entry before the hooks run, so a hook that looks at the
  // protocol finds the entry finished.
  const std::string text = std::exchange(entry_text_, {});
  if (hooks_.entered) hooks_.entered(row_ + 1, text);
  if (hooks_.changed) hooks_.changed();
}

std::string MeasurementProtocol::cell_text(int row, int column) const {
  if (row < 0 || row >= rows()) return {};
  const auto r = static_cast<std::size_t>(row);
  switch (column) {
    case COLUMN_PREVIOUS1:
      return rows_[r].value1;
    case COLUMN_PREVIOUS2:
      return rows_[r].value2;
    case COLUMN_INPUT:
      // The entry being made hides the stored input, but only in the current cell.
      if (row == row_ && column_ == COLUMN_INPUT && entry_ != Entry::none) return entry_text_;
      return entered_[r];
    default:
      return {};
  }
}

}  // namespace quarnel::sim
