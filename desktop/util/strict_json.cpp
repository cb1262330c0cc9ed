#include "util/strict_json.h"

#include <optional>
#include <type_traits>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/stream_parser.hpp>
#include <boost/json/value.hpp>

#include "util/strict_json_mapping.h"
#include "util/text.h"

namespace lanvex::json {

// Records have a handful of fields; one allocation holds them all.
FieldSet::FieldSet() { fields_.reserve(8); }
FieldSet::~FieldSet() = default;
FieldSet::FieldSet(FieldSet&&) noexcept = default;
FieldSet& FieldSet::operator=(FieldSet&&) noexcept = default;

FieldSet& FieldSet::field(std::string_view key, std::int64_t& target) {
  fields_.push_back({key, {}, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, std::uint64_t& target) {
  fields_.push_back({key, {}, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, bool& target) {
  fields_.push_back({key, {}, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, std::string& target) {
  fields_.push_back({key, {}, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, std::vector<std::string>& target) {
  fields_.push_back({key, {}, &target});
  return *this;
}
FieldSet& FieldSet::recordList(std::string_view key, std::string_view typeName, std::unique_ptr<RecordList> list) {
  fields_.push_back({key, typeName, std::move(list)});
  return *this;
}
FieldSet& FieldSet::recordMap(std::string_view key, std::string_view typeName, std::unique_ptr<RecordMap> map) {
  fields_.push_back({key, typeName, std::move(map)});
  return *this;
}
FieldSet& FieldSet::unknownKeys(UnknownKeys rule) {
  unknownKeys_ = rule;
  return *this;
}

namespace {

// Letter case is ignored the way Unicode simple folding does for ASCII keys: besides the ASCII
// pairs, U+017F (long s) folds to s and U+212A (Kelvin sign) to k.
char foldedAscii(std::string_view& text) {
  const auto [character, width] = decodeUtf8(text);
  text.remove_prefix(width == 0 ? 1 : width);
  if (character == 0x017F) return 's';
  if (character == 0x212A) return 'k';
  if (character >= 'A' && character <= 'Z') return static_cast<char>(character - 'A' + 'a');
  if (character < 0x80) return static_cast<char>(character);
  return '\0';  // never equal to a character of an ASCII key
}

bool keyEqualFold(std::string_view candidate, std::string_view asciiKey) {
  std::size_t index = 0;
  while (!candidate.empty()) {
    if (index == asciiKey.size()) return false;
    const char folded = foldedAscii(candidate);
    const char expected = asciiKey[index++];
    const char expectedFolded = (expected >= 'A' && expected <= 'Z') ? static_cast<char>(expected - 'A' + 'a') : expected;
    if (folded == '\0' || folded != expectedFolded) return false;
  }
  return index == asciiKey.size();
}

}  // namespace

const FieldSet::Field* FieldSet::find(std::string_view key) const {
  for (const auto& field : fields_) {
    if (field.key == key) return &field;
  }
  for (const auto& field : fields_) {
    if (keyEqualFold(key, field.key)) return &field;
  }
  return nullptr;
}

namespace {

bool onlyJsonWhiteSpace(std::string_view rest) {
  for (const char c : rest) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// The value of the \uXXXX escape at `at`, or -1 when there is none.
long unicodeEscapeAt(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexDigitValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// A \u escape of a surrogate that is not part of a valid pair reads as U+FFFD, as it does for
// the engines' and the chains' own tools; the parser would refuse the whole text. The escape is
// rewritten in place with one of the same length, so offsets into the input stay valid. Only
// backslashes need looking at: outside a text a backslash is a syntax error either way.
std::string_view withLoneSurrogatesReplaced(std::string_view input, std::string& storage) {
  std::size_t i = input.find('\\');
  while (i != std::string_view::npos) {
    const long value = unicodeEscapeAt(input, i);
    std::size_t next = i + 2;  // the escaped character never starts another escape
    if (value >= 0xD800 && value <= 0xDFFF) {
      const long low = unicodeEscapeAt(input, i + 6);
      if (value <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        next = i + 12;
      } else {
        if (storage.empty()) storage.assign(input);
        storage.replace(i, 6, "\\ufffd");
        next = i + 6;
      }
    }
    i = next < input.size() ? input.find('\\', next) : std::string_view::npos;
  }
  return storage.empty() ? input : std::string_view(storage);
}

boost::json::parse_options parseOptions() {
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  // Deep enough for every format the launcher reads, shallow enough that taking a value apart
  // recursively can never exhaust a thread's stack.
  options.max_depth = maximumDepth;
  return options;
}

// Runs `parser` (a stream parser or a basic parser) over the first JSON value of `input`;
// `consumed` tells where it (and the white space the parser took after it) ended.
template <class Parser>
ReadOutcome runParser(Parser& parser, std::string_view input, std::size_t& consumed) {
  boost::system::error_code error;
  if constexpr (std::is_same_v<Parser, boost::json::stream_parser>) {
    consumed = parser.write_some(input.data(), input.size(), error);
    if (!error && !parser.done()) parser.finish(error);
  } else {
    consumed = parser.write_some(true, input.data(), input.size(), error);
    if (!error && !parser.done()) parser.write_some(false, nullptr, 0, error);
  }
  if (error) {
    const bool unexpectedEnd = consumed >= input.size() && error == boost::json::error::incomplete;
    return {ReadFailure::firstValue, unexpectedEnd ? "unexpected end of JSON input" : "invalid JSON: " + error.message()};
  }
  return {};
}

// Parses the first JSON value of `rawInput` into `out`.
// `memory` holds the parsed value's nodes: a monotonic resource makes parsing a large document
// several times cheaper than one allocation per node.
ReadOutcome parseFirstValue(std::string_view rawInput, std::optional<boost::json::value>& out, std::size_t& consumed,
                            boost::json::storage_ptr memory) {
  std::string storage;
  const std::string_view input = withLoneSurrogatesReplaced(rawInput, storage);
  boost::json::stream_parser parser({}, parseOptions());
  parser.reset(std::move(memory));
  if (ReadOutcome parsed = runParser(parser, input, consumed); !parsed) return parsed;
  // Constructed, not assigned, so the value keeps the memory it was parsed into.
  out.emplace(parser.release());
  return {};
}

ReadOutcome checkNothingFollows(std::string_view rest) {
  if (!onlyJsonWhiteSpace(rest)) return {ReadFailure::trailingData, "data after the JSON value"};
  return {};
}

// The first value is mapped before anything after it is looked at, so a value that does not fit
// the record is reported as such even when more text follows.
ReadOutcome mappedOutcome(const FieldMapper& mapper, std::string_view rest) {
  if (mapper.fault()) return {ReadFailure::firstValue, *mapper.fault()};
  return checkNothingFollows(rest);
}

Status statusOf(const ReadOutcome& outcome) {
  switch (outcome.failure) {
    case ReadFailure::none: return {};
    case ReadFailure::firstValue: return Error{outcome.message};
    case ReadFailure::trailingData: return Error{"expected one JSON object"};
  }
  return Error{outcome.message};
}

struct OnePass {
  ReadOutcome outcome;
  bool parserRefused = false;
};

// Reads `input` into `fields` while parsing it; nullopt when an object repeats a key, which the
// reading stops at. What follows the value is looked at in `original`, which `input` may be with
// lone surrogate escapes replaced.
std::optional<OnePass> readWhileParsing(std::string_view input, std::string_view original, const FieldSet& fields) {
  boost::json::basic_parser<FieldMapper> parser(parseOptions(), fields, FieldMapper::RepeatedKeys::stop);
  std::size_t consumed = 0;
  ReadOutcome parsed = runParser(parser, input, consumed);
  if (parser.handler().stoppedAtRepeatedKey()) return std::nullopt;
  if (!parsed) return OnePass{std::move(parsed), true};
  return OnePass{mappedOutcome(parser.handler(), original.substr(consumed))};
}

}  // namespace

ReadOutcome parseOneValue(std::string_view input, boost::json::value& out) {
  std::size_t consumed = 0;
  std::optional<boost::json::value> parsed;
  if (ReadOutcome outcome = parseFirstValue(input, parsed, consumed, {}); !outcome) return outcome;
  out = std::move(*parsed);
  return checkNothingFollows(input.substr(consumed));
}

ReadOutcome readOneValue(std::string_view input, const FieldSet& fields) {
  boost::json::monotonic_resource memory;
  std::optional<boost::json::value> value;
  std::size_t consumed = 0;
  if (ReadOutcome parsed = parseFirstValue(input, value, consumed, &memory); !parsed) return parsed;
  FieldMapper mapper(fields, FieldMapper::RepeatedKeys::cannotOccur);
  replay(*value, mapper);
  return mappedOutcome(mapper, input.substr(consumed));
}

Status decodeStrictJSON(std::string_view bytes, const FieldSet& fields) { return statusOf(readOneValue(bytes, fields)); }

Status decodeStrictJSONInOnePass(std::string_view bytes, const std::function<FieldSet()>& freshFields) {
  std::optional<OnePass> pass = readWhileParsing(bytes, bytes, freshFields());
  // The parser refuses every lone surrogate escape, so only a text that it refuses can hold one;
  // the others are spared the search for them.
  if (pass && pass->parserRefused) {
    std::string storage;
    const std::string_view replaced = withLoneSurrogatesReplaced(bytes, storage);
    if (!storage.empty()) pass = readWhileParsing(replaced, bytes, freshFields());
  }
  if (pass) return statusOf(pass->outcome);
  // An object repeats a key: the record is what mapping the parsed value gives.
  return decodeStrictJSON(bytes, freshFields());
}

}  // namespace lanvex::json
