/*
 * Searches one screen for three reference pictures and reports for each whether it was found, its
 * best score and place, and the times taken. run_probecheck drives it: parse_options reads the
 * arguments, take_screen fills one Screen from a file or a live capture, and check_picture turns
 * each picture name into a Checked record against that Screen. The records then decide the exit
 * status and go to write_human or write_json. Failures travel as text in the error fields of
 * Screen and Checked, so one unreadable picture does not stop the others from being searched.
 */
#include "probecheck.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>

#include "platform/input_layer.h"
#include "platform/reference_picture.h"
#include "screen_search/image_match.h"

namespace quarnel {

namespace {

// The probes' own threshold.
constexpr double CONFIDENCE = 0.8;
// File names joined to the folder in check_picture. Their order here is the order of the searches
// and of both reports.
const char* const PICTURES[] = {"lot_input.png", "first_in.png", "alert.png"};

constexpr const char* usage_text =
    "사용법: probecheck [--json] [--delay 초 | --screen 파일] [폴더]\n"
    "  폴더(기본: probecheck가 있는 폴더)의 lot_input.png, first_in.png, alert.png를\n"
    "  붙여넣기의 화면 검사와 같은 방법(기준 일치도 0.8)으로 화면에서 찾고, 찾았는지,\n"
    "  최고 점수와 그 위치, 걸린 시간을 보여 줍니다.\n"
    "  --delay 초    검사 전에 기다릴 시간 (그동안 대상 프로그램을 원하는 상태로 두세요).\n"
    "  --screen 파일 현재 화면 대신 저장된 화면 캡처(PNG)를 검사합니다.\n"
    "  --json        같은 내용을 JSON으로 출력합니다.\n"
    "종료 상태: 0 세 그림을 모두 찾음, 1 찾지 못한 그림이 있음,\n"
    "           2 사용법 오류, 읽을 수 없는 그림 또는 화면.\n";

// Without screen_file the screen is captured live, and without folder the environment's default
// folder is used. delay is in whole seconds, and parse_options keeps it between 0 and 3600.
struct Options {
  bool json = false;
  int delay = 0;
  std::optional<std::string> screen_file;
  std::optional<std::string> folder;
};

// Walks the arguments once. On the first error it writes a message to err and returns nothing, and
// run_probecheck then adds the usage text and returns 2.
std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::ostream& err) {
  Options options;
  bool delay_given = false;
  bool only_folder = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // After "--" every argument counts as a folder, so a folder whose name starts with a dash can
    // still be given.
    if (!only_folder && a == "--") {
      only_folder = true;
    } else if (!only_folder && a == "--json") {
      options.json = true;
    } else if (!only_folder && (a == "--delay" || a == "--screen")) {
      if (i + 1 == arguments.size()) {
        err << "probecheck: " << a << " 뒤에 " << (a == "--delay" ? "초" : "파일")
            << "가 필요합니다.\n";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like: "--screen --json" reads a file named
      // "--json" and does not switch to JSON.
      const std::string& value = arguments[++i];
      if (a == "--screen") {
        options.screen_file = value;
        continue;
      }
      int seconds = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // The end check makes the whole text count: "5s" parses as 5 but stops before the "s" and is
      // refused. Empty text fails with an error code, 3600 is accepted and 3601 is not.
      if (error != std::errc() || end != value.data() + value.size() || seconds < 0 ||
          seconds > 3600) {
        err << "probecheck: --delay의 초는 0에서 3600 사이의 정수여야 합니다: " << value << "\n";
        return std::nullopt;
      }
      options.delay = seconds;
      // Kept apart from the value because "--delay 0" leaves delay at its default, yet must still
      // clash with --screen.
      delay_given = true;
    } else if (!only_folder && a.size() > 1 && a[0] == '-') {
      err << "probecheck: 알 수 없는 옵션: " << a << "\n";
      return std::nullopt;
    } else if (options.folder) {
      err << "probecheck: 폴더는 하나만 줄 수 있습니다: " << a << "\n";
      return std::nullopt;
    } else {
      options.folder = a;
    }
  }
  // Checked after the loop, so the clash is noticed in whichever order the two options come.
  if (delay_given && options.screen_file) {
    err << "probecheck: --delay는 --screen과 함께 쓸 수 없습니다.\n";
    return std::nullopt;
  }
  return options;
}

// Goes through u8string so that the bytes are read as UTF-8. A path built from a plain std::string
// would use the platform's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path utf8_path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The outcome of take_screen. pixels may be used only when ok is true; otherwise error holds the
// text for the user. source is set before anything can fail, so the failure message can tell a
// file from a capture.
struct Screen {
  bool ok = false;
  std::string error;
  std::string source;  // "screen" or "file"
  std::string path;
  ScreenPixels pixels;
  double capture_ms = 0;
};

// One picture's outcome. The search results mean something only while error is empty; a picture
// larger than the screen has its size and read_ms set but was not searched.
struct Checked {
  std::string name;
  std::string path;
  std::string error;  // empty when the picture was searched
  int width = 0;
  int height = 0;
  bool found = false;         // the probes' decision
  MatchPlace best;            // the whole screen's best place
  double read_ms = 0;         // reading the picture
  double search_ms = 0;       // the probe's search
  double full_search_ms = 0;  // the plain full-resolution search
};

// Reads one picture and searches the screen for it twice: by find_reference, which gives the
// decision, and by best_match, which gives the score and place to report. PictureError and
// InputError end up in c.error and do not leave the function.
Checked check_picture(const std::filesystem::path& folder, const char* name, const Screen& screen) {
  Checked c;
  c.name = name;
  c.path = path_text(folder / name);
  try {
    Clock::time_point start = Clock::now();
    const ScreenPixels reference = read_reference_picture(c.path);
    c.read_ms = milliseconds_since(start);
    c.width = reference.width;
    c.height = reference.height;
    // One side too long is enough to refuse the picture: 700×100 does not fit on a 640×480 screen,
    // while a picture of exactly the screen's size goes on to the search.
    if (reference.width > screen.pixels.width || reference.height > screen.pixels.height) {
      c.error = "그림(" + std::to_string(reference.width) + "×" + std::to_string(reference.height) +
                ")이 화면(" + std::to_string(screen.pixels.width) + "×" +
                std::to_string(screen.pixels.height) + ")보다 커서 찾을 수 없습니다.";
      return c;
    }
    start = Clock::now();
    c.found = find_reference(screen.pixels, reference, CONFIDENCE).found;
    c.search_ms = milliseconds_since(start);
    start = Clock::now();
    // Runs whatever the first search decided, so a picture that was not found still shows how near
    // it came. It is timed on its own to keep search_ms to the probe's search alone.
    c.best = best_match(screen.pixels, reference);
    c.full_search_ms = milliseconds_since(start);
  } catch (const PictureError&) {
    c.error = "그림 파일을 읽을 수 없습니다. 파일이 없거나 그림 파일이 아닙니다.";
  } catch (const InputError& e) {
    c.error = std::string("그림을 화면에서 찾지 못했습니다. (") + e.what() + ")";
  }
  return c;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void write_human(const Screen& screen, const std::vector<Checked>& pictures, std::ostream& out) {
  out << "화면: " << (screen.source == "file" ? "파일 " + screen.path : std::string("현재 화면"))
      << " " << screen.pixels.width << "×" << screen.pixels.height;
  if (screen.source == "screen") out << " (캡처 " << fixed(screen.capture_ms, 1) << " ms)";
  out << "\n기준 일치도: " << fixed(CONFIDENCE, 1) << "\n";
  for (const Checked& c : pictures) {
    out << "\n" << c.name << ": ";
    if (!c.error.empty()) {
      out << "검사할 수 없음 — " << c.error << "\n";
      continue;
    }
    out << (c.found ? "찾음" : "못 찾음") << "\n";
    out << "  최고 점수 " << fixed(c.best.score, 3) << ", 위치 (" << c.best.x << ", " << c.best.y
        << "), 그림 " << c.width << "×" << c.height << "\n";
    out << "  판정 " << fixed(c.search_ms, 1) << " ms (그림 읽기 " << fixed(c.read_ms, 1)
        << " ms), 전체 해상도 검색 " << fixed(c.full_search_ms, 1) << " ms\n";
    // Compares the two searches at the same threshold: if find_reference says not found but the
    // best score is 0.83, the decisions differ and the note is printed.
    if (c.found != (c.best.score >= CONFIDENCE)) {
      out << "  주의: 빠른 검색과 전체 해상도 검색의 판정이 다릅니다.\n";
    }
  }
}

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void write_string(JsonWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void write_json(const Screen& screen, const std::vector<Checked>& pictures, std::ostream& out) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("screen");
  writer.StartObject();
  writer.Key("source");
  write_string(writer, screen.source);
  if (screen.source == "file") {
    writer.Key("path");
    write_string(writer, screen.path);
  } else {
    writer.Key("capture_ms");
    writer.Double(screen.capture_ms);
  }
  writer.Key("width");
  writer.Int(screen.pixels.width);
  writer.Key("height");
  writer.Int(screen.pixels.height);
  writer.EndObject();
  writer.Key("confidence");
  writer.Double(CONFIDENCE);
  writer.Key("pictures");
  writer.StartArray();
  for (const Checked& c : pictures) {
    writer.StartObject();
    writer.Key("name");
    write_string(writer, c.name);
    writer.Key("path");
    write_string(writer, c.path);
    // A picture with an error gets only name, path and error. Its object must be closed before the
    // continue, or the JSON nesting would break.
    if (!c.error.empty()) {
      writer.Key("error");
      write_string(writer, c.error);
      writer.EndObject();
      continue;
    }
    writer.Key("found");
    writer.Bool(c.found);
    writer.Key("score");
    writer.Double(c.best.score);
    writer.Key("x");
    writer.Int(c.best.x);
    writer.Key("y");
    writer.Int(c.best.y);
    writer.Key("width");
    writer.Int(c.width);
    writer.Key("height");
    writer.Int(c.height);
    writer.Key("read_ms");
    writer.Double(c.read_ms);
    writer.Key("search_ms");
    writer.Double(c.search_ms);
    writer.Key("full_search_ms");
    writer.Double(c.full_search_ms);
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  out << buffer.GetString() << "\n";
}

// Fills a Screen from the file or from the environment's capture. Both exception types become a
// text in error, with ok left false.
Screen take_screen(const Options& options, const ProbecheckEnvironment& env, std::ostream& err) {
  Screen screen;
  try {
    if (options.screen_file) {
      screen.source = "file";
      screen.path = *options.screen_file;
      // A screenshot is read as the pictures are: its colours as stored, alpha ignored.
      screen.pixels = read_reference_picture(screen.path);
    } else {
      screen.source = "screen";
      // Waits one second at a time so the countdown can be shown: a delay of 3 prints 3, 2 and 1.
      // The flush puts each line out before its wait begins, and a delay of 0 skips the loop.
      for (int left = options.delay; left > 0; --left) {
        err << left << "초 후에 화면을 검사합니다...\n" << std::flush;
        env.wait(std::chrono::seconds(1));
      }
      // The clock starts after the countdown, so capture_ms holds the capture alone.
      const Clock::time_point start = Clock::now();
      screen.pixels = env.capture_screen();
      screen.capture_ms = milliseconds_since(start);
    }
    screen.ok = true;
  } catch (const PictureError& e) {
    screen.error = std::string("파일이 없거나 그림 파일이 아닙니다. (") + e.what() + ")";
  } catch (const InputError& e) {
    screen.error = std::string("(") + e.what() + ")";
  }
  return screen;
}

}  // namespace

// The screen is taken once, before any picture is read, so the three pictures are judged against
// the same moment. Without a usable screen it returns 2 and writes no report to out.
int run_probecheck(const std::vector<std::string>& arguments, const ProbecheckEnvironment& env,
                   std::ostream& out, std::ostream& err) {
  const auto options = parse_options(arguments, err);
  if (!options) {
    err << usage_text;
    return 2;
  }
  const std::filesystem::path folder = utf8_path(options->folder.value_or(env.default_folder));
  const Screen screen = take_screen(*options, env, err);
  if (!screen.ok) {
    err << "probecheck: 화면을 " << (screen.source == "file" ? "읽을" : "캡처할")
        << " 수 없습니다. " << screen.error << "\n";
    return 2;
  }
  std::vector<Checked> pictures;
  for (const char* name : PICTURES) pictures.push_back(check_picture(folder, name, screen));

  // An error outranks a picture not found. With results not found, unreadable, not found, the
  // status goes 1, 2 and stays 2, because 1 is set only over 0. The report is still written in
  // full.
  int status = 0;
  for (const Checked& c : pictures) {
    if (!c.error.empty()) {
      // Errors go to standard error in both output forms, as well.
      err << "probecheck: " << c.name << ": " << c.error << "\n";
      status = 2;
    } else if (!c.found && status == 0) {
      status = 1;
    }
  }
  if (options->json) {
    write_json(screen, pictures, out);
  } else {
    write_human(screen, pictures, out);
  }
  return status;
}

}  // namespace quarnel
