/*
 * Feeds bodies to decodeBody with a small two-field record, and checks the verdict, some of the
 * error texts and whether the connection is to be closed.
 */
#include "http/request_body.h"

#include <gtest/gtest.h>

namespace lanvex::http {
namespace {

struct Target {
  std::string password;
  std::int64_t threads = 0;
};

TEST(DecodeBody, AcceptsExactlyOneObjectOfKnownKeys) {
  struct Case {
    const char* body;
    bool accepted;
    const char* message;  // checked when not empty
  };
  // Keys match in either letter case, but a number in quotes, a fraction for the integer field, an
  // unknown key or an array at the top is refused.
  const Case cases[] = {
      {"{}", true, ""},
      {"{}  \n\r\n\t", true, ""},
      {"null", true, ""},
      {R"({"Password":"p","THREADS":2})", true, ""},
      {"", false, ""},
      {"{} {}", false, "request must contain one JSON object"},
      {"{}x", false, "request must contain one JSON object"},
      {R"({"password":"p","extra":1})", false, ""},
      {R"({"threads":"2"})", false, ""},
      {R"({"threads":2.5})", false, ""},
      {"[]", false, ""},
      {"{", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Target target;
    json::FieldSet fields;
    fields.field("password", target.password).field("threads", target.threads);
    Request request;
    request.body = c.body;
    Response response;
    const Status status = decodeBody(response, request, fields);
    EXPECT_EQ(status.ok(), c.accepted);
    if (!status.ok() && *c.message) {
      EXPECT_EQ(status.error().message, c.message);
    }
    // Refused bodies within the limit leave the connection open.
    EXPECT_FALSE(response.closeConnection);
  }
}

TEST(DecodeBody, ABodyPastTheLimitFailsAndClosesTheConnection) {
  json::FieldSet fields;
  Request request;
  // The body itself is valid JSON, so the failure can come from the flag alone.
  request.body = "{}";
  request.bodyTooLarge = true;
  Response response;
  EXPECT_FALSE(decodeBody(response, request, fields).ok());
  EXPECT_TRUE(response.closeConnection);
}

}  // namespace
}  // namespace lanvex::http
