/*
 * Turns the panel's choice into accepted spec lines or into the message box that ends the command.
 * The steps run in order: build the path, check that it exists, read and decode the file, filter
 * its lines. The first step that fails fills in failure, and no later step runs.
 */
#include "values/spec_file.h"

#include "values/spec_file_lines.h"
#include "values/spec_file_text.h"

namespace quarnel {

namespace {

bool ends_with_txt(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ending == ".txt";
}

// Going through u8string makes the path read the name as UTF-8 whatever the system's narrow
// encoding is, which matters for Korean names on Windows.
std::filesystem::path utf8_path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

SpecFileReading ended_by(BoxKind kind, std::string title, std::string text) {
  SpecFileReading reading;
  reading.failure = BoxRequest{kind, std::move(title), std::move(text)};
  return reading;
}

}  // namespace

SpecFileReading read_spec_file(const std::string& choice,
                               const std::filesystem::path& value_folder) {
  if (choice.empty()) {
    return ended_by(BoxKind::error, "오류",
                    "선택된 작업표준값 파일이 없습니다.\nvalue 폴더에 .txt 파일을 넣어주세요.");
  }
  const std::string file_name = ends_with_txt(choice) ? choice : choice + ".txt";
  const std::filesystem::path path = value_folder / utf8_path(file_name);

  std::error_code code;
  // With an error code exists does not throw; a check that fails gives false and is reported as a
  // file not found.
  if (!std::filesystem::exists(path, code)) {
    return ended_by(BoxKind::error, "오류", "'" + file_name + "' 파일을 찾을 수 없습니다.");
  }

  SpecFileTextReading text = read_spec_file_text(path);
  if (!text.readable) {
    return ended_by(BoxKind::error, "오류", "파일을 읽을 수 없습니다: " + text.error);
  }

  SpecFileReading reading;
  reading.encoding = text.text.encoding;
  reading.accepted_lines = accepted_spec_lines(text.text.text);
  if (reading.accepted_lines.empty()) {
    reading.failure = BoxRequest{BoxKind::warning, "경고",
                                 "선택한 txt 파일에 입력할 유효한 데이터(숫자 규격)가 없습니다."};
  }
  return reading;
}

}  // namespace quarnel
