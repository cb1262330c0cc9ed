// Strict reading of one JSON value into a record, as the launcher's file formats and request
// bodies require: keys match a field exactly or else ignoring letter case, unknown keys may be
// refused, a repeated key takes its last value, null leaves a field at zero, integer fields take
// only integer literals in range, invalid UTF-8 in texts reads as U+FFFD, and the value must be
// followed by nothing but white space.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/json/fwd.hpp>

#include "util/result.h"

namespace lanvex::json {

// How deeply arrays and objects may nest in anything the launcher reads.
inline constexpr std::size_t maximumDepth = 64;

// Describes a record: which JSON key fills which field. The keys, the type names and the targets
// must outlive the reading (keys, all ASCII, and type names are the reader's own literals).
class FieldSet {
 public:
  FieldSet& field(std::string_view key, std::int64_t& target);
  FieldSet& field(std::string_view key, std::uint64_t& target);
  FieldSet& field(std::string_view key, bool& target);
  FieldSet& field(std::string_view key, std::string& target);
  FieldSet& field(std::string_view key, std::vector<std::string>& target);

  // An array of records, each described by `fieldsOf`; a null element is a record left at zero.
  // Any other value than an array fails as "cannot read value into field KEY of type TYPE".
  template <class Record>
  FieldSet& records(std::string_view key, std::string_view typeName, std::vector<Record>& target,
                    FieldSet (*fieldsOf)(Record&));

  // An object whose keys are data, taken as written, each naming a record described by
  // `fieldsOf`; a null value is a record left at zero. Entries already in `target` stay unless a
  // key names them again. Any other value than an object fails as above.
  template <class Record>
  FieldSet& recordsByKey(std::string_view key, std::string_view typeName, std::map<std::string, Record>& target,
                         FieldSet (*fieldsOf)(Record&));

  enum class UnknownKeys { refuse, ignore };
  FieldSet& unknownKeys(UnknownKeys rule);

  FieldSet();
  ~FieldSet();
  FieldSet(FieldSet&&) noexcept;
  FieldSet& operator=(FieldSet&&) noexcept;

 private:
  // Where the records of a field go. One record at a time is read into next() and then kept;
  // the record after it starts at zero.
  class RecordList {
   public:
    virtual ~RecordList() = default;
    virtual void clear() = 0;
    virtual const FieldSet& next() const = 0;
    virtual void keep() = 0;
  };
  // A key makes its entry before its record is read, so that a key repeated after a record that
  // could not be read is noticed too; the record read then replaces the entry.
  class RecordMap {
   public:
    virtual ~RecordMap() = default;
    virtual bool add(std::string_view key) = 0;  // false when the key had an entry already
    virtual const FieldSet& next() const = 0;
    virtual void keep() = 0;
  };
  template <class Record>
  class ListOf;
  template <class Record>
  class MapOf;

  struct Field;
  friend class FieldMapper;
  FieldSet& recordList(std::string_view key, std::string_view typeName, std::unique_ptr<RecordList> list);
  FieldSet& recordMap(std::string_view key, std::string_view typeName, std::unique_ptr<RecordMap> map);
  const Field* find(std::string_view key) const;

  std::vector<Field> fields_;
  UnknownKeys unknownKeys_ = UnknownKeys::refuse;
};

// Each record is read into a zero record of the list's own, whose fields are described once, and
// then moved into place, so reading makes no description per record.
template <class Record>
class FieldSet::ListOf final : public FieldSet::RecordList {
 public:
  ListOf(std::vector<Record>& target, FieldSet (*fieldsOf)(Record&)) : target_(target), fields_(fieldsOf(next_)) {}
  void clear() override { target_.clear(); }
  const FieldSet& next() const override { return fields_; }
  void keep() override {
    target_.push_back(std::move(next_));
    next_ = Record{};
  }

 private:
  std::vector<Record>& target_;
  Record next_;
  FieldSet fields_;  // of next_
};

template <class Record>
class FieldSet::MapOf final : public FieldSet::RecordMap {
 public:
  MapOf(std::map<std::string, Record>& target, FieldSet (*fieldsOf)(Record&)) : target_(target), fields_(fieldsOf(next_)) {}
  bool add(std::string_view key) override {
    bool added = false;
    std::tie(entry_, added) = target_.try_emplace(std::string(key));
    return added;
  }
  const FieldSet& next() const override { return fields_; }
  void keep() override {
    entry_->second = std::move(next_);
    next_ = Record{};
  }

 private:
  std::map<std::string, Record>& target_;
  typename std::map<std::string, Record>::iterator entry_;  // of the latest key
  Record next_;
  FieldSet fields_;  // of next_
};

template <class Record>
FieldSet& FieldSet::records(std::string_view key, std::string_view typeName, std::vector<Record>& target,
                            FieldSet (*fieldsOf)(Record&)) {
  return recordList(key, typeName, std::make_unique<ListOf<Record>>(target, fieldsOf));
}

template <class Record>
FieldSet& FieldSet::recordsByKey(std::string_view key, std::string_view typeName, std::map<std::string, Record>& target,
                                 FieldSet (*fieldsOf)(Record&)) {
  return recordMap(key, typeName, std::make_unique<MapOf<Record>>(target, fieldsOf));
}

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
// "expected one JSON object", any other fault with the reader's own message; the install marker
// is read this way.
Status decodeStrictJSON(std::string_view bytes, const FieldSet& fields);

// Reads exactly one JSON value into a new record, as the overload above does, but fills the
// record while the text is parsed instead of parsing it into a value first; large documents such
// as the catalogue's envelope and payload are read this way. `freshFields` zeroes the record and
// describes its fields; it is called again for a second reading, which a text with a repeated key
// or a lone surrogate escape needs.
Status decodeStrictJSONInOnePass(std::string_view bytes, const std::function<FieldSet()>& freshFields);

template <class Record>
Result<Record> decodeStrictJSON(std::string_view bytes, FieldSet (*fieldsOf)(Record&)) {
  Record record;
  if (Status status = decodeStrictJSONInOnePass(bytes, [&record, fieldsOf] { return fieldsOf(record = Record{}); }); !status) {
    return status.error();
  }
  return record;
}

// Parses exactly one JSON value (followed only by white space) without mapping it.
ReadOutcome parseOneValue(std::string_view input, boost::json::value& out);

}  // namespace lanvex::json
