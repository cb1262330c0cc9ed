#include "rpc/rpc_decode.h"

#include <gtest/gtest.h>

#include <limits>

#include <boost/json/parse.hpp>

#include "rpc/request_body.h"

namespace lanvex {
namespace {

constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

TEST(DecodeRPC, AnswersTheObjectOrAnError) {
  struct Case {
    std::string body;
    const char* expected;  // the object as compact JSON, or the error message
    bool fails;
  };
  const char* invalid = "local RPC returned invalid JSON";
  const char* rpcError = "local RPC returned an error";
  const Case cases[] = {
      {R"({"result":{"height":5}})", R"({"result":{"height":5}})", false},
      {" \t\r\n{\"a\":[1,\"x\"]} \n", R"({"a":[1,"x"]})", false},
      {"null", "{}", false},
      {" null ", "{}", false},
      {R"({"a":1,"a":2})", R"({"a":2})", false},
      {"", invalid, true},
      {"{", invalid, true},
      {"{} x", invalid, true},
      {"{}{}", invalid, true},
      {"[1]", invalid, true},
      {R"("text")", invalid, true},
      {"42", invalid, true},
      {"true", invalid, true},
      {R"({"a":1e400})", invalid, true},
      {"<html>401</html>", invalid, true},
      {R"({"error":{"code":-1,"message":"Wallet is locked"}})", "Wallet is locked", true},
      {R"({"error":{"code":-1,"message":""}})", rpcError, true},
      {R"({"error":{"code":-1}})", rpcError, true},
      {R"({"error":{"message":7}})", rpcError, true},
      {R"({"error":{}, "result":{}})", rpcError, true},
      // Only an object counts as a JSON-RPC error.
      {R"({"error":null,"result":{"ok":true}})", R"({"error":null,"result":{"ok":true}})", false},
      {R"({"error":"busy","status":"OK"})", R"({"error":"busy","status":"OK"})", false},
      {R"({"error":3})", R"({"error":3})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Result<boost::json::object> decoded = decodeRPC(c.body);
    if (c.fails) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message, c.expected);
    } else {
      ASSERT_TRUE(decoded) << decoded.error().message;
      EXPECT_EQ(compactJson(*decoded), c.expected);
    }
    // A refusal is the engine's own answer; invalid JSON is no answer at all.
    EXPECT_EQ(carriesRpcError(c.body), c.fails && std::string_view(c.expected) != invalid);
  }
}

TEST(DecodeRPC, PassesThePostErrorOn) {
  const Result<boost::json::object> decoded = decodeRPC(Error{"Couldn't connect to server"});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message, "Couldn't connect to server");
}

TEST(DecodeRPC, HoldsEveryNumberAsADouble) {
  const Result<boost::json::object> decoded =
      decodeRPC(std::string(R"({"small":7,"negative":-3,"big":9007199254740993,"huge":18446744073709551615})"));
  ASSERT_TRUE(decoded);
  for (const auto& member : *decoded) {
    SCOPED_TRACE(member.key());
    EXPECT_TRUE(member.value().is_double());
  }
  EXPECT_EQ(decoded->at("small").get_double(), 7.0);
  EXPECT_EQ(decoded->at("negative").get_double(), -3.0);
  EXPECT_EQ(decoded->at("big").get_double(), 9007199254740992.0);  // beyond 2^53 the nearest double
  EXPECT_EQ(decoded->at("huge").get_double(), 18446744073709551616.0);
}

TEST(DecodeRPC, ReadsInvalidUtf8AsReplacementCharacters) {
  const Result<boost::json::object> decoded = decodeRPC(std::string("{\"message\":\"bad \xff byte\",\"k\xfe\":[\"\xc3\"]}"));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->at("message").get_string(), "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(decoded->at("k\xEF\xBF\xBD").at(0).get_string(), "\xEF\xBF\xBD");
}

TEST(UintValue, ConvertsNumbersAndDecimalTexts) {
  struct Case {
    const char* json;  // empty: absent
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"null", 0},
      {"true", 0},
      {"[1]", 0},
      {R"({"a":1})", 0},
      {"1.9", 1},
      {"0.5", 0},
      {"42", 42},
      {"9223372036854775808", 9223372036854775808u},   // 2^63 takes the top-bit path
      {"18446744073709549568", 18446744073709549568u},  // the largest double below 2^64
      {"-3", 0},
      {"1e30", largest},
      {R"("42")", 42},
      {R"("007")", 7},
      {R"("18446744073709551615")", largest},
      {R"("999999999999999999999")", largest},
      {R"("-1")", 0},
      {R"("+1")", 0},
      {R"("1.5")", 0},
      {R"(" 1")", 0},
      {R"("1 ")", 0},
      {R"("1_000")", 0},
      {R"("")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string text = c.json;
    if (text.empty()) {
      EXPECT_EQ(uintValue(nullptr), c.expected);
      continue;
    }
    const boost::json::value value = boost::json::parse(text);
    EXPECT_EQ(uintValue(&value), c.expected);
  }
}

TEST(FloatValue, ConvertsNumbersAndDecimalTexts) {
  struct Case {
    const char* json;  // empty: absent
    double expected;
  };
  const Case cases[] = {
      {"", 0},          {"null", 0},        {"false", 0},      {R"({"a":1})", 0}, {"[2]", 0},
      {"1.5", 1.5},     {"-2", -2},         {"123456789", 123456789},
      {R"("1.5e3")", 1500}, {R"("-0.25")", -0.25}, {R"("+2.5")", 2.5}, {R"(".5")", 0.5},
      {R"("abc")", 0},  {R"("")", 0},       {R"(" 1")", 0},    {R"("1x")", 0},
      {R"("1e400")", 0}, {R"("inf")", 0},   {R"("NaN")", 0},   {R"("0x10")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string text = c.json;
    if (text.empty()) {
      EXPECT_EQ(floatValue(nullptr), c.expected);
      continue;
    }
    const boost::json::value value = boost::json::parse(text);
    EXPECT_EQ(floatValue(&value), c.expected);
  }
}

}  // namespace
}  // namespace lanvex
