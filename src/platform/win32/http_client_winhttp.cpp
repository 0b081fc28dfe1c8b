/*
 * Fetches http and https addresses with blocking WinHTTP GET requests. start() opens a new
 * session, connection and request for a call and reads the answer's headers; read_body() then
 * pulls the body and hands the pieces to a callback, which may stop it. The text variant collects
 * those pieces up to a limit, the streamed one passes them to the caller's sink. Between calls a
 * client keeps nothing but its time limits.
 */
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"

// WinHTTP rather than libcurl on Windows: it takes the proxy from the system's settings and
// checks certificates against the Windows certificate store, which is what a plant's network
// and its own certificate authority are set up for.

namespace quarnel {
namespace {

// Sole owner of a WinHTTP handle; copying is deleted because two owners would close it twice.
class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void reset(HINTERNET handle) {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    handle_ = handle;
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// Measures with a first call and converts with a second. Invalid UTF-8 gives an empty result just
// as empty input does, and start() treats both as a failure.
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), size);
  return wide;
}

HINTERNET open_session() {
  // The system's proxy, automatic configuration included where the system has it; older
  // systems know only the WinHTTP default proxy.
  HINTERNET session = WinHttpOpen(L"quarnel", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr)
    session = WinHttpOpen(L"quarnel", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  return session;
}

// One request's handles, from the session to the answered request.
struct Exchange {
  // Members are destroyed in reverse order, so the request closes before the connection and the
  // connection before the session it came from. Keep them in this order.
  Handle session;
  Handle connection;
  Handle request;
  long status = 0;
  bool has_length = false;
  unsigned long long length = 0;
};

bool start(const std::string& url, HttpTimeouts timeouts, Exchange& exchange) {
  const std::wstring wide_url = widen(url);
  if (wide_url.empty()) return false;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer asks for a pointer into the URL instead of a copy. The
  // parts therefore have no terminating null, must be read with their lengths, and are valid only
  // as long as wide_url.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return false;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query is split off from the path and has to be put back: "/list" and "?page=2" are
  // requested as "/list?page=2".
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  exchange.session.reset(open_session());
  if (!exchange.session) return false;
  // WinHTTP counts in milliseconds, so 10 becomes 10000. The connect limit applies to name lookup
  // and to connecting separately, the stall limit to sending and to receiving. WinHTTP takes 0 as
  // no limit.
  const int connect_ms = static_cast<int>(timeouts.connect.count() * 1000);
  const int stall_ms = static_cast<int>(timeouts.stall.count() * 1000);
  // The receive limit counts from the last data that arrived, as the stall limit means.
  WinHttpSetTimeouts(exchange.session.get(), connect_ms, connect_ms, stall_ms, stall_ms);
  exchange.connection.reset(WinHttpConnect(exchange.session.get(), host.c_str(), parts.nPort, 0));
  if (!exchange.connection) return false;
  // The port alone does not turn on TLS; without this flag an https address would be asked in
  // plain HTTP.
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  exchange.request.reset(WinHttpOpenRequest(exchange.connection.get(), L"GET", path.c_str(),
                                            nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!exchange.request) return false;
  // Has to be set before sending. A redirect such as 302 then comes back to the caller as the
  // status, and its target is not requested.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(exchange.request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  if (!WinHttpSendRequest(exchange.request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return false;
  if (!WinHttpReceiveResponse(exchange.request.get(), nullptr)) return false;
  DWORD status = 0;
  DWORD size = sizeof(status);
  // FLAG_NUMBER delivers the status as a DWORD instead of text, which is why the buffer is a plain
  // integer.
  if (!WinHttpQueryHeaders(exchange.request.get(),
                           WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return false;
  exchange.status = static_cast<long>(status);
  wchar_t length[32] = {};
  DWORD length_size = sizeof(length);
  // Read as text and parsed to 64 bits, because the numeric form is a DWORD and ends at 4 GiB. An
  // answer without this header is still good; has_length then stays false and the body's size is
  // not checked.
  if (WinHttpQueryHeaders(exchange.request.get(), WINHTTP_QUERY_CONTENT_LENGTH,
                          WINHTTP_HEADER_NAME_BY_INDEX, length, &length_size,
                          WINHTTP_NO_HEADER_INDEX)) {
    wchar_t* end = nullptr;
    exchange.length = std::wcstoull(length, &end, 10);
    // end stays at the start when there were no digits, which counts as no length given.
    exchange.has_length = end != length;
  }
  return true;
}

// failed is the transport's doing, stopped is the receiver's: its callback returned false.
enum class ReadOutcome { complete, failed, stopped };

// Hands the body over in pieces of at most HTTP_PIECE_MAX bytes. A body that ends before its
// announced length is a broken answer, as a cut connection is.
template <typename Take>
ReadOutcome read_body(Exchange& exchange, Take take) {
  std::vector<char> buffer(HTTP_PIECE_MAX);
  unsigned long long total = 0;
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(exchange.request.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                         &got))
      return ReadOutcome::failed;
    // A successful read of 0 bytes marks the end of the body.
    if (got == 0) break;
    total += got;
    // The piece points into the buffer that the next read overwrites, so a receiver that needs it
    // longer must copy it.
    if (!take(std::string_view(buffer.data(), got))) return ReadOutcome::stopped;
  }
  // With 1000 bytes announced and 600 received the reads themselves may all succeed; only this
  // comparison shows the loss.
  if (exchange.has_length && total != exchange.length) return ReadOutcome::failed;
  return ReadOutcome::complete;
}

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {}

  // The result is filled in only after the whole body has arrived, so a failure midway passes on
  // neither status nor partial text. An HTTP error such as 404 with a complete body still sets
  // transport_ok.
  HttpTextResult get_text(const std::string& url) override {
    HttpTextResult result;
    Exchange exchange;
    if (!start(url, timeouts_, exchange)) return result;
    std::string body;
    const ReadOutcome outcome = read_body(exchange, [&](std::string_view piece) {
      // Checked before appending, so the text never grows past HTTP_TEXT_MAX; a body of exactly
      // that size is accepted. A larger one ends as stopped and is reported like a failed request.
      if (body.size() + piece.size() > HTTP_TEXT_MAX) return false;
      body.append(piece);
      return true;
    });
    if (outcome != ReadOutcome::complete) return result;
    result.transport_ok = true;
    result.status = exchange.status;
    result.body = std::move(body);
    return result;
  }

  HttpStreamResult get_streamed(const std::string& url, HttpBodySink& sink) override {
    HttpStreamResult result;
    Exchange exchange;
    if (!start(url, timeouts_, exchange)) return result;
    // The sink sees the status before any of the body, so it can turn down an answer without a
    // byte of the body being read here.
    if (!sink.on_status(exchange.status)) {
      result.outcome = HttpStreamOutcome::stopped_by_sink;
      return result;
    }
    switch (read_body(exchange, [&](std::string_view piece) { return sink.on_piece(piece); })) {
      case ReadOutcome::complete: result.outcome = HttpStreamOutcome::complete; break;
      case ReadOutcome::failed: result.outcome = HttpStreamOutcome::transport_failure; break;
      case ReadOutcome::stopped: result.outcome = HttpStreamOutcome::stopped_by_sink; break;
    }
    return result;
  }

 private:
  HttpTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(HttpTimeouts timeouts) {
  return std::make_unique<WinHttpClient>(timeouts);
}

}  // namespace quarnel
