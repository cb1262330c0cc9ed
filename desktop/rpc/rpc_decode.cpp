#include "rpc/rpc_decode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "util/strict_json.h"
#include "util/text.h"

namespace lanvex {
namespace {

const Error invalidJson{"local RPC returned invalid JSON"};

void fixText(boost::json::string& text) {
  const std::string_view bytes(text.data(), text.size());
  const std::string valid = validUtf8(bytes);
  if (valid != bytes) text = valid;
}

// Brings a parsed answer to the form its callers rely on: every number a double (integers above
// 2^53 keep only the nearest double), every text and key valid UTF-8 with bad bytes as U+FFFD.
// A number too large for a double makes the answer invalid. Iterative, since nesting may be deep.
Status normalise(boost::json::value& root) {
  std::vector<boost::json::value*> pending{&root};
  while (!pending.empty()) {
    boost::json::value& value = *pending.back();
    pending.pop_back();
    switch (value.kind()) {
      case boost::json::kind::int64: value = static_cast<double>(value.get_int64()); break;
      case boost::json::kind::uint64: value = static_cast<double>(value.get_uint64()); break;
      case boost::json::kind::double_:
        if (!std::isfinite(value.get_double())) return invalidJson;
        break;
      case boost::json::kind::string: fixText(value.get_string()); break;
      case boost::json::kind::array:
        for (auto& element : value.get_array()) pending.push_back(&element);
        break;
      case boost::json::kind::object: {
        boost::json::object& object = value.get_object();
        const bool keysValid = std::all_of(object.begin(), object.end(), [](const auto& member) {
          const std::string_view key(member.key().data(), member.key().size());
          return validUtf8(key) == key;
        });
        if (!keysValid) {
          // Keys cannot change in place; rebuild, a later member winning when two keys become one.
          boost::json::object rebuilt;
          for (auto& member : object) {
            const std::string key = validUtf8(std::string_view(member.key().data(), member.key().size()));
            rebuilt[key] = std::move(member.value());
          }
          object = std::move(rebuilt);
        }
        for (auto& member : object) pending.push_back(&member.value());
        break;
      }
      default: break;
    }
  }
  return {};
}

constexpr double twoToThe63 = 9223372036854775808.0;
constexpr double twoToThe64 = 18446744073709551616.0;

std::uint64_t uintFromNumber(double number) {
  if (!(number > 0)) return 0;  // negative, zero and NaN
  if (number >= twoToThe64) return std::numeric_limits<std::uint64_t>::max();
  if (number < twoToThe63) return static_cast<std::uint64_t>(static_cast<std::int64_t>(number));
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(number - twoToThe63)) | (std::uint64_t{1} << 63);
}

std::uint64_t uintFromText(std::string_view text) {
  std::uint64_t number = 0;
  if (parseDecimal(text, number)) return number;
  const bool allDigits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return allDigits ? std::numeric_limits<std::uint64_t>::max() : 0;
}

double floatFromText(std::string_view text) {
  // A leading plus sign is allowed; from_chars itself accepts only a minus.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return 0;
  return number;
}

}  // namespace

Result<boost::json::object> decodeRPC(const Result<std::string>& postResult) {
  if (!postResult) return postResult.error();
  boost::json::value parsed;
  try {
    if (!json::parseOneValue(*postResult, parsed)) return invalidJson;
    if (parsed.is_null()) return boost::json::object();
    if (!parsed.is_object()) return invalidJson;
    if (Status normalised = normalise(parsed); !normalised) return normalised.error();
  } catch (const std::exception&) {
    return invalidJson;  // the parser ran out of memory
  }
  boost::json::object& answer = parsed.get_object();
  if (const boost::json::value* error = answer.if_contains("error"); error != nullptr && error->is_object()) {
    const boost::json::value* message = error->get_object().if_contains("message");
    if (message != nullptr && message->is_string() && !message->get_string().empty()) {
      return Error{std::string(message->get_string())};
    }
    return Error{"local RPC returned an error"};
  }
  return std::move(answer);
}

bool carriesRpcError(std::string_view body) {
  boost::json::value parsed;
  try {
    if (!json::parseOneValue(body, parsed) || !parsed.is_object()) return false;
  } catch (const std::exception&) {
    return false;
  }
  const boost::json::value* error = parsed.get_object().if_contains("error");
  return error != nullptr && error->is_object();
}

std::uint64_t uintValue(const boost::json::value* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return uintFromNumber(value->to_number<double>());
  if (value->is_string()) return uintFromText(value->get_string());
  return 0;
}

double floatValue(const boost::json::value* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return value->to_number<double>();
  if (value->is_string()) return floatFromText(value->get_string());
  return 0;
}

}  // namespace lanvex
