#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_server.h"

namespace quarnel {
namespace {

struct RecordingSink final : HttpBodySink {
  std::vector<long> statuses;
  std::vector<size_t> piece_sizes;
  std::string body;
  bool pieces_before_status = false;
  bool on_status(long status) override {
    statuses.push_back(status);
    return status == 200;
  }
  bool on_piece(std::string_view piece) override {
    if (statuses.empty()) pieces_before_status = true;
    piece_sizes.push_back(piece.size());
    body.append(piece);
    return true;
  }
};

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  return bytes;
}

TEST(HttpClient, StreamsTheBodyInPiecesOfAtMost1024Bytes) {
  test::LoopbackServer server;
  const std::string body = pattern(300 * 1024 + 17);
  server.serve("/big", 200, body);
  RecordingSink sink;
  const auto result = make_http_client()->get_streamed(server.base_url() + "big", sink);
  EXPECT_EQ(result.outcome, HttpStreamOutcome::complete);
  EXPECT_EQ(sink.statuses, std::vector<long>{200});
  EXPECT_FALSE(sink.pieces_before_status);
  EXPECT_EQ(sink.body, body);
  ASSERT_FALSE(sink.piece_sizes.empty());
  for (size_t size : sink.piece_sizes) EXPECT_LE(size, HTTP_PIECE_MAX);
}

TEST(HttpClient, ReportsTheStatusOnceAlsoWithoutABody) {
  test::LoopbackServer server;
  server.serve("/empty-ok", 200, "");
  server.serve("/empty-missing", 404, "");
  server.serve("/missing", 404, "<html>gone</html>", "text/html");
  struct Case {
    const char* path;
    long status;
    HttpStreamOutcome outcome;
  };
  const Case cases[] = {
      {"empty-ok", 200, HttpStreamOutcome::complete},
      {"empty-missing", 404, HttpStreamOutcome::stopped_by_sink},
      {"missing", 404, HttpStreamOutcome::stopped_by_sink},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    const auto result = make_http_client()->get_streamed(server.base_url() + c.path, sink);
    EXPECT_EQ(result.outcome, c.outcome) << c.path;
    EXPECT_EQ(sink.statuses, std::vector<long>{c.status}) << c.path;
    EXPECT_TRUE(sink.body.empty()) << c.path;
  }
}

TEST(HttpClient, DoesNotFollowRedirects) {
  test::LoopbackServer server;
  server.on("/moved", [&](const httplib::Request&, httplib::Response& r) {
    r.set_redirect(server.base_url() + "target", 302);
  });
  server.serve("/target", 200, "2.9.9", "text/plain");
  const auto text = make_http_client()->get_text(server.base_url() + "moved");
  EXPECT_TRUE(text.transport_ok);
  EXPECT_EQ(text.status, 302);
  RecordingSink sink;
  make_http_client()->get_streamed(server.base_url() + "moved", sink);
  EXPECT_EQ(sink.statuses, std::vector<long>{302});
  EXPECT_EQ(server.count_of("/target"), 0u);
}

TEST(HttpClient, TextBodiesAreBounded) {
  test::LoopbackServer server;
  server.serve("/limit", 200, std::string(HTTP_TEXT_MAX, '7'), "text/plain");
  server.serve("/over", 200, std::string(HTTP_TEXT_MAX + 1, '7'), "text/plain");
  const auto client = make_http_client();
  const auto at_limit = client->get_text(server.base_url() + "limit");
  EXPECT_TRUE(at_limit.transport_ok);
  EXPECT_EQ(at_limit.body.size(), HTTP_TEXT_MAX);
  EXPECT_FALSE(client->get_text(server.base_url() + "over").transport_ok);
}

TEST(HttpClient, OnlyHttpAndHttps) {
  const auto client = make_http_client();
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1:1/", "gopher://127.0.0.1:1/"}) {
    EXPECT_FALSE(client->get_text(url).transport_ok) << url;
  }
}

}  // namespace
}  // namespace quarnel
