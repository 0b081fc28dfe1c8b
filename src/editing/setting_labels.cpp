/*
 * Holds the Korean labels of the setting keys and looks them up, with the key as fallback.
 */
#include "editing/setting_labels.h"

namespace quarnel {

// Built during static initialisation, so constructors of globals in other sources must not rely on
// it.
const std::map<std::string, std::string> SETTING_LABELS = {
    {"default_value", "기본 측정값"},
    {"delay", "동작 지연 시간(초)"},
    {"repeat_count", "작업표준 마지막 번호"},
    {"start_position1", "이전 측정값1 시작 좌표"},
    {"start_position2", "이전 측정값2 시작 좌표"},
    {"input_position", "입력 버튼 좌표"},
    {"use_random", "랜덤 입력 적용"},
    {"random_range", "랜덤 범위값 (±)"},
    {"default_type", "기본 압출 타입"},
    {"copy_count", "LOT 복사 횟수"},
    {"maximum_paste_delay", "붙여넣기 최대 대기시간(초)"},
    {"input_check", "붙여넣기 입력창 확인 활성화"},
    {"product_position", "품번 좌표"},
    {"copy_position", "복사 좌표"},
    {"paste_position", "붙여넣기 좌표"},
    {"first_in_position", "선입 좌표"},
    {"prevent_sleep", "화면 보호기 방지 사용"},
    {"wake_key", "깨우기 키"},
    {"wake_delay", "깨우기 대기 시간(초)"},
};

std::string setting_label(const std::string& key) {
  // An unlisted key such as "my_key" comes back as "my_key", so its row still has a label.
  const auto it = SETTING_LABELS.find(key);
  return it == SETTING_LABELS.end() ? key : it->second;
}

}  // namespace quarnel
