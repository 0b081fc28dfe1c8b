/*
 * Keeps one outcome for every LOT of a paste, in a table shaped like the rows it was given, and
 * words the result for the operator. The caller overwrites outcomes by row and index as the paste
 * goes on. First-in LOTs have no place in that table and are kept as a count and a list of
 * refusals. The summary is derived afresh on each call, so it can be asked for midway.
 */
#include "macros/lot_tally.h"

namespace quarnel {

namespace {

// Past this many, a list names its first ones and counts the rest.
constexpr std::size_t NAMED_IN_A_LIST = 6;

std::string listed(const std::vector<std::string>& lots) {
  std::string text;
  // Six LOTs are all named; seven give five names and "외 2개", so the rest is never a single LOT.
  const std::size_t named = lots.size() > NAMED_IN_A_LIST ? NAMED_IN_A_LIST - 1 : lots.size();
  for (std::size_t i = 0; i < named; ++i) text += (i > 0 ? ", " : "") + lots[i];
  if (named < lots.size()) text += " 외 " + std::to_string(lots.size() - named) + "개";
  return text;
}

std::string row_name(std::size_t row) { return std::to_string(row + 1) + "번째 제품 행"; }

}  // namespace

LotTally::LotTally(const LotRows& rows) : rows_(rows) {
  // The same shape as rows_, which lets summary_lines index both with one pair of numbers.
  for (const auto& row : rows_) outcomes_.emplace_back(row.size(), LotOutcome::not_entered);
}

void LotTally::set(std::size_t row, std::size_t index, LotOutcome outcome) {
  outcomes_.at(row).at(index) = outcome;
}

LotOutcome LotTally::outcome(std::size_t row, std::size_t index) const {
  return outcomes_.at(row).at(index);
}

void LotTally::first_in_typed(const std::string&) { ++first_in_entered_; }

void LotTally::first_in_refused(const std::string& lot) {
  // Takes back what first_in_typed counted for this LOT; the test keeps the unsigned count from
  // wrapping below zero.
  if (first_in_entered_ > 0) --first_in_entered_;
  first_in_refused_.push_back(lot + "(선입)");
}

bool LotTally::all_taken() const {
  for (const auto& row : outcomes_) {
    for (LotOutcome o : row) {
      if (o != LotOutcome::taken) return false;
    }
  }
  // A refused first-in LOT spoils the result even when every LOT of the rows was taken.
  return first_in_refused_.empty();
}

std::string LotTally::summary_lines() const {
  std::size_t total = 0, taken = 0;
  std::vector<std::string> refused;
  std::vector<std::string> typed;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> missing;  // per product row
  std::size_t missing_count = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::vector<std::string> row_missing;
    for (std::size_t i = 0; i < rows_[r].size(); ++i) {
      ++total;
      switch (outcomes_[r][i]) {
        case LotOutcome::taken:
          ++taken;
          break;
        case LotOutcome::refused:
          refused.push_back(rows_[r][i]);
          break;
        case LotOutcome::typed:
          typed.push_back(rows_[r][i]);
          break;
        case LotOutcome::not_entered:
          row_missing.push_back(rows_[r][i]);
          break;
      }
    }
    missing_count += row_missing.size();
    if (!row_missing.empty()) missing.emplace_back(r, std::move(row_missing));
  }
  // First-in refusals join the list but not the total, so the counts need not add up to it.
  refused.insert(refused.end(), first_in_refused_.begin(), first_in_refused_.end());

  std::string text =
      "입력된 LOT: " + std::to_string(taken) + "개 (전체 " + std::to_string(total) + "개)";
  if (first_in_entered_ > 0) {
    text += "\n선입으로 먼저 입력된 LOT: " + std::to_string(first_in_entered_) + "개";
  }
  if (!refused.empty()) {
    text += "\n알림으로 거부된 LOT " + std::to_string(refused.size()) + "개: " + listed(refused);
  }
  if (!typed.empty()) text += "\n입력 후 확인하지 못한 LOT: " + listed(typed);
  if (missing_count > 0) {
    text += "\n입력되지 않은 LOT " + std::to_string(missing_count) + "개:";
    for (const auto& [row, lots] : missing) text += "\n  " + row_name(row) + ": " + listed(lots);
  }
  return text;
}

}  // namespace quarnel
