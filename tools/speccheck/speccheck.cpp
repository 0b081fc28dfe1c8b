/*
 * Shows how lines of spec text are judged, in one of two modes. For files, check_file decodes each
 * one, has filter_spec_text give every line a verdict and keeps the result in a CheckedFile, from
 * which the exit status and the Korean or JSON report are made. With --eval, run_eval instead
 * reads specs from the input stream and writes drawn values. Both modes use read_spec_line to turn
 * a line into values, and the reports call it again on accepted text to show the range behind it.
 */
#include "speccheck.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>

#include "values/spec_file_lines.h"
#include "values/spec_file_text.h"
#include "values/spec_line_reading.h"

namespace quarnel {

namespace {

constexpr const char* usage_text =
    "사용법: speccheck [--json] 파일...\n"
    "        speccheck --eval [--draws N]\n"
    "  파일마다 사용된 인코딩과 각 줄의 판정(수락 또는 건너뜀과 그 이유)을 보여 줍니다.\n"
    "  --json       같은 내용을 JSON으로 출력합니다.\n"
    "  --eval       표준 입력의 각 줄을 규격 한 줄로 계산해 결과를 탭으로 나누어 출력합니다.\n"
    "  --draws N    --eval에서 줄마다 뽑을 값의 수 (기본 1).\n"
    "종료 상태: 0 모든 파일에 수락된 줄이 있음, 1 수락된 줄이 없는 파일이 있음,\n"
    "           2 사용법 오류 또는 읽을 수 없는 파일.\n";

// After parse_options succeeds, either eval is set and files is empty, or eval is not set and
// files has at least one name. draws is at least 1.
struct Options {
  bool json = false;
  bool eval = false;
  long long draws = 1;
  std::vector<std::string> files;
};

// Reads the arguments in one pass and checks the combinations afterwards, so the order of the
// options does not matter. An error is written to err and gives an empty result, which
// run_speccheck answers with the usage text and status 2.
std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::ostream& err) {
  Options options;
  bool draws_given = false;
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // From here on every argument is a file name, even one that starts with a dash.
    if (!only_files && a == "--") {
      only_files = true;
    } else if (!only_files && a == "--json") {
      options.json = true;
    } else if (!only_files && a == "--eval") {
      options.eval = true;
    } else if (!only_files && a == "--draws") {
      if (i + 1 == arguments.size()) {
        err << "speccheck: --draws 뒤에 횟수가 필요합니다.\n";
        return std::nullopt;
      }
      const std::string& n = arguments[++i];
      long long value = 0;
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), value);
      // The number must fill the whole argument: "3x" parses as 3 but leaves the "x" and is
      // refused, as are 0 and negative counts.
      if (error != std::errc() || end != n.data() + n.size() || value < 1) {
        err << "speccheck: --draws의 횟수는 1 이상의 정수여야 합니다: " << n << "\n";
        return std::nullopt;
      }
      options.draws = value;
      // Remembers that the option was given, since "--draws 1" equals the default and could not be
      // told from it in the check below.
      draws_given = true;
    } else if (!only_files && a.size() > 1 && a[0] == '-') {
      err << "speccheck: 알 수 없는 옵션: " << a << "\n";
      return std::nullopt;
    } else {
      // A lone "-" also comes here, because the option test asks for more than one character. It
      // is taken as a file name, not as standard input.
      options.files.push_back(a);
    }
  }
  if (options.eval && (options.json || !options.files.empty())) {
    err << "speccheck: --eval은 --json이나 파일과 함께 쓸 수 없습니다.\n";
    return std::nullopt;
  }
  if (draws_given && !options.eval) {
    err << "speccheck: --draws는 --eval과 함께만 쓸 수 있습니다.\n";
    return std::nullopt;
  }
  if (!options.eval && options.files.empty()) {
    err << "speccheck: 검사할 파일이 없습니다.\n";
    return std::nullopt;
  }
  return options;
}

// Writes one output line for each input line, so the two can be matched by position. With 3 draws
// a valid line gives three values with two tabs between them. Invalid lines do not change the
// status, which is 0.
int run_eval(const Options& options, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    // Validity does not depend on the draw, so an invalid line is one empty output line.
    if (const auto values = read_spec_line(line)) {
      for (long long i = 0; i < options.draws; ++i) {
        if (i > 0) out << '\t';
        out << draw_spec_value(*values);
      }
    }
    out << '\n';
  }
  return 0;
}

// When readable is false only path and error are filled in. Otherwise lines holds skipped lines as
// well as accepted ones, and accepted counts the latter, so the skipped count is lines.size() -
// accepted.
struct CheckedFile {
  std::string path;
  bool readable = false;
  std::string error;
  std::string encoding;
  std::vector<SpecFileLine> lines;
  std::size_t accepted = 0;
};

// Treats the bytes as UTF-8 through u8string, where a path made from the plain string would follow
// the platform's narrow encoding.
std::filesystem::path utf8_path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// Does not print anything itself: a missing or unreadable file comes back with its message in
// error, so the remaining files are still checked.
CheckedFile check_file(const std::string& name) {
  CheckedFile file;
  file.path = name;
  const std::filesystem::path path = utf8_path(name);
  // With an error code, exists does not throw on a file system error but returns false, so such a
  // path is reported as not found.
  std::error_code code;
  if (!std::filesystem::exists(path, code)) {
    file.error = "'" + name + "' 파일을 찾을 수 없습니다.";
    return file;
  }
  SpecFileTextReading reading = read_spec_file_text(path);
  if (!reading.readable) {
    file.error = "파일을 읽을 수 없습니다: " + reading.error;
    return file;
  }
  file.readable = true;
  file.encoding = reading.text.encoding;
  file.lines = filter_spec_text(reading.text.text);
  for (const SpecFileLine& line : file.lines) {
    if (line.verdict == SpecLineVerdict::accepted) ++file.accepted;
  }
  return file;
}

// The reason shown in the Korean report. An accepted line has none and gives an empty text;
// write_human asks only about skipped lines.
const char* reason_text(SpecLineVerdict verdict) {
  switch (verdict) {
    case SpecLineVerdict::comment:
      return "주석";
    case SpecLineVerdict::heading:
      return "제목";
    case SpecLineVerdict::no_digit:
      return "숫자 없음";
    case SpecLineVerdict::not_valid:
      return "유효한 규격 아님";
    case SpecLineVerdict::accepted:
      break;
  }
  return "";
}

// The same cases as reason_text, but as fixed English keys for programs that read the JSON.
const char* reason_key(SpecLineVerdict verdict) {
  switch (verdict) {
    case SpecLineVerdict::comment:
      return "comment";
    case SpecLineVerdict::heading:
      return "heading";
    case SpecLineVerdict::no_digit:
      return "no_digit";
    case SpecLineVerdict::not_valid:
      return "not_valid";
    case SpecLineVerdict::accepted:
      break;
  }
  return "";
}

void write_human(const CheckedFile& file, std::ostream& out) {
  // Nothing is printed here for such a file; run_speccheck has already sent its error to standard
  // error.
  if (!file.readable) return;
  out << "파일: " << file.path << "\n";
  out << "인코딩: " << file.encoding << "\n";
  for (const SpecFileLine& line : file.lines) {
    out << line.line_number << "행: ";
    if (line.verdict != SpecLineVerdict::accepted) {
      out << "건너뜀(" << reason_text(line.verdict) << ") " << line.text << "\n";
      continue;
    }
    out << "수락 " << line.accepted_text;
    // The file's lines carry only text and a verdict, so the accepted text is read again to get
    // its values.
    if (const auto values = read_spec_line(line.accepted_text)) {
      if (values->fixed_text) {
        out << " → 고정값 " << *values->fixed_text;
      } else {
        out << " → 최소 " << smallest_spec_value(*values) << ", 최대 "
            << largest_spec_value(*values) << ", 간격 " << spec_value_step(*values) << ", 값 "
            << spec_value_count(*values) << "개";
      }
    }
    out << "\n";
  }
  out << "수락 " << file.accepted << "줄, 건너뜀 " << file.lines.size() - file.accepted << "줄";
  if (file.accepted == 0) out << " — 붙여넣을 유효한 데이터(숫자 규격)가 없습니다";
  out << "\n";
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void write_string(JsonWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void write_json_line(JsonWriter& writer, const SpecFileLine& line) {
  writer.StartObject();
  writer.Key("line");
  writer.Uint64(line.line_number);
  writer.Key("text");
  write_string(writer, line.text);
  if (line.verdict != SpecLineVerdict::accepted) {
    writer.Key("status");
    writer.String("skipped");
    writer.Key("reason");
    writer.String(reason_key(line.verdict));
    writer.EndObject();
    return;
  }
  writer.Key("status");
  writer.String("accepted");
  writer.Key("accepted_text");
  write_string(writer, line.accepted_text);
  if (const auto values = read_spec_line(line.accepted_text)) {
    writer.Key("form");
    writer.String(values->form == SpecLineForm::range ? "range" : "tolerance");
    writer.Key("decimals");
    writer.Int(values->decimals);
    writer.Key("fixed");
    writer.Bool(values->fixed_text.has_value());
    writer.Key("smallest");
    write_string(writer, smallest_spec_value(*values));
    writer.Key("largest");
    write_string(writer, largest_spec_value(*values));
    writer.Key("step");
    // A fixed value has no step, so the key stays but holds null. Readers can count on it being
    // present beside "smallest" and "largest".
    if (values->fixed_text) {
      writer.Null();
    } else {
      write_string(writer, spec_value_step(*values));
    }
    writer.Key("count");
    const std::string count = spec_value_count(*values);
    // The count arrives as text and is written unquoted, as a JSON number. Passing it through
    // unconverted keeps its digits whatever its size.
    writer.RawValue(count.data(), count.size(), rapidjson::kNumberType);
  }
  writer.EndObject();
}

void write_json_file(JsonWriter& writer, const CheckedFile& file) {
  writer.StartObject();
  writer.Key("path");
  write_string(writer, file.path);
  if (!file.readable) {
    writer.Key("error");
    write_string(writer, file.error);
    writer.EndObject();
    return;
  }
  writer.Key("encoding");
  write_string(writer, file.encoding);
  writer.Key("accepted");
  writer.Uint64(file.accepted);
  writer.Key("skipped");
  writer.Uint64(file.lines.size() - file.accepted);
  writer.Key("lines");
  writer.StartArray();
  for (const SpecFileLine& line : file.lines) write_json_line(writer, line);
  writer.EndArray();
  writer.EndObject();
}

}  // namespace

// Checks all files before writing any report, so the error messages come ahead of the reports and
// the JSON is one document for all files.
int run_speccheck(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                  std::ostream& err) {
  const auto options = parse_options(arguments, err);
  if (!options) {
    err << usage_text;
    return 2;
  }
  if (options->eval) return run_eval(*options, in, out);

  std::vector<CheckedFile> files;
  for (const std::string& name : options->files) files.push_back(check_file(name));

  // 2 outranks 1: a file without accepted lines sets 1 only over 0, while an unreadable file sets
  // 2 in any case.
  int status = 0;
  for (const CheckedFile& file : files) {
    if (!file.readable) {
      // Read errors go to standard error in both output forms.
      err << "speccheck: " << file.error << "\n";
      status = 2;
    } else if (file.accepted == 0 && status == 0) {
      status = 1;
    }
  }

  if (options->json) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("files");
    writer.StartArray();
    for (const CheckedFile& file : files) write_json_file(writer, file);
    writer.EndArray();
    writer.EndObject();
    out << buffer.GetString() << "\n";
  } else {
    for (std::size_t i = 0; i < files.size(); ++i) {
      // An unreadable file prints no report, so it gets no separating blank line either.
      if (i > 0 && files[i].readable) out << "\n";
      write_human(files[i], out);
    }
  }
  return status;
}

}  // namespace quarnel
