#include "util/strict_json.h"

#include <limits>
#include <optional>
#include <variant>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/stream_parser.hpp>
#include <boost/json/value.hpp>

#include "util/text.h"

namespace lanvex::json {

struct FieldSet::Field {
  std::string_view key;  // a literal of the record's reader
  std::variant<std::int64_t*, std::uint64_t*, bool*, std::string*, std::vector<std::string>*, CustomReader> target;
};

// Records have a handful of fields; one allocation holds them all.
FieldSet::FieldSet() { fields_.reserve(8); }
FieldSet::~FieldSet() = default;
FieldSet::FieldSet(FieldSet&&) noexcept = default;
FieldSet& FieldSet::operator=(FieldSet&&) noexcept = default;

FieldSet& FieldSet::field(std::string_view key, std::int64_t& target) {
  fields_.push_back({key, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, std::uint64_t& target) {
  fields_.push_back({key, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, bool& target) {
  fields_.push_back({key, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, std::string& target) {
  fields_.push_back({key, &target});
  return *this;
}
FieldSet& FieldSet::field(std::string_view key, std::vector<std::string>& target) {
  fields_.push_back({key, &target});
  return *this;
}
FieldSet& FieldSet::custom(std::string_view key, CustomReader reader) {
  fields_.push_back({key, std::move(reader)});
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

std::string kindName(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "bool";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "number";
    case boost::json::kind::string: return "string";
    case boost::json::kind::array: return "array";
    case boost::json::kind::object: return "object";
  }
  return "value";
}

Error wrongType(const boost::json::value& value, std::string_view key, std::string_view expected) {
  return Error{"cannot read " + kindName(value) + " into field " + quoted(key) + " of type " + std::string(expected)};
}

Status readText(const boost::json::value& value, std::string_view key, std::string& target) {
  if (!value.is_string()) return wrongType(value, key, "string");
  const auto& text = value.get_string();
  target = validUtf8(std::string_view(text.data(), text.size()));
  return {};
}

// Integer fields take only integer literals: a literal with a fraction or an exponent is parsed
// as a double and refused, as is one outside the field's range.
Status readSigned(const boost::json::value& value, std::string_view key, std::int64_t& target) {
  if (value.is_int64()) {
    target = value.get_int64();
    return {};
  }
  if (value.is_uint64() || value.is_double()) return Error{"number out of range or not an integer for field " + quoted(key) + " of type int64"};
  return wrongType(value, key, "int64");
}

Status readUnsigned(const boost::json::value& value, std::string_view key, std::uint64_t& target) {
  if (value.is_uint64()) {
    target = value.get_uint64();
    return {};
  }
  if (value.is_int64() && value.get_int64() >= 0) {
    target = static_cast<std::uint64_t>(value.get_int64());
    return {};
  }
  if (value.is_int64() || value.is_double()) return Error{"number out of range or not an integer for field " + quoted(key) + " of type uint64"};
  return wrongType(value, key, "uint64");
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

Status FieldSet::read(const boost::json::value& value) const {
  if (value.is_null()) return {};
  if (!value.is_object()) return Error{"cannot read " + kindName(value) + " into an object"};
  for (const auto& member : value.get_object()) {
    const std::string key = validUtf8(std::string_view(member.key().data(), member.key().size()));
    const Field* field = find(key);
    if (field == nullptr) {
      if (unknownKeys_ == UnknownKeys::refuse) return Error{"unknown field " + quoted(key)};
      continue;
    }
    const boost::json::value& item = member.value();
    if (item.is_null()) continue;
    Status status = std::visit(
        [&](const auto& target) -> Status {
          using Target = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<Target, std::int64_t*>) {
            return readSigned(item, field->key, *target);
          } else if constexpr (std::is_same_v<Target, std::uint64_t*>) {
            return readUnsigned(item, field->key, *target);
          } else if constexpr (std::is_same_v<Target, bool*>) {
            if (!item.is_bool()) return wrongType(item, field->key, "bool");
            *target = item.get_bool();
            return {};
          } else if constexpr (std::is_same_v<Target, std::string*>) {
            return readText(item, field->key, *target);
          } else if constexpr (std::is_same_v<Target, std::vector<std::string>*>) {
            if (!item.is_array()) return wrongType(item, field->key, "[]string");
            std::vector<std::string> texts;
            texts.reserve(item.get_array().size());
            for (const auto& element : item.get_array()) {
              std::string text;
              if (!element.is_null()) {
                if (Status read = readText(element, field->key, text); !read) return read;
              }
              texts.push_back(std::move(text));
            }
            *target = std::move(texts);
            return {};
          } else {
            return target(item);
          }
        },
        field->target);
    if (!status) return status;
  }
  return {};
}

namespace {

bool onlyJsonWhiteSpace(std::string_view rest) {
  for (const char c : rest) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

namespace {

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

// Parses the first JSON value of `input`; `consumed` tells where it (and the white space the
// parser took after it) ended.
// `memory` holds the parsed value's nodes: a monotonic resource makes parsing a large document
// several times cheaper than one allocation per node.
ReadOutcome parseFirstValue(std::string_view rawInput, std::optional<boost::json::value>& out, std::size_t& consumed,
                            boost::json::storage_ptr memory) {
  std::string storage;
  const std::string_view input = withLoneSurrogatesReplaced(rawInput, storage);
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;
  // Deep enough for every format the launcher reads, shallow enough that taking a value apart
  // recursively can never exhaust a thread's stack.
  options.max_depth = maximumDepth;
  boost::json::stream_parser parser({}, options);
  parser.reset(std::move(memory));
  boost::system::error_code error;
  consumed = parser.write_some(input.data(), input.size(), error);
  if (!error && !parser.done()) parser.finish(error);
  if (error) {
    const bool unexpectedEnd = consumed >= input.size() && error == boost::json::error::incomplete;
    return {ReadFailure::firstValue, unexpectedEnd ? "unexpected end of JSON input" : "invalid JSON: " + error.message()};
  }
  // Constructed, not assigned, so the value keeps the memory it was parsed into.
  out.emplace(parser.release());
  return {};
}

ReadOutcome checkNothingFollows(std::string_view rest) {
  if (!onlyJsonWhiteSpace(rest)) return {ReadFailure::trailingData, "data after the JSON value"};
  return {};
}

}  // namespace

ReadOutcome parseOneValue(std::string_view input, boost::json::value& out) {
  std::size_t consumed = 0;
  std::optional<boost::json::value> parsed;
  if (ReadOutcome outcome = parseFirstValue(input, parsed, consumed, {}); !outcome) return outcome;
  out = std::move(*parsed);
  return checkNothingFollows(input.substr(consumed));
}

// The first value is mapped before anything after it is looked at, so a value that does not fit
// the record is reported as such even when more text follows.
ReadOutcome readOneValue(std::string_view input, const FieldSet& fields) {
  boost::json::monotonic_resource memory;
  std::optional<boost::json::value> value;
  std::size_t consumed = 0;
  if (ReadOutcome parsed = parseFirstValue(input, value, consumed, &memory); !parsed) return parsed;
  if (Status status = fields.read(*value); !status) return {ReadFailure::firstValue, status.error().message};
  return checkNothingFollows(input.substr(consumed));
}

Status decodeStrictJSON(std::string_view bytes, const FieldSet& fields) {
  const ReadOutcome outcome = readOneValue(bytes, fields);
  switch (outcome.failure) {
    case ReadFailure::none: return {};
    case ReadFailure::firstValue: return Error{outcome.message};
    case ReadFailure::trailingData: return Error{"expected one JSON object"};
  }
  return Error{outcome.message};
}

}  // namespace lanvex::json
