/*
 * Checks which box one update check shows for the different answers, sizes, delays and addresses
 * of the version server. Tests set up the loopback server, take the fixture's services, call
 * check_for_update on the test thread and compare the recorded boxes afterwards. The server's
 * request log is the second witness: it shows that an address was refused before a connection, or
 * that a check asked for the version file and nothing more.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "update_fixture.h"

namespace quarnel {
namespace {

using namespace test;
using Boxes = std::vector<BoxRequest>;

class UpdateCheck : public UpdateFixture {};

TEST_F(UpdateCheck, AnswersOfTheVersionFile) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    Boxes boxes;
  };
  // The table takes 2.3.1 as the running version. The status counts before the body: 500 with
  // "2.4.0" is still a server error. Numbers are compared part by part as numbers, not as text:
  // 2.3.10 is newer than 2.3.1 because 10 > 1, while 1.99999999999999999999 is older because 1 < 2
  // settles it at the first part. A trailing zero part changes nothing.
  const Case cases[] = {
      {"not found", 404, "<!DOCTYPE html><html>Not Found</html>", {unreachable_with(404)}},
      {"server error", 500, "2.4.0", {unreachable_with(500)}},
      {"redirect is not followed", 302, "", {unreachable_with(302)}},
      {"html page with doctype", 200, "<!DOCTYPE html>\n<title>2.4.0</title>", {WRONG_ANSWER}},
      {"html page with doctype after white space",
       200,
       "\n  <!DOCTYPE html><p>x</p>",
       {WRONG_ANSWER}},
      {"html tag inside", 200, "2.4.0 <html>", {WRONG_ANSWER}},
      {"html page without either mark", 200, "<HTML><BODY>2.4.0</BODY></HTML>", {WRONG_FORMAT}},
      {"lower-case doctype is no mark", 200, "<!doctype html><p>2.4.0</p>", {WRONG_FORMAT}},
      {"empty", 200, "", {WRONG_FORMAT}},
      {"white space only", 200, " \r\n\t ", {WRONG_FORMAT}},
      {"not a version", 200, "latest", {WRONG_FORMAT}},
      {"version with a slash", 200, "2.4.0/../../evil", {WRONG_FORMAT}},
      {"version with two dots", 200, "2..4", {WRONG_FORMAT}},
      {"parent folder", 200, "..", {WRONG_FORMAT}},
      {"version with a back slash", 200, "2.4\\..\\x", {WRONG_FORMAT}},
      {"two versions", 200, "2.4.0\n2.5.0", {WRONG_FORMAT}},
      {"not UTF-8", 200, "2.4.\xff", {WRONG_FORMAT}},
      {"same", 200, "2.3.1", {NEWEST_IN_USE}},
      {"same with more zeros", 200, "2.3.1.0", {NEWEST_IN_USE}},
      {"older", 200, "2.3.0", {NEWEST_IN_USE}},
      {"much older", 200, "1.99999999999999999999", {NEWEST_IN_USE}},
      {"newer by the last number", 200, "2.3.10", {newer_version("2.3.10")}},
      {"between spaces and line breaks", 200, " \r\n 2.4.0 \n\t", {newer_version("2.4.0")}},
      {"beyond 64 bits", 200, "99999999999999999999.1", {newer_version("99999999999999999999.1")}},
      {"full-width digits as received", 200, "２.４", {newer_version("２.４")}},
  };
  answer_yes = false;  // a question is declined: nothing is downloaded
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    // forget() clears the recorded boxes but not the server's log, so the requests of this case
    // are counted from here.
    const size_t before = server.requests().size();
    server.serve("/quarnel_version.txt", c.status, c.body, "text/html");
    check_for_update(services());
    EXPECT_EQ(boxes(), c.boxes);
    const auto requests = server.requests();
    // One request exactly: a followed redirect or a download would add a second. It is an ASSERT
    // because back() below needs a request in the list.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back(), "/quarnel_version.txt");
    EXPECT_TRUE(started().empty());
    EXPECT_TRUE(exits().empty());
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(UpdateCheck, UnreachableServerGivesTheBoxWithoutCode) {
  LoopbackServer gone;
  // Read while the server still runs, then used after the stop as an address where nothing
  // listens.
  const std::string address = gone.base_url();
  gone.stop();  // the port now refuses connections
  auto s = services();
  s.base_url = address;
  check_for_update(s);
  EXPECT_EQ(boxes(), Boxes{CHECK_UNREACHABLE});
}

TEST_F(UpdateCheck, AnswerTooLargeForAVersionFileIsABrokenAnswer) {
  // One byte past the limit. Had this text been taken as an answer, the result would be
  // WRONG_FORMAT or the question about a newer version, so the box below shows that the size
  // stopped it.
  publish_version(std::string(HTTP_TEXT_MAX + 1, '2'));
  check_for_update(services());
  EXPECT_EQ(boxes(), Boxes{CHECK_UNREACHABLE});
}

TEST_F(UpdateCheck, AddressesThatAreNotAskedAtAll) {
  // A good answer is on offer, so an address that got through would show NEWEST_IN_USE instead of
  // the error.
  publish_version("2.3.1");
  const std::string port = std::to_string(server.port());
  const std::string refused[] = {
      "",
      "ftp://127.0.0.1:" + port + "/",
      "file:///tmp/",
      "127.0.0.1:" + port + "/",
      "http://127.0.0.1:" + port,  // no "/" at the end
      "http://127.0.0.1:" + port + "/quarnel_version.txt",
      "http:///",
      "http://127.0.0.1:" + port + "/a b/",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    forget();
    auto s = services();
    s.base_url = url;
    check_for_update(s);
    EXPECT_EQ(boxes(), Boxes{CHECK_UNREACHABLE});
  }
  // The box alone looks the same for a refused address and a failed connection; the empty log
  // tells them apart.
  EXPECT_TRUE(server.requests().empty());

  // The scheme is not case-sensitive.
  forget();
  auto s = services();
  s.base_url = "HTTP://127.0.0.1:" + port + "/";
  check_for_update(s);
  EXPECT_EQ(boxes(), Boxes{NEWEST_IN_USE});
}

TEST_F(UpdateCheck, SilentServerGivesUpAfterFiveSeconds) {
  server.hang("/quarnel_version.txt");
  const auto start = std::chrono::steady_clock::now();
  check_for_update(services());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(boxes(), Boxes{CHECK_UNREACHABLE});
  // The lower bound shows that the check did wait, the upper one that it did not wait through a
  // second round, which would take about ten seconds.
  EXPECT_GE(seconds, 4.5);
  EXPECT_LE(seconds, 8.0);
}

}  // namespace
}  // namespace quarnel
