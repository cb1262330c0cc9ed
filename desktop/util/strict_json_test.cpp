#include "util/strict_json.h"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

namespace lanvex::json {
namespace {

struct Record {
  std::int64_t number = 0;
  std::uint64_t count = 0;
  std::string name;
  bool flag = false;
  std::vector<std::string> list;

  FieldSet fields() {
    FieldSet set;
    set.field("number", number).field("count", count).field("name", name).field("flag", flag).field("list", list);
    return set;
  }
};

TEST(StrictJson, ReadsFieldsByExactOrFoldedKey) {
  Record record;
  const auto outcome = readOneValue(
      R"({"NUMBER":-7,"count":18446744073709551615,"Name":"a","flag":true,"list":["x",null,"y"]})",
      record.fields());
  ASSERT_TRUE(outcome) << outcome.message;
  EXPECT_EQ(record.number, -7);
  EXPECT_EQ(record.count, UINT64_MAX);
  EXPECT_EQ(record.name, "a");
  EXPECT_TRUE(record.flag);
  EXPECT_EQ(record.list, (std::vector<std::string>{"x", "", "y"}));
}

TEST(StrictJson, FoldsKelvinSignAndLongSLikeUnicodeSimpleFolding) {
  Record record;
  ASSERT_TRUE(readOneValue("{\"li\xC5\xBFt\":[\"a\"],\"flag\":true}", record.fields()));
  EXPECT_EQ(record.list, std::vector<std::string>{"a"});
  std::string kind;
  FieldSet fields;
  fields.field("kind", kind);
  ASSERT_TRUE(readOneValue("{\"\xE2\x84\xAAind\":\"x\"}", fields));
  EXPECT_EQ(kind, "x");
  EXPECT_EQ(readOneValue("{\"k\xC3\xAFnd\":\"x\"}", fields).failure, ReadFailure::firstValue);
}

TEST(StrictJson, LastRepeatedKeyWinsAndNullLeavesZero) {
  Record record;
  ASSERT_TRUE(readOneValue(R"({"name":"first","name":"second","number":null})", record.fields()));
  EXPECT_EQ(record.name, "second");
  EXPECT_EQ(record.number, 0);
  Record folded;
  ASSERT_TRUE(readOneValue(R"({"name":"first","NAME":null})", folded.fields()));
  EXPECT_EQ(folded.name, "first");
}

TEST(StrictJson, InvalidUtf8ReadsAsReplacementCharacter) {
  Record record;
  ASSERT_TRUE(readOneValue("{\"name\":\"a\xFF" "b\"}", record.fields()));
  EXPECT_EQ(record.name, "a\xEF\xBF\xBD" "b");
}

TEST(StrictJson, LoneSurrogateEscapesReadAsReplacementCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"a\ud800b"})", "a\xEF\xBF\xBD" "b"},
      {R"({"name":"\udc00"})", "\xEF\xBF\xBD"},
      {R"({"name":"\ud800\u0041"})", "\xEF\xBF\xBD" "A"},
      {R"({"name":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"name":"\\ud800"})", "\\ud800"},
      {R"({"name":"\ud800\ud800\udc00"})", "\xEF\xBF\xBD" "\xF0\x90\x80\x80"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    Record record;
    const auto outcome = readOneValue(input, record.fields());
    ASSERT_TRUE(outcome) << outcome.message;
    EXPECT_EQ(record.name, expected);
  }
}

TEST(StrictJson, OutcomesTable) {
  struct Case {
    const char* input;
    ReadFailure failure;
  };
  const Case cases[] = {
      {"{}", ReadFailure::none},
      {"null", ReadFailure::none},
      {"{} \n\t\r ", ReadFailure::none},
      {R"({"number":-0})", ReadFailure::none},
      {"", ReadFailure::firstValue},
      {"   ", ReadFailure::firstValue},
      {"{", ReadFailure::firstValue},
      {"\xEF\xBB\xBF{}", ReadFailure::firstValue},
      {"[]", ReadFailure::firstValue},
      {"\"text\"", ReadFailure::firstValue},
      {R"({"unknown":1})", ReadFailure::firstValue},
      {R"({"number":1.0})", ReadFailure::firstValue},
      {R"({"number":1e3})", ReadFailure::firstValue},
      {R"({"number":9223372036854775808})", ReadFailure::firstValue},
      {R"({"number":"1"})", ReadFailure::firstValue},
      {R"({"count":-1})", ReadFailure::firstValue},
      {R"({"count":18446744073709551616})", ReadFailure::firstValue},
      {R"({"name":1})", ReadFailure::firstValue},
      {R"({"list":"x"})", ReadFailure::firstValue},
      {R"({"list":[1]})", ReadFailure::firstValue},
      {R"({"flag":1})", ReadFailure::firstValue},
      {"123x", ReadFailure::firstValue},
      {"{}{}", ReadFailure::trailingData},
      {"{} x", ReadFailure::trailingData},
      {"{}\n{", ReadFailure::trailingData},
      {"null null", ReadFailure::trailingData},
      {"{}\xC2\xA0", ReadFailure::trailingData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Record record;
    const auto outcome = readOneValue(c.input, record.fields());
    EXPECT_EQ(outcome.failure, c.failure) << outcome.message;
  }
}

TEST(StrictJson, UnknownKeysMayBeIgnored) {
  Record record;
  auto fields = record.fields();
  fields.unknownKeys(FieldSet::UnknownKeys::ignore);
  ASSERT_TRUE(readOneValue(R"({"other":[[{}]],"name":"n"})", fields));
  EXPECT_EQ(record.name, "n");
}

TEST(StrictJson, UnknownKeyMessageNamesTheKey) {
  Record record;
  const auto outcome = readOneValue(R"({"extraKey":1})", record.fields());
  EXPECT_EQ(outcome.message, "unknown field \"extraKey\"");
}

}  // namespace
}  // namespace lanvex::json
