// Fills a FieldSet from the events of one JSON value: the parser's own, while it reads the text,
// or the same events played back from a parsed value. The two give the same record whenever no
// object repeats a key; where one does, a parsed value holds the key once, at its first place with
// its last value, so reading the text stops there and the caller maps the parsed value instead.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include "util/strict_json.h"

namespace lanvex::json {

struct FieldSet::Field {
  std::string_view key;       // a literal of the record's reader
  std::string_view typeName;  // records only: named when the value is not an array or object
  std::variant<std::int64_t*, std::uint64_t*, bool*, std::string*, std::vector<std::string>*, std::unique_ptr<RecordList>,
               std::unique_ptr<RecordMap>>
      target;
};

// A handler for boost::json::basic_parser, and the receiver of replay() below.
class FieldMapper {
 public:
  // Reading text, a key that an object repeats stops the mapping; a parsed value has none.
  enum class RepeatedKeys { stop, cannotOccur };

  FieldMapper(const FieldSet& fields, RepeatedKeys repeatedKeys);

  // The first way the value does not fit the record, in the order of the text.
  const std::optional<std::string>& fault() const { return fault_; }
  // True when a repeated key stopped the mapping; the record is then incomplete.
  bool stoppedAtRepeatedKey() const { return stoppedAtRepeatedKey_; }

  // The limits of a parsed value, so that both ways refuse the same texts.
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_array_begin(boost::json::error_code&);
  bool on_array_end(std::size_t, boost::json::error_code&);
  bool on_object_begin(boost::json::error_code&);
  bool on_object_end(std::size_t, boost::json::error_code&);
  bool on_string_part(boost::json::string_view piece, std::size_t, boost::json::error_code&);
  bool on_string(boost::json::string_view piece, std::size_t, boost::json::error_code&);
  bool on_key_part(boost::json::string_view piece, std::size_t, boost::json::error_code&);
  bool on_key(boost::json::string_view piece, std::size_t, boost::json::error_code& ec);
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t number, boost::json::string_view, boost::json::error_code&);
  bool on_uint64(std::uint64_t number, boost::json::string_view, boost::json::error_code&);
  bool on_double(double, boost::json::string_view, boost::json::error_code&);
  bool on_bool(bool value, boost::json::error_code&);
  bool on_null(boost::json::error_code&);
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

  // A value's kind as the messages name it; numbers keep the form the parser gave them.
  enum class Kind { null, boolean, int64, uint64, real, text, array, object };
  struct Scalar {
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t int64 = 0;
    std::uint64_t uint64 = 0;
    std::string_view text = {};
  };

 private:
  // An array or object being mapped: a record, a record field's texts, or its records.
  struct Frame {
    enum class Kind { record, texts, records, recordsByKey } kind;
    const FieldSet::Field* owner = nullptr;  // texts and records: the field that holds them
    const FieldSet* fields = nullptr;        // record: its fields
    const FieldSet::Field* next = nullptr;   // record: the field the next value fills (none: left unread)
    std::uint64_t keysSeen = 0;              // record: a bit for each field that a key named
  };

  void fail(std::string message);
  bool scalar(const Scalar& value);
  void assign(const FieldSet::Field& field, const Scalar& value);
  bool open(Kind kind);
  void openField(const FieldSet::Field& field, Kind kind);
  void pushRecord(const FieldSet& fields);
  // A field's records: the fields of the one being read, and keeping it once read.
  static const FieldSet& nextRecord(const Frame& holder);
  static void keepRecord(const Frame& holder);
  bool close();
  bool key(std::string_view key, boost::json::error_code& ec);

  const FieldSet& root_;
  RepeatedKeys repeatedKeys_;
  std::vector<Frame> stack_;
  std::size_t skipDepth_ = 0;  // nesting inside a value that is left unread
  std::string pieces_;         // a text or key that the parser hands over in pieces
  std::optional<std::string> fault_;
  bool stoppedAtRepeatedKey_ = false;
};

// Plays the events of a parsed value to `mapper`, the members of each object in their order.
void replay(const boost::json::value& value, FieldMapper& mapper);

}  // namespace lanvex::json
