/*
 * Calls the route handlers directly, with no server, and checks what they answer and what they
 * keep. What reached the disk is checked by building another NoticeSettings on the same directory,
 * as a restart would.
 */
#include "notice/notice_settings.h"

#include <fstream>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// Runs the route of `method` with `body`; answers the status and the JSON body.
std::pair<int, std::string> call(const std::shared_ptr<NoticeSettings>& settings, const std::string& method,
                                 const std::string& body = "") {
  for (const http::TokenRoute& route : noticeSettingsRoutes(settings)) {
    if (route.method != method) continue;
    http::Request request;
    request.method = method;
    request.target = request.path = route.path;
    request.body = body;
    http::Response response;
    route.handler(request, response);
    return {response.status, response.body};
  }
  // No expected status is 0, so a method without a route fails its comparison.
  return {0, ""};
}

TEST(NoticeSettings, AmountsStayHiddenUntilChosenAndTheChoiceOutlivesTheLauncher) {
  const testing::TemporaryDirectory dir;
  auto settings = std::make_shared<NoticeSettings>(dir.path());
  EXPECT_FALSE(settings->showAmounts());
  EXPECT_EQ(call(settings, "GET"), std::make_pair(200, std::string(R"({"showAmounts":false})" "\n")));

  EXPECT_EQ(call(settings, "POST", R"({"showAmounts":true})"), std::make_pair(200, std::string(R"({"showAmounts":true})" "\n")));
  EXPECT_TRUE(settings->showAmounts());
  // This second object has only the file to go by, so it shows that the POST was saved and not
  // just held in memory.
  EXPECT_TRUE(std::make_shared<NoticeSettings>(dir.path())->showAmounts());

  // A body that names no choice changes nothing.
  EXPECT_EQ(call(settings, "POST", R"({"showAmounts":"yes"})").first, 400);
  // The handler's own variable starts as false; were a body without the key let through, it would
  // switch the amounts off and the next check would fail.
  EXPECT_EQ(call(settings, "POST", R"({"show":false})").first, 400);
  EXPECT_TRUE(settings->showAmounts());

  EXPECT_EQ(call(settings, "POST", R"({"showAmounts":false})").first, 200);
  EXPECT_FALSE(std::make_shared<NoticeSettings>(dir.path())->showAmounts());
}

TEST(NoticeSettings, AnUnreadableFileHidesAmounts) {
  // The last text is a proper choice followed by spaces: 20 + 5000 bytes, past the 4096 that are
  // read.
  const std::string texts[] = {R"({"showAmounts":true,"more":1})", R"({"showAmounts":1})", R"({"showAmounts":tr)",
                               R"([true])", R"({"showAmounts":true})" + std::string(5000, ' ')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const testing::TemporaryDirectory dir;
    std::ofstream(dir.path() / noticeSettingsFileName, std::ios::binary) << text;
    EXPECT_FALSE(NoticeSettings(dir.path()).showAmounts());
  }
}

}  // namespace
}  // namespace lanvex
