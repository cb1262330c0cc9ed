// Strict reading of one JSON value into a record, as the launcher's file formats and request
// bodies require: keys match a field exactly or else ignoring letter case, unknown keys may be
// refused, a repeated key takes its last value, null leaves a field at zero, integer fields take
// only integer literals in range, invalid UTF-8 in texts reads as U+FFFD, and the value must be
// followed by nothing but white space.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "util/result.h"

namespace lanvex::json {

// How deeply arrays and objects may nest in anything the launcher reads.
inline constexpr std::size_t maximumDepth = 64;

// Describes a record: which JSON key fills which field. The keys and the targets must outlive the
// reading (keys are the reader's own literals).
class FieldSet {
 public:
  // Reads a nested value the record keeps in a form of its own; answers an error message.
  using CustomReader = std::function<Status(const boost::json::value&)>;

  FieldSet& field(std::string_view key, std::int64_t& target);
  FieldSet& field(std::string_view key, std::uint64_t& target);
  FieldSet& field(std::string_view key, bool& target);
  FieldSet& field(std::string_view key, std::string& target);
  FieldSet& field(std::string_view key, std::vector<std::string>& target);
  FieldSet& custom(std::string_view key, CustomReader reader);

  enum class UnknownKeys { refuse, ignore };
  FieldSet& unknownKeys(UnknownKeys rule);

  // Fills the fields from an already parsed value (null leaves them all at zero).
  Status read(const boost::json::value& value) const;

 private:
  struct Field;
  const Field* find(std::string_view key) const;

  std::vector<Field> fields_;
  UnknownKeys unknownKeys_ = UnknownKeys::refuse;

 public:
  FieldSet();
  ~FieldSet();
  FieldSet(FieldSet&&) noexcept;
  FieldSet& operator=(FieldSet&&) noexcept;
};

// Why reading one value failed: a broken or unfitting first value, or something after it.
enum class ReadFailure { none, firstValue, trailingData };

struct ReadOutcome {
  ReadFailure failure = ReadFailure::none;
  std::string message;
  explicit operator bool() const { return failure == ReadFailure::none; }
};

// Parses exactly one JSON value from `input` and fills `fields` from it. On failure the fields
// may be partly filled; callers discard the record.
ReadOutcome readOneValue(std::string_view input, const FieldSet& fields);

// Reads exactly one JSON value into `fields`. Anything but white space after it fails with
// "expected one JSON object", any other fault with the reader's own message; the catalogue's
// envelope and payload and the install marker are read this way.
Status decodeStrictJSON(std::string_view bytes, const FieldSet& fields);

// Parses exactly one JSON value (followed only by white space) without mapping it.
ReadOutcome parseOneValue(std::string_view input, boost::json::value& out);

}  // namespace lanvex::json
