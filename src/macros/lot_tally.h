#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "macros/lot_numbers_file.h"

namespace quarnel {

// What became of each LOT of a paste, for the operator, who must know which LOT numbers to
// enter again by hand and which the target refused.
enum class LotOutcome {
  not_entered,  // never typed, or typed and cleared again at a first-in prompt
  typed,        // typed, and the paste ended before it looked what the target made of it
  taken,        // typed, and neither a prompt nor an alert followed
  refused,      // typed, and an alert answered it
};

class LotTally {
 public:
  explicit LotTally(const LotRows& rows);

  void set(std::size_t row, std::size_t index, LotOutcome outcome);
  LotOutcome outcome(std::size_t row, std::size_t index) const;
  // A LOT a first-in prompt asked for, typed before the paste's own.
  void first_in_typed(const std::string& lot);
  void first_in_refused(const std::string& lot);

  // A few lines however many LOT numbers there are: how many were entered, those an alert
  // refused, those never entered per product row, and one typed but not looked at.
  std::string summary_lines() const;
  // Whether every LOT was taken.
  bool all_taken() const;

 private:
  LotRows rows_;
  std::vector<std::vector<LotOutcome>> outcomes_;
  std::size_t first_in_entered_ = 0;
  std::vector<std::string> first_in_refused_;
};

}  // namespace quarnel
