/*
 * Puts the client from make_http_client() through its two ways of fetching and checks the limits a
 * caller relies on. Tests that need replies register paths on a LoopbackServer of their own; the
 * scheme and connect tests do without one. Streamed fetches hand their status and body pieces to a
 * RecordingSink, whose record is compared with what the server was told to send. Text fetches are
 * judged by transport_ok, which a served 302 leaves true and an oversized body makes false.
 */
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

#include "loopback_server.h"

namespace quarnel {
namespace {

struct RecordingSink final : HttpBodySink {
  // A list rather than a single value, so that a status reported twice, or an interim one before
  // the last, fails the comparison.
  std::vector<long> statuses;
  std::vector<size_t> piece_sizes;
  std::string body;
  bool pieces_before_status = false;
  bool on_status(long status) override {
    statuses.push_back(status);
    // Refusing everything but 200 is what makes the 404 cases end as stopped_by_sink with an empty
    // body.
    return status == 200;
  }
  bool on_piece(std::string_view piece) override {
    if (statuses.empty()) pieces_before_status = true;
    piece_sizes.push_back(piece.size());
    body.append(piece);
    return true;
  }
};

// 131 * i alone repeats every 256 bytes, so lost or swapped pieces of 1024 would go unseen. The
// added i >> 9 steps once per 512 bytes: bytes 0, 512 and 1024 are 0, 1 and 2.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  return bytes;
}

TEST(HttpClient, StreamsTheBodyInPiecesOfAtMost1024Bytes) {
  test::LoopbackServer server;
  // The 17 extra bytes keep the size off a multiple of 1024, so a short last piece must arrive
  // too.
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
  // Paths have no leading slash because base_url() already ends with one.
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
  // The count at the target proves that neither fetch went on to it, whatever the client reported.
  EXPECT_EQ(server.count_of("/target"), 0u);
}

TEST(HttpClient, TextBodiesAreBounded) {
  test::LoopbackServer server;
  server.serve("/limit", 200, std::string(HTTP_TEXT_MAX, '7'), "text/plain");
  // One byte over the limit must fail the whole fetch, not yield a shortened body.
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

// A loopback port whose queue of connections is full: the system drops further handshakes, so
// a connection is never made and only the connect limit ends the attempt.
TEST(HttpClient, ConnectingGivesUpAfterFiveSeconds) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  // The bind left the port at 0, so the system chose one; this reads it back for the fillers and
  // the URL.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> fillers;
  // Nothing ever accepts, so these connections stay in the queue and fill it. They are
  // non-blocking because a connect whose handshake is dropped would otherwise hang the test here.
  for (int i = 0; i < 3; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(filler, F_SETFL, O_NONBLOCK);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(filler);
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  const auto start = std::chrono::steady_clock::now();
  const auto result = make_http_client()->get_text(url + "quarnel_version.txt");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(result.transport_ok);
  // The lower bound tells a timeout from a refusal, which on loopback comes at once; the upper one
  // leaves a slow machine three seconds of slack.
  EXPECT_GE(seconds, 4.5);
  EXPECT_LE(seconds, 8.0);
  for (const int fd : fillers) ::close(fd);
  ::close(listener);
}

}  // namespace
}  // namespace quarnel
