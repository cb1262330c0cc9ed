#include "util/json_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include <boost/json/value.hpp>

#include "util/text.h"

namespace lanvex::json {
namespace {

const char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(code >> shift) & 0xF];
}

void appendString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    const auto [c, width] = decodeUtf8(text);
    if (c == replacementCharacter && width == 1) {
      out += "\\ufffd";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029) {
      appendUnicodeEscape(out, static_cast<unsigned>(c));
    } else {
      out.append(text.substr(0, width));
    }
    text.remove_prefix(width);
  }
  out += '"';
}

// Shortest text that reads back as the same double: plain decimals for magnitudes from 1e-6 up
// to 1e21, exponent form outside.
void appendDouble(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char buffer[64];
  const double magnitude = std::fabs(number);
  const bool scientific = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
                                    scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  // Exponents keep two digits ("1e+21"), except that a negative one drops its leading zero ("1e-7").
  const std::size_t n = text.size();
  if (scientific && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
  out += text;
}

void appendValue(std::string& out, const boost::json::value& value, KeyOrder order) {
  switch (value.kind()) {
    case boost::json::kind::null: out += "null"; break;
    case boost::json::kind::bool_: out += value.get_bool() ? "true" : "false"; break;
    case boost::json::kind::int64: out += std::to_string(value.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(value.get_uint64()); break;
    case boost::json::kind::double_: appendDouble(out, value.get_double()); break;
    case boost::json::kind::string: appendString(out, value.get_string()); break;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value.get_array()) {
        if (!first) out += ',';
        first = false;
        appendValue(out, element, order);
      }
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      std::vector<const boost::json::key_value_pair*> members;
      for (const auto& member : value.get_object()) members.push_back(&member);
      if (order == KeyOrder::sorted) {
        std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
      }
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        appendString(out, member->key());
        out += ':';
        appendValue(out, member->value(), order);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string encode(const boost::json::value& value, KeyOrder order) {
  std::string out;
  appendValue(out, value, order);
  return out;
}

}  // namespace lanvex::json
