#include "util/strict_json.h"

#include <map>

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

namespace lanvex::json {
namespace {

struct Item {
  std::string name;
  std::int64_t number = 0;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Holder {
  std::string title = {};
  std::vector<std::string> tags = {};
  std::vector<Item> items = {};
  std::map<std::string, Item> byKey = {};
  friend bool operator==(const Holder&, const Holder&) = default;
};

FieldSet itemFields(Item& item) {
  FieldSet fields;
  fields.field("name", item.name).field("number", item.number);
  return fields;
}

FieldSet holderFields(Holder& holder) {
  FieldSet fields;
  fields.field("title", holder.title)
      .field("tags", holder.tags)
      .records("items", "[]item", holder.items, itemFields)
      .recordsByKey("byKey", "map[string]item", holder.byKey, itemFields);
  return fields;
}

std::string messageOf(const Status& status) { return status ? "ok" : status.error().message; }

// Reading in one pass must give what mapping the parsed value gives, record and message alike,
// above all where an object repeats a key: the parsed value keeps it at its first place with its
// last value, which the one pass cannot see coming.
TEST(StrictJsonOnePass, AgreesWithTheParsedValue) {
  const Holder nested{"t", {"p", ""}, {{"a", 0}, {}, {"b", 2}}, {{"x", {"x", 0}}, {"y", {}}}};
  const struct {
    std::string input;
    std::string message;
    Holder expected;
  } cases[] = {
      {R"({"title":"t","tags":["p",null],"items":[{"name":"a"},null,{"NAME":"b","number":2}],"byKey":{"x":{"name":"x"},"y":null}})",
       "ok", nested},
      {"null", "ok", {}},
      {R"({"t\u0069tle":"a\u00e9b"})", "ok", {.title = "a\xC3\xA9" "b"}},
      {"{\"title\":\"a\xFF\"}", "ok", {.title = "a\xEF\xBF\xBD"}},
      // A lone surrogate escape, which the parser refuses, reads as U+FFFD.
      {R"({"title":"a\ud800b"})", "ok", {.title = "a\xEF\xBF\xBD" "b"}},
      {R"({"title":"\udc00","tags":[1]})", "cannot read number into field \"tags\" of type string", {}},
      {R"({"title":"\ud800"} x)", "expected one JSON object", {}},
      {R"({"title":"\ud800",})", "invalid JSON: syntax error", {}},
      // Repeated keys, each at its first place with its last value.
      {R"({"title":"first","title":"second"})", "ok", {.title = "second"}},
      {R"({"title":"first","title":null})", "ok", {}},
      {R"({"title":"a","TITLE":"b","title":null})", "ok", {.title = "b"}},
      {R"({"items":[{"name":"a","name":null,"number":1}]})", "ok", {.items = {{"", 1}}}},
      {R"({"byKey":{"x":{"name":"1"},"x":null}})", "ok", {.byKey = {{"x", {}}}}},
      {R"({"byKey":{"x":[1],"x":{"name":"ok"}}})", "ok", {.byKey = {{"x", {"ok", 0}}}}},
      {R"({"items":[{"zzz":1}],"title":"t","items":[]})", "ok", {.title = "t"}},
      {R"({"items":[{"name":"a"}],"ITEMS":[{"name":"b"}]})", "ok", {.items = {{"b", 0}}}},
      {R"({"byKey":{"x":{"name":"a"}},"BYKEY":{"y":{}}})", "ok", {.byKey = {{"x", {"a", 0}}, {"y", {}}}}},
      {R"({"title":1,"title":"a","items":5})", "cannot read value into field \"items\" of type []item", {}},
      {R"({"title":"a","title":"b",})", "invalid JSON: syntax error", {}},
      // Faults, the first in the text's order.
      {R"({"items":5})", "cannot read value into field \"items\" of type []item", {}},
      {R"({"byKey":[]})", "cannot read value into field \"byKey\" of type map[string]item", {}},
      {R"({"items":[5]})", "cannot read number into an object", {}},
      {R"({"byKey":{"x":"s"}})", "cannot read string into an object", {}},
      {R"({"tags":[1]})", "cannot read number into field \"tags\" of type string", {}},
      {R"({"tags":[[]]})", "cannot read array into field \"tags\" of type string", {}},
      {R"({"tags":{}})", "cannot read object into field \"tags\" of type []string", {}},
      {R"({"items":[{"name":1}],"title":5})", "cannot read number into field \"name\" of type string", {}},
      {R"({"title":5,"items":[{"name":1}]})", "cannot read number into field \"title\" of type string", {}},
      {R"({"items":[{"other":{"name":1}}]})", "unknown field \"other\"", {}},
      {"[]", "cannot read array into an object", {}},
      {R"({"items":[{"name":"a"}]} x)", "expected one JSON object", {}},
      {R"({"items":[{"name":"a"}])", "unexpected end of JSON input", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Holder viaValue;
    EXPECT_EQ(messageOf(decodeStrictJSON(c.input, holderFields(viaValue))), c.message);
    const Result<Holder> onePass = decodeStrictJSON(c.input, holderFields);
    EXPECT_EQ(onePass ? "ok" : onePass.error().message, c.message);
    if (onePass && c.message == "ok") {
      EXPECT_EQ(*onePass, c.expected);
      EXPECT_EQ(viaValue, c.expected);
    }
  }
}

}  // namespace
}  // namespace lanvex::json
