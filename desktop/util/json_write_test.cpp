#include "util/json_write.h"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

namespace lanvex::json {
namespace {

TEST(JsonWrite, EscapesForSafeEmbedding) {
  const boost::json::value value = {{"error", "a<b>&c\xE2\x80\xA8\xE2\x80\xA9\n\t\x01\"\\\xFFz"}};
  EXPECT_EQ(encode(value), R"({"error":"a\u003cb\u003e\u0026c\u2028\u2029\n\t\u0001\"\\\ufffdz"})");
}

TEST(JsonWrite, KeepsRecordOrderOrSortsMaps) {
  boost::json::object object;
  object["b"] = 1;
  object["a"] = boost::json::array{true, nullptr, "x"};
  EXPECT_EQ(encode(object), R"({"b":1,"a":[true,null,"x"]})");
  EXPECT_EQ(encode(object, KeyOrder::sorted), R"({"a":[true,null,"x"],"b":1})");
}

TEST(JsonWrite, NumbersAsTheShortestText) {
  const std::pair<boost::json::value, const char*> cases[] = {
      {boost::json::value(0.5), "0.5"},       {boost::json::value(1e21), "1e+21"},
      {boost::json::value(1e20), "100000000000000000000"},
      {boost::json::value(1e-7), "1e-7"},
      {boost::json::value(123.0), "123"},     {boost::json::value(-2.5e-9), "-2.5e-9"}, {boost::json::value(1e-100), "1e-100"},
      {boost::json::value(std::int64_t{-3}), "-3"}, {boost::json::value(UINT64_MAX), "18446744073709551615"},
      {boost::json::value(1e300 * 1e300), "null"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(encode(value), expected);
  }
}

}  // namespace
}  // namespace lanvex::json
