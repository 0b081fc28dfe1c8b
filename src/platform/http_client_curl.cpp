/*
 * Carries out blocking GET requests with libcurl, creating an easy handle for each request and
 * cleaning it up afterwards. prepare sets the options both request kinds share, then the caller
 * adds its own write callback and runs curl_easy_perform. The callbacks run on the calling thread
 * during that call and share state on its stack, so nothing here is locked. Header and body
 * callbacks refresh the stall clock that the progress callback checks. Results are judged only
 * after curl_easy_perform returns.
 */
#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <string_view>

#include "platform/http_client.h"

namespace quarnel {
namespace {

// Copying is deleted because two owners would clean up the same handle twice.
struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
  CurlHandle() = default;
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
};

long response_code(CURL* curl) {
  // Stays 0 when curl has received no response code.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// curl's own low-speed limit averages over a window, so a burst followed by silence would
// hold out about twice the time; this counts from the connection, then from the last byte
// that arrived. Connecting has a limit of its own.
struct StallWatch {
  CURL* curl = nullptr;
  bool connected = false;
  std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
  std::chrono::seconds limit{5};
  void saw_data() { last_data = std::chrono::steady_clock::now(); }
};

int check_stall(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<StallWatch*>(user);
  // The first call that sees a connect time restarts the clock, so time spent connecting is not
  // charged to the stall limit. With a limit of 5 s, silence ends the transfer after more than 5 s
  // once connected, or more than 10 s before that.
  if (!watch->connected) {
    curl_off_t connect_time = 0;
    curl_easy_getinfo(watch->curl, CURLINFO_CONNECT_TIME_T, &connect_time);
    // Connecting has its own limit; this only guards against a connection never reported.
    if (connect_time <= 0)
      return std::chrono::steady_clock::now() - watch->last_data > 2 * watch->limit;
    watch->connected = true;
    watch->saw_data();
  }
  return std::chrono::steady_clock::now() - watch->last_data > watch->limit ? 1 : 0;
}

size_t note_header(char*, size_t size, size_t count, void* user) {
  static_cast<StallWatch*>(user)->saw_data();
  // Any other count would make curl abort the transfer.
  return size * count;
}

struct TextState {
  StallWatch* watch = nullptr;
  std::string body;
  bool too_large = false;
};

size_t collect_text(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TextState*>(user);
  const size_t bytes = size * count;
  state->watch->saw_data();
  // Tested before appending, so body never exceeds the limit: with 1,048,000 bytes held, a further
  // 1,024 would make 1,049,024, over 1,048,576, and the whole block is refused.
  if (state->body.size() + bytes > HTTP_TEXT_MAX) {
    state->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  state->body.append(data, bytes);
  return bytes;
}

struct StreamState {
  StallWatch* watch = nullptr;
  CURL* curl = nullptr;
  HttpBodySink* sink = nullptr;
  bool status_reported = false;
  bool stopped = false;
};

bool report_status(StreamState& state) {
  // Set before the sink is called, so a refused status is not reported a second time.
  state.status_reported = true;
  if (!state.sink->on_status(response_code(state.curl))) state.stopped = true;
  return !state.stopped;
}

size_t pass_pieces(char* data, size_t size, size_t count, void* user) {
  auto& state = *static_cast<StreamState*>(user);
  const size_t bytes = size * count;
  state.watch->saw_data();
  if (!state.status_reported && !report_status(state)) return 0;
  std::string_view rest(data, bytes);
  // A block of 2,500 bytes reaches the sink as 1,024, 1,024 and 452.
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, HTTP_PIECE_MAX);
    if (!state.sink->on_piece(piece)) {
      state.stopped = true;
      return 0;
    }
    rest.remove_prefix(piece.size());
  }
  return bytes;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {}

  HttpTextResult get_text(const std::string& url) override {
    HttpTextResult result;
    CurlHandle handle;
    if (handle.curl == nullptr) return result;
    StallWatch watch;
    TextState state;
    state.watch = &watch;
    prepare(handle.curl, url, watch);
    curl_easy_setopt(handle.curl, CURLOPT_WRITEFUNCTION, &collect_text);
    curl_easy_setopt(handle.curl, CURLOPT_WRITEDATA, &state);
    // A failed transfer returns the default result, dropping any partial body. An HTTP error such
    // as 404 still counts as transport_ok.
    if (curl_easy_perform(handle.curl) != CURLE_OK || state.too_large) return result;
    result.transport_ok = true;
    result.status = response_code(handle.curl);
    result.body = std::move(state.body);
    return result;
  }

  HttpStreamResult get_streamed(const std::string& url, HttpBodySink& sink) override {
    HttpStreamResult result;
    CurlHandle handle;
    if (handle.curl == nullptr) return result;
    StallWatch watch;
    StreamState state;
    state.watch = &watch;
    state.curl = handle.curl;
    state.sink = &sink;
    prepare(handle.curl, url, watch);
    curl_easy_setopt(handle.curl, CURLOPT_WRITEFUNCTION, &pass_pieces);
    curl_easy_setopt(handle.curl, CURLOPT_WRITEDATA, &state);
    const CURLcode code = curl_easy_perform(handle.curl);
    // Checked before the curl code, because a sink that stops makes the callback return 0, which
    // curl itself reports as a write error.
    if (state.stopped) {
      result.outcome = HttpStreamOutcome::stopped_by_sink;
    } else if (code != CURLE_OK) {
      result.outcome = HttpStreamOutcome::transport_failure;
    } else if (!state.status_reported && !report_status(state)) {
      result.outcome = HttpStreamOutcome::stopped_by_sink;  // a status with an empty body
    } else {
      result.outcome = HttpStreamOutcome::complete;
    }
    return result;
  }

 private:
  void prepare(CURL* curl, const std::string& url, StallWatch& watch) const {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Signals cannot carry curl's time-outs on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts_.connect.count()));
    // curl keeps only the address of watch, so it must outlive curl_easy_perform.
    watch.curl = curl;
    watch.limit = timeouts_.stall;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &note_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &watch);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &check_stall);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    // curl leaves progress calls off by default; without this check_stall would never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Small write pieces: curl hands over no more than this at a time.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(HTTP_PIECE_MAX));
  }

  HttpTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(HttpTimeouts timeouts) {
  // Not safe to run while other threads use curl, so it runs once, before the first client.
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_unique<CurlHttpClient>(timeouts);
}

}  // namespace quarnel
