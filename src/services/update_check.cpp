/*
 * Asks the server for a version text, compares it with the running version and, after a yes,
 * streams the installer into a temporary file. The file gets its final name only after its
 * signature and the file name in the trusted comment have been checked; then it is started and the
 * program ends. Server and signature failures are shown in a box, while local file failures end
 * the attempt silently.
 */
#include "services/update_check.h"

#include <optional>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "services/minisign_verify.h"
#include "services/update_config.h"
#include "services/version_text.h"
#include "text/unicode_text.h"

namespace quarnel {
namespace {

constexpr const char* CHECK_FAILED = "업데이트 확인 실패";
constexpr const char* SERVER_UNREACHABLE = "업데이트 서버에 접속할 수 없습니다.";
constexpr const char* WRONG_ANSWER = "서버에서 잘못된 응답을 받았습니다.";
constexpr const char* WRONG_VERSION_FORMAT = "서버에서 잘못된 버전 형식을 받았습니다.";
constexpr const char* UPDATE_CHECK = "업데이트 확인";
constexpr const char* ALREADY_NEWEST = "현재 최신 버전을 사용 중입니다.";
constexpr const char* UPDATE_FAILED = "업데이트 실패";
constexpr const char* CANNOT_DOWNLOAD = "파일을 다운로드할 수 없습니다.";
constexpr const char* SIGNATURE_UNCHECKED = "설치 파일의 서명을 확인할 수 없습니다.";
constexpr const char* DOWNLOAD_DONE = "다운로드 완료";
constexpr const char* DOWNLOAD_DONE_TEXT =
    "다운로드가 완료되었습니다.\n확인을 누르면 설치가 진행됩니다.";

std::string with_status(const char* text, long status) {
  return std::string(text) + "\nHTTP 오류 코드: " + std::to_string(status);
}

void show(const UpdateServices& services, BoxKind kind, std::string title, std::string text) {
  services.show_box(BoxRequest{kind, std::move(title), std::move(text)});
}

// Matches these exact spellings only. A page written otherwise still fails as a version and gets
// the version format message instead.
bool is_html_page(std::u32string_view text) {
  return text.starts_with(U"<!DOCTYPE html>") || text.find(U"<html>") != std::u32string_view::npos;
}

// The file name as one path segment of an address.
std::string url_encoded(std::string_view name) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Ranges are spelled out so that the result doesn't depend on the locale. Escaping matters
    // because a version may hold digits of other scripts: the Arabic-Indic three, bytes D9 A3,
    // becomes "%D9%A3".
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '.' || c == '_' || c == '-' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

// Going through u8string makes the path read the bytes as UTF-8 rather than in the system's narrow
// encoding.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Writes the installer to a file of its own in the temporary folder as it arrives.
class InstallerSink final : public HttpBodySink {
 public:
  explicit InstallerSink(std::filesystem::path target) : target_(std::move(target)) {}

  bool on_status(long status) override {
    // Stored before any refusal, so the caller can report the code of a refused answer.
    status_ = status;
    if (status != 200) return false;
    try {
      // Opened only for a 200, so an error page never creates a file.
      file_.emplace(target_);
    } catch (const std::system_error&) {
      file_failed_ = true;
      return false;
    }
    return true;
  }

  bool on_piece(std::string_view piece) override {
    try {
      // Needs the file that on_status opened, so pieces may come only after an accepted status.
      file_->write(piece);
    } catch (const std::system_error&) {
      file_failed_ = true;
      return false;
    }
    return true;
  }

  std::optional<long> status() const { return status_; }
  bool file_failed() const { return file_failed_; }
  std::optional<AtomicFileWriter>& file() { return file_; }

 private:
  std::filesystem::path target_;
  std::optional<long> status_;
  // Separates a local file failure from a transfer failure, as both make the sink refuse more
  // data.
  bool file_failed_ = false;
  std::optional<AtomicFileWriter> file_;
};

// The signature must be the release's own: made with the trusted key, for this very file,
// and naming it, so that another signed installer cannot be passed off under this version.
bool signature_holds(const UpdateServices& services, const std::filesystem::path& file,
                     const std::string& signature_url, const std::string& file_name) {
  const HttpTextResult signature = services.http->get_text(signature_url);
  if (!signature.transport_ok || signature.status != 200) return false;
  const SignatureResult result =
      check_minisign_signature(file, signature.body, services.public_key);
  if (result.check != SignatureCheck::valid) return false;
  // A view into result, which has to outlive the loop. The trusted comment is read as fields
  // separated by tabs.
  std::string_view fields = result.trusted_comment;
  const std::string wanted = "file:" + file_name;
  while (true) {
    const auto tab = fields.find('\t');
    // The whole field must match: with "file:a.exe" wanted, "file:a.exe.old" doesn't count. For
    // the last field tab is npos and substr takes all that is left.
    if (fields.substr(0, tab) == wanted) return true;
    if (tab == std::string_view::npos) return false;
    fields.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string installer_file_name(std::string_view version) {
  return "quarnel_v" + std::string(version) + "_setup.exe";
}

void check_for_update(const UpdateServices& services) {
  if (!is_acceptable_base_url(services.base_url)) {
    show(services, BoxKind::error, CHECK_FAILED, SERVER_UNREACHABLE);
    return;
  }
  const HttpTextResult answer = services.http->get_text(services.base_url + UPDATE_VERSION_FILE);
  if (!answer.transport_ok) {
    show(services, BoxKind::error, CHECK_FAILED, SERVER_UNREACHABLE);
    return;
  }
  if (answer.status != 200) {
    show(services, BoxKind::error, CHECK_FAILED, with_status(SERVER_UNREACHABLE, answer.status));
    return;
  }
  const std::u32string body = decode_utf8_replacing_invalid(answer.body);
  const std::u32string_view text = trim_white_space(body);
  if (is_html_page(text)) {
    show(services, BoxKind::error, CHECK_FAILED, WRONG_ANSWER);
    return;
  }
  const std::string latest = encode_utf8(text);
  // Numbers are compared, not text: "1.10" is newer than "1.9". Text that is no version gives
  // nullopt here, before it can appear in the question.
  const std::optional<int> order = compare_versions(latest, services.current_version);
  if (!order) {
    show(services, BoxKind::error, CHECK_FAILED, WRONG_VERSION_FORMAT);
    return;
  }
  // An equal or older version on the server falls through to the "already newest" box.
  if (*order > 0) {
    const std::string question = "최신 버전 " + latest + "이 있습니다. 업데이트 하시겠습니까?";
    if (services.show_box(BoxRequest{BoxKind::question, UPDATE_CHECK, question})) {
      download_and_install(services, latest);
    }
    return;
  }
  show(services, BoxKind::information, UPDATE_CHECK, ALREADY_NEWEST);
}

void download_and_install(const UpdateServices& services, std::string_view latest_ver) {
  // Nothing the server sent reaches a file name or an address unless it is a version.
  if (!is_version(latest_ver) || !is_acceptable_base_url(services.base_url)) return;
  // For version 1.4 the name is "quarnel_v1.4_setup.exe". The address, the target path, the
  // signature's address and the expected "file:" field are all built from it.
  const std::string name = installer_file_name(latest_ver);
  const std::string url = services.base_url + url_encoded(name);
  const std::filesystem::path target = services.temp_folder / path_from_utf8(name);

  InstallerSink sink(target);
  const HttpStreamResult result = services.http->get_streamed(url, sink);
  // Tested before the outcome: the sink refuses any status but 200, and that refusal should be
  // reported with its HTTP code, not as a broken transfer.
  if (sink.status() && *sink.status() != 200) {
    show(services, BoxKind::error, UPDATE_FAILED, with_status(CANNOT_DOWNLOAD, *sink.status()));
    return;
  }
  if (result.outcome == HttpStreamOutcome::transport_failure) {
    show(services, BoxKind::error, UPDATE_FAILED, CANNOT_DOWNLOAD);
    return;
  }
  // What remains here is a transfer cut short by the sink or a file that couldn't be written. The
  // last test also guards the dereference below.
  if (result.outcome != HttpStreamOutcome::complete || sink.file_failed() || !sink.file()) return;

  AtomicFileWriter& file = *sink.file();
  try {
    // Has to come before the signature check, which reads the file back through its temporary
    // path.
    file.finish();
  } catch (const std::system_error&) {
    return;
  }
  // The unverified download never gets the installer's name: leaving here without commit
  // deletes it.
  if (!signature_holds(services, file.temp_path(), url + ".minisig", name)) {
    // Drops the rejected file before the box, which waits for the operator.
    sink.file().reset();
    show(services, BoxKind::error, UPDATE_FAILED, SIGNATURE_UNCHECKED);
    return;
  }
  try {
    file.commit();
  } catch (const std::system_error&) {
    return;
  }
  // The writer is destroyed before the installer is started; after the commit the file stays under
  // its target name.
  sink.file().reset();

  // The answer is not used: installation goes on however the box is dismissed.
  services.show_box(BoxRequest{BoxKind::information, DOWNLOAD_DONE, DOWNLOAD_DONE_TEXT});
  std::error_code ignored;
  std::filesystem::permissions(target, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add, ignored);
  // If the installer doesn't start, the program keeps running.
  if (!services.start_program(target)) return;
  services.end_program(0);
}

}  // namespace quarnel
