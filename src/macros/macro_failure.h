#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/message_box.h"

namespace quarnel {

// A failure that ends a worker, with what the operator is told of it. what() is the text for
// macro_errors.log, where a technician looks; operator_text() is the Korean sentence for the
// box the operator sees once the popup has closed.
class MacroFailure : public std::runtime_error {
 public:
  MacroFailure(const std::string& log_text, std::string operator_text);
  // A failure that needs a box of its own rather than the usual early-end box.
  MacroFailure(const std::string& log_text, BoxRequest own_box);

  const std::string& operator_text() const { return operator_text_; }
  const std::optional<BoxRequest>& own_box() const { return own_box_; }

 private:
  std::string operator_text_;
  std::optional<BoxRequest> own_box_;
};

// Where a worker is and what of it has reached the target so far, kept up to date by the
// worker itself: the early-end box says where it stopped and what the operator must check.
struct MacroProgress {
  std::string place;    // "3번째 행"
  std::string entered;  // a sentence: "1~2번째 행까지 입력되었습니다."
  // The box the operator is shown when the worker returns or a hand stops it; none unless
  // the worker leaves one (the LOT paste's summary).
  std::optional<BoxRequest> end_box;
};

// The kinds of value a macro needs of a setting.
enum class SettingKind { number, screen_point, whole_number };

// The group's settings come from the settings store, whose files name them by key; the operator
// knows them by the labels of the editor's rows. The program installs those labels; without
// them a key stands for itself.
void set_setting_labels(std::function<std::string(const std::string& key)> label_of);

// A setting the macro cannot use: "lot_settings: product_position is not a screen point" in
// the log, "LOT 스캔 설정의 "품번 좌표" 값을 쓸 수 없습니다: 화면 좌표 [x, y]가 아닙니다." for
// the operator. group is "plc_settings" or "lot_settings".
MacroFailure unusable_setting(const std::string& group, const std::string& key, SettingKind kind);

// The error box shown after the popup of macro_name closed because the worker ended with
// `failure`, at the place and with the input that progress tells.
BoxRequest early_end_box(const std::string& macro_name, std::exception_ptr failure,
                         const MacroProgress& progress);

}  // namespace quarnel
