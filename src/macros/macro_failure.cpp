/*
 * Builds the failures that end a macro worker and the box that reports them. A failure carries one
 * text for the log and one for the operator; unusable_setting composes both from a group, a key
 * and a kind. early_end_box later unpacks the stored exception and joins its reason with the
 * worker's last progress.
 */
#include "macros/macro_failure.h"

#include <mutex>

namespace quarnel {

namespace {

std::mutex labels_mutex;
std::function<std::string(const std::string&)> label_source;

std::string label_of(const std::string& key) {
  std::lock_guard lock(labels_mutex);
  // The source runs while the mutex is held, so it must not call set_setting_labels or build an
  // unusable_setting itself. Without a source the key stands in.
  return label_source ? label_source(key) : key;
}

const char* group_title(const std::string& group) {
  if (group == "plc_settings") return "작업표준 설정";
  if (group == "lot_settings") return "LOT 스캔 설정";
  return "기타 설정";
}

// What the log and the operator are told a setting is not.
struct KindTexts {
  const char* log;
  const char* korean;
};

KindTexts texts_of(SettingKind kind) {
  switch (kind) {
    case SettingKind::number:
      return {"a number", "숫자가 아닙니다."};
    case SettingKind::screen_point:
      return {"a screen point", "화면 좌표 [x, y]가 아닙니다."};
    case SettingKind::whole_number:
      return {"a whole number", "정수가 아닙니다."};
  }
  return {"usable", "쓸 수 있는 값이 아닙니다."};
}

// Rethrowing is how the stored exception's type is found. MacroFailure derives from
// std::exception, so its handler has to come first; a null pointer or a foreign type gets the
// general sentence.
std::string reason_of(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const MacroFailure& e) {
    return e.operator_text();
  } catch (const std::exception& e) {
    return std::string("예상하지 못한 오류가 났습니다. (") + e.what() + ")";
  } catch (...) {
  }
  return "예상하지 못한 오류가 났습니다.";
}

}  // namespace

MacroFailure::MacroFailure(const std::string& log_text, std::string operator_text)
    : std::runtime_error(log_text), operator_text_(std::move(operator_text)) {}

// operator_text_ is declared before own_box_, so the text is copied before the box is moved from;
// swapping the members would break that.
MacroFailure::MacroFailure(const std::string& log_text, BoxRequest own_box)
    : std::runtime_error(log_text), operator_text_(own_box.text), own_box_(std::move(own_box)) {}

void set_setting_labels(std::function<std::string(const std::string& key)> labels) {
  std::lock_guard lock(labels_mutex);
  label_source = std::move(labels);
}

MacroFailure unusable_setting(const std::string& group, const std::string& key, SettingKind kind) {
  const KindTexts texts = texts_of(kind);
  return MacroFailure(group + ": " + key + " is not " + texts.log,
                      std::string(group_title(group)) + "의 \"" + label_of(key) +
                          "\" 값을 쓸 수 없습니다: " + texts.korean);
}

BoxRequest early_end_box(const std::string& macro_name, std::exception_ptr failure,
                         const MacroProgress& progress) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const MacroFailure& e) {
    // A failure's own box replaces the usual one whole, and progress is then not shown.
    if (e.own_box()) return *e.own_box();
  } catch (...) {
  }
  std::string text = "매크로가 끝나기 전에 멈췄습니다.\n원인: " + reason_of(failure);
  if (!progress.place.empty()) text += "\n멈춘 곳: " + progress.place;
  if (!progress.entered.empty()) text += "\n" + progress.entered;
  return {BoxKind::error, macro_name + " 오류", text};
}

}  // namespace quarnel
