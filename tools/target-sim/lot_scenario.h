#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarnel::sim {

// One row of the product list and the LOT numbers listed for it.
struct Product {
  std::string name;
  std::vector<std::string> lots;
  friend bool operator==(const Product&, const Product&) = default;
};

// What the LOT input does with one LOT number once it has taken it.
struct LotRule {
  std::string lot;
  // How long the input stays busy with it; nullopt: the scenario's default.
  std::optional<int> busy_ms;
  // It never shows its ready state again.
  bool never_ready = false;
  // A first-in prompt naming this LOT, to be entered first; shown until that LOT has been
  // taken (and became ready).
  std::optional<std::string> first_in;
  // The prompt's text; without it one is made that names `first_in`. A rule with a text and
  // no `first_in` shows its prompt every time.
  std::optional<std::string> prompt_text;
  // An alert with this text (when no first-in prompt comes first).
  std::optional<std::string> alert;
  friend bool operator==(const LotRule&, const LotRule&) = default;
};

struct LotScenario {
  std::vector<Product> products;
  std::vector<LotRule> rules;
  int busy_ms = 200;  // how long the input is busy with a LOT no rule names

  const LotRule* rule_for(const std::string& lot) const;
};

// The prompt text made for a first-in LOT: the LOT stands between "LOT:" and "가".
std::string first_in_prompt_text(const std::string& first_lot);

// Four products with six LOT numbers each, one of them answered with a first-in prompt and
// one with an alert: enough to watch both LOT macros at work.
LotScenario builtin_scenario();

// A scenario file (JSON, UTF-8):
//   {"busy_ms": 200,
//    "products": [{"name": "...", "lots": ["A24001", ...]}, ...],
//    "rules": [{"lot": "A24003", "first_in": "A23950"},
//              {"lot": "B17", "alert": "..."},
//              {"lot": "C9", "never_ready": true},
//              {"lot": "D1", "busy_ms": 1500, "prompt_text": "..."}]}
// Throws std::runtime_error naming what is wrong.
LotScenario read_scenario_file(const std::string& path);
LotScenario parse_scenario(const std::string& json_text);

}  // namespace quarnel::sim
