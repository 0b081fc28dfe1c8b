/*
 * Supplies the LOT scenarios a run works from, either built in code or read from JSON.
 * read_scenario_file passes a file's whole content to parse_scenario, which fills one LotScenario
 * step by step, products before rules. Each check that fails ends in bad, which throws, so a
 * caller gets a scenario that passed them all or none. rule_for then looks rules up by LOT, and
 * the parser itself uses it to find duplicates.
 */
#include "lot_scenario.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace quarnel::sim {

namespace {

// The product list shows this many rows without scrolling; a scenario stays within it so
// that every row lies at the point the simulator reports plus 50 px per row.
constexpr int MAX_PRODUCTS = 6;

[[noreturn]] void bad(const std::string& what) { throw std::runtime_error("scenario: " + what); }

// A key that is missing reads as an undefined value, which is no string, so this also refuses a
// required text that was left out. An empty text passes.
std::string text_of(const QJsonValue& value, const std::string& what) {
  if (!value.isString()) bad(what + " must be a text");
  return value.toString().toStdString();
}

// Only an absent key gives nullopt. A key that is there with null or a number still fails in
// text_of.
std::optional<std::string> optional_text(const QJsonObject& object, const char* key,
                                         const std::string& where) {
  if (!object.contains(key)) return std::nullopt;
  return text_of(object.value(key), where + " \"" + key + "\"");
}

// The cast drops any fraction, so comparing with it finds numbers that are not whole: 1500 passes,
// while 1.5 becomes 1 and is refused.
int whole_number(const QJsonValue& value, const std::string& what) {
  const double number = value.toDouble(-1);
  if (!value.isDouble() || number < 0 || number != static_cast<int>(number)) {
    bad(what + " must be a whole number of milliseconds, 0 or more");
  }
  return static_cast<int>(number);
}

}  // namespace

// The pointer leads into rules, so it holds only until that vector changes or the scenario goes
// away. nullptr means that no rule names the LOT.
const LotRule* LotScenario::rule_for(const std::string& lot) const {
  for (const LotRule& rule : rules) {
    if (rule.lot == lot) return &rule;
  }
  return nullptr;
}

// The LOT has a blank on either side, so it stands as a word of its own: for A23950 the second
// line is "먼저 입고된 LOT: A23950 가 남아 있습니다."
std::string first_in_prompt_text(const std::string& first_lot) {
  return "선입 선출 확인\n먼저 입고된 LOT: " + first_lot +
         " 가 남아 있습니다.\n그 LOT를 먼저 입력하십시오.";
}

LotScenario builtin_scenario() {
  LotScenario scenario;
  scenario.products = {
      {"P-1108 외경 8.0 (내층)", {"A24001", "A24002", "A24003", "A24004", "A24005", "A24006"}},
      {"P-1108 외경 8.0 (중층)", {"B17001", "B17002", "B17003", "B17004", "B17005", "B17006"}},
      {"P-1108 외경 8.0 (외층)", {"C30101", "C30102", "C30103", "C30104", "C30105", "C30106"}},
      {"P-2210 보호층", {"D55001", "D55002", "D55003", "D55004", "D55005", "D55006"}},
  };
  // Members not named here keep their defaults, so both LOTs are busy for the scenario's 200 ms.
  // A23950 is in none of the lists above.
  scenario.rules = {
      {.lot = "A24003", .first_in = "A23950"},
      {.lot = "B17002", .alert = "이미 사용이 끝난 LOT 입니다."},
  };
  return scenario;
}

LotScenario parse_scenario(const std::string& json_text) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(json_text), &error);
  if (error.error != QJsonParseError::NoError) {
    bad("not JSON: " + error.errorString().toStdString());
  }
  if (!document.isObject()) bad("must be a JSON object");
  const QJsonObject root = document.object();

  LotScenario scenario;
  if (root.contains("busy_ms")) scenario.busy_ms = whole_number(root.value("busy_ms"), "busy_ms");

  const QJsonValue products = root.value("products");
  // A missing key gives an undefined value, so this one test covers absent, wrongly typed and
  // empty lists.
  if (!products.isArray() || products.toArray().isEmpty()) bad("needs a list of products");
  if (products.toArray().size() > MAX_PRODUCTS) {
    bad("at most " + std::to_string(MAX_PRODUCTS) + " products");
  }
  for (const QJsonValue& item : products.toArray()) {
    // Counts from 1 by what is already stored: with two products read, the next one's errors say
    // "product 3".
    const std::string where = "product " + std::to_string(scenario.products.size() + 1);
    if (!item.isObject()) bad(where + " must be an object");
    const QJsonObject object = item.toObject();
    Product product;
    // Without a name, the list shows the row's number as the plant program's Korean screen would.
    product.name = object.contains("name") ? text_of(object.value("name"), where + " name")
                                           : "제품 " + std::to_string(scenario.products.size() + 1);
    const QJsonValue lots = object.value("lots");
    if (!lots.isArray()) bad(where + " needs a list \"lots\"");
    for (const QJsonValue& lot : lots.toArray())
      product.lots.push_back(text_of(lot, where + " LOT"));
    scenario.products.push_back(std::move(product));
  }

  const QJsonValue rules = root.value("rules");
  // Rules may be left out, and the loop below then runs over an empty array. An explicit null is
  // not undefined and is refused.
  if (!rules.isUndefined() && !rules.isArray()) bad("\"rules\" must be a list");
  for (const QJsonValue& item : rules.toArray()) {
    const std::string where = "rule " + std::to_string(scenario.rules.size() + 1);
    if (!item.isObject()) bad(where + " must be an object");
    const QJsonObject object = item.toObject();
    LotRule rule;
    rule.lot = text_of(object.value("lot"), where + " \"lot\"");
    // rule_for returns the first match, so a second rule for the same LOT would never take effect.
    if (scenario.rule_for(rule.lot) != nullptr) bad("two rules for the LOT " + rule.lot);
    if (object.contains("busy_ms")) rule.busy_ms = whole_number(object.value("busy_ms"), where);
    if (object.contains("never_ready")) {
      if (!object.value("never_ready").isBool())
        bad(where + " \"never_ready\" must be true or false");
      rule.never_ready = object.value("never_ready").toBool();
    }
    rule.first_in = optional_text(object, "first_in", where);
    rule.prompt_text = optional_text(object, "prompt_text", where);
    rule.alert = optional_text(object, "alert", where);
    // A misspelt key would otherwise be ignored and leave its default in force without a word.
    for (const QString& key : object.keys()) {
      static const QStringList known = {"lot",      "busy_ms",     "never_ready",
                                        "first_in", "prompt_text", "alert"};
      if (!known.contains(key)) bad(where + " has an unknown key \"" + key.toStdString() + "\"");
    }
    scenario.rules.push_back(std::move(rule));
  }
  for (const QString& key : root.keys()) {
    if (key != "busy_ms" && key != "products" && key != "rules") {
      bad("unknown key \"" + key.toStdString() + "\"");
    }
  }
  return scenario;
}

LotScenario read_scenario_file(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) bad("cannot read " + path);
  return parse_scenario(file.readAll().toStdString());
}

}  // namespace quarnel::sim
