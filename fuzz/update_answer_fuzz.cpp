// Whatever the update server answers, the check never crashes, never starts anything (no input
// can carry a signature of the key below, whose secret half is gone), and leaves nothing in the
// temporary folder. The version rules hold on their own as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "services/minisign_verify.h"
#include "services/update_check.h"
#include "services/version_text.h"

namespace {

using namespace quarnel;

// A public key line whose secret key was thrown away after it was made.
constexpr const char* PUBLIC_KEY = "RWTxDv0R5We6JqJWAZp5xJUPDQ1IafahQAzaU7tkjCXKhp089hDFICr9";

// The three answers the server gives, cut from the input at each "\0\0"; the first two bytes
// choose the statuses of the version file and the installer.
struct Answers {
  // Both statuses stay 200 when the input is shorter than two bytes.
  long version_status = 200;
  long installer_status = 200;
  std::string version, installer, signature;
};

// The bytes 3 and 0 followed by "2.4\0\0abc" give a version status of 404, an installer status of
// 200, the version "2.4", the installer "abc" and an empty signature.
Answers split(std::string_view data) {
  // 200 fills three of the six places, so about half of the byte values lead past the status
  // check.
  static constexpr long STATUSES[] = {200, 200, 200, 404, 500, 302};
  Answers answers;
  if (data.size() >= 2) {
    answers.version_status = STATUSES[static_cast<unsigned char>(data[0]) % 6];
    answers.installer_status = STATUSES[static_cast<unsigned char>(data[1]) % 6];
    data.remove_prefix(2);
  }
  std::string* parts[] = {&answers.version, &answers.installer, &answers.signature};
  for (std::string* part : parts) {
    // The length is given because a view made from the literal alone would end at the first zero
    // byte, be empty and match at position 0.
    const auto cut = data.find(std::string_view("\0\0", 2));
    *part = std::string(data.substr(0, cut));
    // Without a further separator the rest is empty and so are the remaining parts. Whatever
    // follows a third separator is dropped.
    data = cut == std::string_view::npos ? std::string_view() : data.substr(cut + 2);
  }
  return answers;
}

// Answers from the split input instead of a network and checks which addresses are asked for. It
// keeps only a reference, so the Answers must outlive it.
class FakeServer final : public HttpClient {
 public:
  explicit FakeServer(const Answers& answers) : answers_(answers) {}
  HttpTextResult get_text(const std::string& url) override {
    HttpTextResult result;
    result.transport_ok = true;
    if (url.ends_with("quarnel_version.txt")) {
      result.status = answers_.version_status;
      result.body = answers_.version;
    } else {
      fuzz_require(url.ends_with(".minisig"), "only the version file and a signature as text");
      result.status = 200;
      result.body = answers_.signature;
    }
    return result;
  }
  HttpStreamResult get_streamed(const std::string& url, HttpBodySink& sink) override {
    fuzz_require(url.ends_with("_setup.exe"), "only an installer is streamed");
    fuzz_require(url.find("/../") == std::string::npos, "no parent folder in the address");
    HttpStreamResult result;
    // The sink sees the status before any piece and can refuse the body on that alone.
    if (!sink.on_status(answers_.installer_status)) {
      result.outcome = HttpStreamOutcome::stopped_by_sink;
      return result;
    }
    std::string_view rest = answers_.installer;
    // An empty installer hands over no piece and still ends as complete.
    while (!rest.empty()) {
      if (!sink.on_piece(rest.substr(0, HTTP_PIECE_MAX))) {
        result.outcome = HttpStreamOutcome::stopped_by_sink;
        return result;
      }
      rest.remove_prefix(std::min(rest.size(), HTTP_PIECE_MAX));
    }
    result.outcome = HttpStreamOutcome::complete;
    return result;
  }

 private:
  const Answers& answers_;
};

// Emptied and created once per process, so leftovers of an earlier run cannot fail the emptiness
// check made after each input.
const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "quarnel-update-fuzz";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

void check_version_rules(const std::string& text) {
  const bool version = is_version(text);
  const auto self = compare_versions(text, text);
  fuzz_require(version == self.has_value(), "only versions compare");
  if (!version) return;
  fuzz_require(*self == 0, "a version equals itself");
  fuzz_require(text.find('/') == std::string::npos && text.find('\\') == std::string::npos &&
                   text.find("..") == std::string::npos,
               "a version names no folder");
  // Both texts are versions here, so the results can be dereferenced. Only the signs are compared
  // below, not the sizes.
  const int forward = *compare_versions(text, "2.3.1");
  const int backward = *compare_versions("2.3.1", text);
  fuzz_require((forward > 0) == (backward < 0) && (forward == 0) == (backward == 0),
               "the order is antisymmetric");
  // For example, "2.3" and "2.3.0" must rank as equal.
  fuzz_require(*compare_versions(text + ".0", text) == 0, "a trailing zero changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const Answers answers = split(data);
  check_version_rules(answers.version);

  UpdateServices services;
  services.http = std::make_shared<FakeServer>(answers);
  services.base_url = "http://127.0.0.1:9/";
  services.public_key = PUBLIC_KEY;
  services.temp_folder = scratch();
  services.show_box = [](const BoxRequest& box) {
    fuzz_require(box.title == "업데이트 확인 실패" || box.title == "업데이트 확인" ||
                     box.title == "업데이트 실패" || box.title == "다운로드 완료",
                 "a box of the update check");
    // The title is a known one, so the list above lets it through, but it announces a finished
    // download and must not appear here.
    fuzz_require(box.title != "다운로드 완료", "nothing unsigned passes");
    // True is also what a press on yes gives in the real boxes, so the check carries on.
    return true;
  };
  services.start_program = [](const std::filesystem::path&) {
    fuzz_require(false, "nothing unsigned is started");
    return false;
  };
  services.end_program = [](int) { fuzz_require(false, "the program never ends here"); };
  check_for_update(services);
  fuzz_require(std::filesystem::is_empty(scratch()), "nothing is left in the temporary folder");

  // The signature reader on its own, against a file that exists.
  static const std::filesystem::path signed_file = [] {
    // Written once and kept beside the scratch folder, not in it, so that the emptiness check does
    // not see it.
    auto path = std::filesystem::temp_directory_path() / "quarnel-update-fuzz-file";
    std::ofstream(path, std::ios::binary) << "installer bytes";
    return path;
  }();
  // The signature bytes reach the reader on every input here, whatever the version and the
  // statuses did to the check above.
  const auto result = check_minisign_signature(signed_file, answers.signature, PUBLIC_KEY);
  fuzz_require(result.check != SignatureCheck::valid, "no forged signature is valid");
  return 0;
}
