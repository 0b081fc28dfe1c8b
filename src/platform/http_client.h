#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quarnel {

// Plain GET requests, one connection per request. Redirects are not followed: a 3xx answer
// comes back as its status like any other.

struct HttpTextResult {
  bool transport_ok = false;  // false: no connection, time-out, broken or oversized answer
  long status = 0;            // meaningful only when transport_ok
  std::string body;
};

// Receives a streamed body. on_status comes exactly once, before any piece, as soon as the
// status is known (also when the body is empty); it is never called when the transfer fails
// before a status arrives. Returning false from either stops the transfer.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  virtual bool on_status(long status) = 0;
  virtual bool on_piece(std::string_view piece) = 0;
};

enum class HttpStreamOutcome { complete, transport_failure, stopped_by_sink };

struct HttpStreamResult {
  HttpStreamOutcome outcome = HttpStreamOutcome::transport_failure;
};

// The largest piece a sink is ever handed.
inline constexpr std::size_t HTTP_PIECE_MAX = 1024;
// A text body beyond this is a broken answer rather than something to keep in memory.
inline constexpr std::size_t HTTP_TEXT_MAX = 1024 * 1024;

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpTextResult get_text(const std::string& url) = 0;
  virtual HttpStreamResult get_streamed(const std::string& url, HttpBodySink& sink) = 0;
};

struct HttpTimeouts {
  std::chrono::seconds connect{5};
  // The transfer gives up when no data has arrived for this long.
  std::chrono::seconds stall{5};
};

// libcurl (WinHTTP on Windows), http and https only. Safe to create and use from any thread; one request at a
// time per client.
std::unique_ptr<HttpClient> make_http_client(HttpTimeouts timeouts = {});

}  // namespace quarnel
