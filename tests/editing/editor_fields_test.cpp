/*
 * Checks the conversion between a settings group and the editor's fields without opening a window.
 * Tests build fields with fields_of, alter one through field, and hand group and fields to
 * apply_fields, which returns a new group plus a list of refusals, or to fields_differ, which
 * tells whether the fields still stand for the group. Both judge a field against the group passed
 * in, not against the defaults, so the kind of the stored value decides how a text is read. The
 * first two tests cover the step before that: which control a value gets and which text it shows.
 */
#include "editing/editor_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "editing/field_text.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace quarnel {
namespace {

// The fields keep the order in which the group is walked; the row-order check on refusals depends
// on that.
std::vector<EditorField> fields_of(const SettingsGroup& group) {
  std::vector<EditorField> fields;
  for (const auto& [key, value] : group) fields.push_back(field_for(key, value));
  return fields;
}

// Returns a reference into the vector, so an assignment through it changes what apply_fields and
// fields_differ see later. It stays valid while the vector is not resized. An unknown key throws,
// which fails the test instead of letting a misspelled key pass unnoticed.
EditorField& field(std::vector<EditorField>& fields, const std::string& key) {
  for (auto& f : fields) {
    if (f.key == key) return f;
  }
  throw std::runtime_error("no field " + key);
}

// The rules go from key name to value kind. By kind alone, true under default_type would be a
// check box, but the key makes it a type choice. A point row needs an array of exactly two
// elements, whatever their kinds; three elements fall through to the text entry.
TEST(EditorControls, FirstMatchingRuleChoosesTheControl) {
  struct Case {
    std::string key;
    Value value;
    ControlKind expected;
  };
  const Case cases[] = {
      {"default_value", Value("이전 측정값2"), ControlKind::value_choice},
      {"default_value", Value(5), ControlKind::value_choice},  // the key comes first
      {"default_type", Value(true), ControlKind::type_choice},
      {"use_random", Value(true), ControlKind::check_box},
      {"start_position1", Value(Array{1, 2}), ControlKind::point_row},
      {"odd_pair", Value(Array{"a", 2.5}), ControlKind::point_row},
      {"three", Value(Array{1, 2, 3}), ControlKind::text_entry},
      {"delay", Value(0.01), ControlKind::number_entry},
      {"repeat_count", Value(35), ControlKind::number_entry},
      {"delay", Value("0.01"), ControlKind::text_entry},  // a hand-edited text stays a text
      {"wake_key", Value("shift"), ControlKind::text_entry},
      {"nothing", Value(nullptr), ControlKind::text_entry},
  };
  for (const auto& c : cases) EXPECT_EQ(control_for(c.key, c.value), c.expected) << c.key;
}

// The text must show the kind as well as the number: the decimal 1.0 keeps its ".0" while the
// integer 15 has none. Exponent form starts between 0.0001 and 1e-05 at the small end, and 1e16
// uses it at the large end.
TEST(EditorControls, FieldsShowTheSettingsFileNumberForms) {
  const std::pair<Value, std::string> cases[] = {
      {Value(1.0), "1.0"},
      {Value(0.01), "0.01"},
      {Value(1e-05), "1e-05"},
      {Value(1e16), "1e+16"},
      {Value(-0.0), "-0.0"},
      {Value(15), "15"},
      {Value(-3), "-3"},
      {Value(0.0001), "0.0001"},
      {Value(123456789.5), "123456789.5"},
      {Value(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {Value(std::numeric_limits<double>::infinity()), "inf"},
      {Value(-std::numeric_limits<double>::infinity()), "-inf"},
      {Value("텍스트"), "텍스트"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(field_text_form(value), text) << text;
  // A two-element array fills x and y separately, each in the same form as a single number.
  const EditorField point = field_for("p", Value(Array{-5, 1080}));
  EXPECT_EQ(point.x, "-5");
  EXPECT_EQ(point.y, "1080");
}

// One change made to the fields of the defaults, and what the save stores for the key.
struct SaveCase {
  // Printed when a check fails, to tell cases with the same key apart.
  const char* what;
  std::string key;
  // Runs on the key's field between building the fields and saving them, in place of the
  // operator's typing.
  std::function<void(EditorField&)> change;
  Value expected;  // the key's value after the save
};

// The stored kind decides how the typed text is read. "1" typed for delay is stored as the decimal
// 1.0, because the group holds 0.01 there, while " 40 " typed for repeat_count is stored as the
// integer 40.
TEST(EditorSave, StoresByTheKindTheGroupHolds) {
  const SettingsGroup plc = default_plc_settings;
  const SaveCase cases[] = {
      {"untouched integer", "repeat_count", [](EditorField&) {}, Value(35)},
      {"integer typed", "repeat_count", [](EditorField& f) { f.text = " 40 "; }, Value(40)},
      {"full-width integer", "repeat_count", [](EditorField& f) { f.text = "４０"; }, Value(40)},
      {"whole number in the decimal field", "delay", [](EditorField& f) { f.text = "1"; },
       Value(1.0)},
      {"decimal typed", "delay", [](EditorField& f) { f.text = "0.25"; }, Value(0.25)},
      {"check box cleared", "use_random", [](EditorField& f) { f.checked = false; }, Value(false)},
      {"negative point", "start_position1",
       [](EditorField& f) {
         f.x = "-1280";
         f.y = "-5";
       },
       Value(Array{-1280, -5})},
      {"choice outside the list", "default_value", [](EditorField& f) { f.text = "다른 값"; },
       Value("다른 값")},
  };
  for (const auto& c : cases) {
    // Fresh fields for each case, so one change cannot leak into the next.
    auto fields = fields_of(plc);
    c.change(field(fields, c.key));
    // The group passed in is const and stays as it was; the new values are read from result.group.
    const SaveResult result = apply_fields(plc, fields);
    EXPECT_TRUE(result.refused.empty()) << c.what;
    const Value* stored = find_value(result.group, c.key);
    // Stops here when the key is absent, since the next checks dereference the pointer.
    ASSERT_NE(stored, nullptr) << c.what;
    // Compares which alternative the variant holds, so an integer stored where a decimal belongs
    // is reported as a wrong kind and not just as a wrong value.
    EXPECT_EQ(stored->data.index(), c.expected.data.index()) << c.what << ": kind";
    EXPECT_EQ(*stored, c.expected) << c.what;
  }
}

// Were the defaults consulted, "36" would become an integer and "0.02" a decimal. The group holds
// 35.0 and a text instead, so the results are 36.0 and the text "0.02".
TEST(EditorSave, KindFollowsTheLiveGroupNotTheDefaults) {
  // A hand-edited file holds repeat_count as 35.0 and delay as a text.
  SettingsGroup hand_edited = default_plc_settings;
  set_value(hand_edited, "repeat_count", Value(35.0));
  set_value(hand_edited, "delay", Value("0.01"));
  auto fields = fields_of(hand_edited);
  field(fields, "repeat_count").text = "36";
  field(fields, "delay").text = "0.02";
  const SaveResult result = apply_fields(hand_edited, fields);
  // Pins the kind separately from the number checked on the next line.
  EXPECT_TRUE(find_value(result.group, "repeat_count")->is_double());
  EXPECT_EQ(*find_value(result.group, "repeat_count"), Value(36.0));
  EXPECT_EQ(*find_value(result.group, "delay"), Value("0.02"));

  // A value of a kind no rule knows is stored as the field's text.
  SettingsGroup with_null = default_etc_settings;
  set_value(with_null, "extra", Value(nullptr));
  // The fields are saved untouched, yet the null comes back as the four-letter text "null",
  // because that is what its field shows.
  const SaveResult null_result = apply_fields(with_null, fields_of(with_null));
  EXPECT_EQ(*find_value(null_result.group, "extra"), Value("null"));
}

// Contrast with repeat_count, where "-1" is refused as negative: the sign check depends on the
// key, not on the value being an integer.
TEST(EditorSave, KeysNoMacroWaitsByTakeNegativeNumbers) {
  // Keys that no macro waits or counts by take any number that parses.
  SettingsGroup extra = default_etc_settings;
  set_value(extra, "offset", Value(3));
  // Built after the key is added; otherwise there would be no offset field to find.
  auto fields = fields_of(extra);
  field(fields, "offset").text = "-3";
  const SaveResult result = apply_fields(extra, fields);
  EXPECT_TRUE(result.refused.empty());
  EXPECT_EQ(*find_value(result.group, "offset"), Value(-3));
}

// Parsing comes before the range check. "-9223372036854775809" is one below the smallest 64-bit
// integer and is reported as too big, not as negative. The reason negative also covers nan and
// infinities, and "1e400" lands there because it reads as infinity. "-0.0" is taken, as it is not
// below zero.
TEST(EditorSave, RefusesEveryFieldItCannotTake) {
  using enum RefusalReason;
  struct Case {
    const SettingsGroup* group;
    std::string key;
    std::string text;  // for a point row: the y display
    // Empty when the save must take the text.
    std::optional<RefusalReason> reason;
  };
  // Accepted texts sit beside refused ones to mark the limits: 9223372036854775807 is the largest
  // 64-bit integer and passes, and 0 passes where -1 does not.
  const Case cases[] = {
      {&default_plc_settings, "delay", "abc", not_number},
      {&default_plc_settings, "delay", "", not_number},
      {&default_plc_settings, "delay", "..6", not_number},
      {&default_plc_settings, "delay", "-", not_number},
      {&default_plc_settings, "repeat_count", "1.5", not_integer},
      {&default_plc_settings, "repeat_count", "", not_integer},
      {&default_plc_settings, "repeat_count", "abc", not_integer},
      {&default_plc_settings, "repeat_count", "100000000000000000000", integer_too_big},
      {&default_plc_settings, "repeat_count", "-9223372036854775809", integer_too_big},
      {&default_plc_settings, "repeat_count", "9223372036854775807", std::nullopt},
      {&default_plc_settings, "start_position1", "x", point},
      {&default_etc_settings, "wake_key", "shiftt", unknown_key},
      {&default_etc_settings, "wake_key", "", unknown_key},
      {&default_etc_settings, "wake_key", " shift", unknown_key},
      {&default_etc_settings, "wake_key", "F5", std::nullopt},
      {&default_etc_settings, "wake_key", "space", std::nullopt},
      // Numbers that would make a macro send keys without waiting, or count for ever.
      {&default_plc_settings, "delay", "-0.5", negative},
      {&default_plc_settings, "delay", "nan", negative},
      {&default_plc_settings, "delay", "inf", negative},
      {&default_plc_settings, "delay", "1e400", negative},
      {&default_plc_settings, "delay", "0", std::nullopt},
      {&default_plc_settings, "delay", "-0.0", std::nullopt},
      {&default_plc_settings, "repeat_count", "-1", negative},
      {&default_plc_settings, "random_range", "-2", negative},
      {&default_plc_settings, "random_range", "0", std::nullopt},
      {&default_lot_settings, "copy_count", "-5", negative},
      {&default_lot_settings, "maximum_paste_delay", "-15", negative},
      {&default_lot_settings, "delay", "-INFINITY", negative},
      {&default_etc_settings, "wake_delay", "-590", negative},
      {&default_etc_settings, "wake_delay", "590", std::nullopt},
  };
  for (const auto& c : cases) {
    auto fields = fields_of(*c.group);
    // A reference, so that the assignment below reaches the vector. For a point row just y is
    // overwritten; x stays valid, so the refusal can come from y alone.
    EditorField& f = field(fields, c.key);
    (f.control == ControlKind::point_row ? f.y : f.text) = c.text;
    const SaveResult result = apply_fields(*c.group, fields);
    // The whole list is compared, so a refusal of some other, untouched row fails the case too.
    const std::vector<Refusal> expected =
        c.reason ? std::vector<Refusal>{{c.key, *c.reason}} : std::vector<Refusal>{};
    EXPECT_EQ(result.refused, expected) << c.key << " = " << c.text;
  }

  // Every such field of one save is named, in row order.
  auto fields = fields_of(default_plc_settings);
  // Set in a different order from the rows: random_range is changed first but must be named last.
  field(fields, "random_range").text = "-1";
  field(fields, "delay").text = "abc";
  field(fields, "repeat_count").text = "";
  const std::vector<Refusal> all = {
      {"delay", not_number}, {"repeat_count", not_integer}, {"random_range", negative}};
  EXPECT_EQ(apply_fields(default_plc_settings, fields).refused, all);
}

// 100000000000000000000 does not fit in 64 bits, and 0.10000000000000000001 has more digits than a
// double can hold. Such numbers keep the digits of the file, and an untouched field must carry
// them through a save unharmed.
TEST(EditorSave, WideNumberOfTheFileSurvivesUnlessChanged) {
  const auto loaded = parse_json(
      "{\"repeat_count\": 100000000000000000000, \"delay\": 0.10000000000000000001, "
      "\"start_position1\": [100000000000000000000, 5]}");
  ASSERT_TRUE(loaded);
  const SettingsGroup group = std::get<Object>(loaded->data);
  auto fields = fields_of(group);
  EXPECT_EQ(field(fields, "repeat_count").text, "100000000000000000000");
  EXPECT_EQ(field(fields, "delay").text, "0.10000000000000000001");
  EXPECT_EQ(field(fields, "start_position1").x, "100000000000000000000");
  // An untouched wide number is no change, even though the same digits typed into an ordinary
  // integer row would be refused.
  EXPECT_FALSE(fields_differ(group, fields));
  SaveResult kept = apply_fields(group, fields);
  EXPECT_TRUE(kept.refused.empty());
  // Compares the written text, because the digits themselves have to survive, not just a nearby
  // number.
  EXPECT_EQ(settings_json_text(kept.group), settings_json_text(group));
  EXPECT_NE(settings_json_text(kept.group).find("\"repeat_count\": 100000000000000000000,"),
            std::string::npos);

  // Changed, the row is an integer row like any other.
  field(fields, "repeat_count").text = "100000000000000000001";
  EXPECT_TRUE(fields_differ(group, fields));
  // Just the changed row is refused; the wide delay and the wide x of start_position1 are
  // untouched and still pass.
  EXPECT_EQ(apply_fields(group, fields).refused,
            (std::vector<Refusal>{{"repeat_count", RefusalReason::integer_too_big}}));
  field(fields, "repeat_count").text = "40";
  SaveResult changed = apply_fields(group, fields);
  EXPECT_TRUE(changed.refused.empty());
  EXPECT_EQ(*find_value(changed.group, "repeat_count"), Value(40));
  // The digits kept from the file go together with the old value, so nothing of the wide number
  // stays attached to 40.
  EXPECT_TRUE(find_value(changed.group, "repeat_count")->number_text.empty());
}

// Field texts are parsed before they are compared: "035" reads as 35 and " 0.010 " as 0.01, so
// neither is a change. A text that does not parse for the stored kind is one, which is why "35.0"
// differs in an integer field although it equals 35 as a number.
TEST(EditorChangeCheck, ComparesByValue) {
  struct Case {
    const char* what;
    std::string key;
    std::function<void(EditorField&)> change;
    bool differs;
  };
  const Case cases[] = {
      {"nothing touched", "delay", [](EditorField&) {}, false},
      {"leading zeros", "repeat_count", [](EditorField& f) { f.text = "035"; }, false},
      {"white space and trailing zero", "delay", [](EditorField& f) { f.text = " 0.010 "; }, false},
      {"exponent form", "delay", [](EditorField& f) { f.text = "1e-2"; }, false},
      {"another number", "repeat_count", [](EditorField& f) { f.text = "36"; }, true},
      {"fraction in an integer field", "repeat_count", [](EditorField& f) { f.text = "35.0"; },
       true},
      {"empty field", "delay", [](EditorField& f) { f.text = ""; }, true},
      {"check box ticked twice", "use_random",
       [](EditorField& f) {
         f.checked = !f.checked;
         f.checked = !f.checked;
       },
       false},
      {"check box cleared", "use_random", [](EditorField& f) { f.checked = false; }, true},
      {"point with leading zero", "input_position", [](EditorField& f) { f.x = "01139"; }, false},
      {"point moved", "input_position", [](EditorField& f) { f.y = "-1"; }, true},
      {"point half empty", "input_position", [](EditorField& f) { f.y = ""; }, true},
      {"choice changed", "default_value", [](EditorField& f) { f.text = "이전 측정값1"; }, true},
  };
  for (const auto& c : cases) {
    auto fields = fields_of(default_plc_settings);
    c.change(field(fields, c.key));
    EXPECT_EQ(fields_differ(default_plc_settings, fields), c.differs) << c.what;
  }
}

// The fields are built once from the defaults and the group moves on without them: the field shows
// 35, the group holds 40, and that counts as a difference although nobody typed anything.
TEST(EditorChangeCheck, SeesChangesMadeToTheGroupElsewhere) {
  const auto fields = fields_of(default_plc_settings);
  SettingsGroup stored_by_copy = default_plc_settings;
  set_value(stored_by_copy, "repeat_count", Value(40));
  EXPECT_TRUE(fields_differ(stored_by_copy, fields));

  // A stored value that is not a text never equals a field text.
  SettingsGroup with_null = default_etc_settings;
  set_value(with_null, "extra", Value(nullptr));
  // The untouched field shows "null", a text, while the group holds a null, in line with the save
  // that would replace one by the other.
  EXPECT_TRUE(fields_differ(with_null, fields_of(with_null)));

  // A file's NaN shown as "nan" is no change by itself.
  SettingsGroup with_nan = default_plc_settings;
  set_value(with_nan, "delay", Value(std::numeric_limits<double>::quiet_NaN()));
  // NaN is unequal to itself, so a plain comparison of the numbers would report a change here.
  EXPECT_FALSE(fields_differ(with_nan, fields_of(with_nan)));
}

}  // namespace
}  // namespace quarnel
