/*
 * Turns a stream of parse events into writes to the variables a FieldSet points at. Begin events
 * go through open(), end events through close(), keys through key() and everything else through
 * scalar(); together they keep a stack with one frame per mapped array or object, and a depth
 * counter for values left unread. A key chooses the field, and the next value uses that choice up,
 * so events must arrive in document order. A misfit is noted as a fault while mapping goes on; a
 * repeated key can end it early. replay() drives the same handlers from a value already parsed.
 */
#include "util/strict_json_mapping.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include <boost/system/errc.hpp>

#include "util/text.h"

namespace lanvex::json {

namespace {

using Kind = FieldMapper::Kind;

std::string kindName(Kind kind) {
  switch (kind) {
    case Kind::null: return "null";
    case Kind::boolean: return "bool";
    case Kind::int64:
    case Kind::uint64:
    case Kind::real: return "number";
    case Kind::text: return "string";
    case Kind::array: return "array";
    case Kind::object: return "object";
  }
  // Reached only by a number outside the enumerators, since the switch covers each of them.
  return "value";
}

std::string wrongType(Kind kind, std::string_view key, std::string_view expected) {
  return "cannot read " + kindName(kind) + " into field " + quoted(key) + " of type " + std::string(expected);
}

std::string notAnInteger(std::string_view key, std::string_view expected) {
  return "number out of range or not an integer for field " + quoted(key) + " of type " + std::string(expected);
}

// Names no key, because it serves the outermost value and the elements of record fields, which are
// not fields themselves.
std::string notAnObject(Kind kind) { return "cannot read " + kindName(kind) + " into an object"; }

std::string notRecords(std::string_view key, std::string_view typeName) {
  return "cannot read value into field " + quoted(key) + " of type " + std::string(typeName);
}

// The type of a field that is not made of records, as wrong-type messages name it.
template <class Target>
constexpr std::string_view typeNameOf() {
  // Record targets would fall through to "[]string" too, but assign() and openField() report those
  // through notRecords(), with the field's own type name.
  if constexpr (std::is_same_v<Target, std::int64_t*>) return "int64";
  if constexpr (std::is_same_v<Target, std::uint64_t*>) return "uint64";
  if constexpr (std::is_same_v<Target, bool*>) return "bool";
  if constexpr (std::is_same_v<Target, std::string*>) return "string";
  return "[]string";
}

// A byte outside ASCII has its top bit set, so one mask tests eight bytes at once. A text of 45
// bytes takes one round of 32, one word of 8 and five single bytes.
bool isAscii(std::string_view text) {
  constexpr std::uint64_t highBits = 0x8080808080808080u;
  std::size_t at = 0;
  // Four words at a time: a catalogue's texts run to a megabyte.
  for (; at + 32 <= text.size(); at += 32) {
    std::uint64_t words[4];
    // Copied rather than read through a cast pointer, as the text may start at any address.
    std::memcpy(words, text.data() + at, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & highBits) != 0) return false;
  }
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & highBits) != 0) return false;
  }
  for (; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  }
  return true;
}

// Texts are nearly always ASCII, which is valid UTF-8 as it stands.
void assignValidUtf8(std::string& target, std::string_view text) {
  if (isAscii(text)) {
    target.assign(text);
  } else {
    target = validUtf8(text);
  }
}

}  // namespace

FieldMapper::FieldMapper(const FieldSet& fields, RepeatedKeys repeatedKeys) : root_(fields), repeatedKeys_(repeatedKeys) {}

void FieldMapper::fail(std::string message) {
  // Later faults are often consequences of the first, so only the first is kept. Handlers still
  // return true after it, which lets the parser go on to find broken syntax and the mapper notice
  // a repeated key.
  if (!fault_) fault_ = std::move(message);
}

bool FieldMapper::on_array_begin(boost::json::error_code&) { return open(Kind::array); }
bool FieldMapper::on_array_end(std::size_t, boost::json::error_code&) { return close(); }
bool FieldMapper::on_object_begin(boost::json::error_code&) { return open(Kind::object); }
bool FieldMapper::on_object_end(std::size_t, boost::json::error_code&) { return close(); }

bool FieldMapper::on_string_part(boost::json::string_view piece, std::size_t, boost::json::error_code&) {
  // Pieces of a skipped text are not gathered, so pieces_ stays empty throughout a skipped value.
  if (skipDepth_ == 0) pieces_.append(piece.data(), piece.size());
  return true;
}

bool FieldMapper::on_string(boost::json::string_view piece, std::size_t, boost::json::error_code&) {
  std::string_view text(piece.data(), piece.size());
  // Joins the last piece to the earlier ones: "lan" then "vex" gives "lanvex". From here text
  // points into pieces_, so pieces_ may be cleared only after scalar() has copied what it needs. A
  // text that comes whole is used without this copy.
  if (!pieces_.empty()) text = pieces_.append(text);
  scalar({.kind = Kind::text, .text = text});
  pieces_.clear();
  return true;
}

bool FieldMapper::on_key_part(boost::json::string_view piece, std::size_t size, boost::json::error_code& ec) {
  return on_string_part(piece, size, ec);
}

bool FieldMapper::on_key(boost::json::string_view piece, std::size_t, boost::json::error_code& ec) {
  std::string_view text(piece.data(), piece.size());
  if (!pieces_.empty()) text = pieces_.append(text);
  const bool go = key(text, ec);
  // Texts and keys share this buffer, so it must be empty again before the value that follows the
  // key.
  pieces_.clear();
  return go;
}

bool FieldMapper::on_int64(std::int64_t number, boost::json::string_view, boost::json::error_code&) {
  return scalar({.kind = Kind::int64, .int64 = number});
}

bool FieldMapper::on_uint64(std::uint64_t number, boost::json::string_view, boost::json::error_code&) {
  return scalar({.kind = Kind::uint64, .uint64 = number});
}

// The number itself is dropped because no field type takes it: 1.0 and 1e3 are refused for integer
// fields just as 1.5 is.
bool FieldMapper::on_double(double, boost::json::string_view, boost::json::error_code&) { return scalar({.kind = Kind::real}); }

bool FieldMapper::on_bool(bool value, boost::json::error_code&) { return scalar({.kind = Kind::boolean, .boolean = value}); }

bool FieldMapper::on_null(boost::json::error_code&) { return scalar({.kind = Kind::null}); }

bool FieldMapper::scalar(const Scalar& value) {
  if (skipDepth_ > 0) return true;
  if (stack_.empty()) {
    // A lone null as the whole document is accepted and leaves the record as it was.
    if (value.kind != Kind::null) fail(notAnObject(value.kind));
    return true;
  }
  Frame& top = stack_.back();
  switch (top.kind) {
    case Frame::Kind::record:
      // Taking the field out of next makes it serve exactly one value. It is null after a key that
      // matched no field, and the value is then ignored.
      if (top.next != nullptr) assign(*std::exchange(top.next, nullptr), value);
      break;
    case Frame::Kind::texts: {
      auto& texts = *std::get<std::vector<std::string>*>(top.owner->target);
      if (value.kind == Kind::null) {
        // A null element still counts as an element and becomes an empty text, so positions in the
        // list hold.
        texts.emplace_back();
      } else if (value.kind == Kind::text) {
        assignValidUtf8(texts.emplace_back(), value.text);
      } else {
        fail(wrongType(value.kind, top.owner->key, "string"));
      }
      break;
    }
    case Frame::Kind::records:
    case Frame::Kind::recordsByKey:
      // A null element is a record left at zero.
      if (value.kind == Kind::null) {
        // The holder's spare record is at zero between elements, so keeping it without reading
        // anything stores a zero record.
        keepRecord(top);
      } else {
        fail(notAnObject(value.kind));
      }
      break;
  }
  return true;
}

// Null leaves a field as it is; integer fields take only integer literals in their range.
void FieldMapper::assign(const FieldSet::Field& field, const Scalar& value) {
  // This comes before the choice by target, so null is accepted for lists and record fields as
  // well and does not clear them.
  if (value.kind == Kind::null) return;
  std::visit(
      [&](const auto& target) {
        using Target = std::decay_t<decltype(target)>;
        constexpr std::string_view typeName = typeNameOf<Target>();
        if constexpr (std::is_same_v<Target, std::int64_t*>) {
          // The parser reports an integer as uint64 only when it is too large for int64, so
          // 9223372036854775808 is refused here as out of range.
          if (value.kind == Kind::int64) {
            *target = value.int64;
          } else if (value.kind == Kind::uint64 || value.kind == Kind::real) {
            fail(notAnInteger(field.key, typeName));
          } else {
            fail(wrongType(value.kind, field.key, typeName));
          }
        } else if constexpr (std::is_same_v<Target, std::uint64_t*>) {
          // Values up to 9223372036854775807 arrive as int64 and are taken by the next branch: 5
          // is stored, while -5 fails its test and is reported as out of range.
          if (value.kind == Kind::uint64) {
            *target = value.uint64;
          } else if (value.kind == Kind::int64 && value.int64 >= 0) {
            *target = static_cast<std::uint64_t>(value.int64);
          } else if (value.kind == Kind::int64 || value.kind == Kind::real) {
            fail(notAnInteger(field.key, typeName));
          } else {
            fail(wrongType(value.kind, field.key, typeName));
          }
        } else if constexpr (std::is_same_v<Target, bool*>) {
          if (value.kind == Kind::boolean) {
            *target = value.boolean;
          } else {
            fail(wrongType(value.kind, field.key, typeName));
          }
        } else if constexpr (std::is_same_v<Target, std::string*>) {
          if (value.kind == Kind::text) {
            assignValidUtf8(*target, value.text);
          } else {
            fail(wrongType(value.kind, field.key, typeName));
          }
        } else if constexpr (std::is_same_v<Target, std::vector<std::string>*>) {
          // Arrays for this field go through openField(), so a scalar that gets here never fits.
          fail(wrongType(value.kind, field.key, typeName));
        } else {
          fail(notRecords(field.key, field.typeName));
        }
      },
      field.target);
}

bool FieldMapper::open(Kind kind) {
  if (skipDepth_ > 0) {
    // Counts nesting so that close() can tell which end belongs to the skipped value. Skipping
    // [[1],2] takes the depth through 1, 2, 1 and 0, after which mapping resumes.
    ++skipDepth_;
    return true;
  }
  if (!stack_.empty() && stack_.back().kind == Frame::Kind::record) {
    // The field is taken out here too, so that nothing after this array or object can fill it.
    if (const FieldSet::Field* field = std::exchange(stack_.back().next, nullptr)) {
      openField(*field, kind);
    } else {
      skipDepth_ = 1;
    }
    return true;
  }
  if (!stack_.empty() && stack_.back().kind == Frame::Kind::texts) {
    fail(wrongType(kind, stack_.back().owner->key, "string"));
    skipDepth_ = 1;
    return true;
  }
  // The value itself, or an element of a field's records: a record of its own.
  if (kind == Kind::object) {
    // Elements of one field all use the same FieldSet, the one describing the holder's spare
    // record; close() moves that record into place before the next element starts.
    pushRecord(stack_.empty() ? root_ : nextRecord(stack_.back()));
  } else {
    fail(notAnObject(kind));
    skipDepth_ = 1;
  }
  return true;
}

void FieldMapper::openField(const FieldSet::Field& field, Kind kind) {
  std::visit(
      [&](const auto& target) {
        using Target = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<Target, std::vector<std::string>*>) {
          if (kind == Kind::array) {
            // The array replaces what the list held, such as defaults, even when it is empty.
            target->clear();
            // The frame points into the FieldSet's own vector, so no field may be added while
            // mapping runs.
            stack_.push_back({.kind = Frame::Kind::texts, .owner = &field});
            return;
          }
        } else if constexpr (std::is_same_v<Target, std::unique_ptr<FieldSet::RecordList>>) {
          if (kind == Kind::array) {
            target->clear();
            stack_.push_back({.kind = Frame::Kind::records, .owner = &field});
            return;
          }
          fail(notRecords(field.key, field.typeName));
          skipDepth_ = 1;
          return;
        } else if constexpr (std::is_same_v<Target, std::unique_ptr<FieldSet::RecordMap>>) {
          if (kind == Kind::object) {
            stack_.push_back({.kind = Frame::Kind::recordsByKey, .owner = &field});
            return;
          }
          fail(notRecords(field.key, field.typeName));
          skipDepth_ = 1;
          return;
        }
        // Reached by the plain fields, which take neither arrays nor objects, and by a list of
        // texts given an object. Skipping then keeps begin and end events balanced.
        fail(wrongType(kind, field.key, typeNameOf<Target>()));
        skipDepth_ = 1;
      },
      field.target);
}

void FieldMapper::pushRecord(const FieldSet& fields) { stack_.push_back({.kind = Frame::Kind::record, .fields = &fields}); }

const FieldSet& FieldMapper::nextRecord(const Frame& holder) {
  if (holder.kind == Frame::Kind::records) return std::get<std::unique_ptr<FieldSet::RecordList>>(holder.owner->target)->next();
  return std::get<std::unique_ptr<FieldSet::RecordMap>>(holder.owner->target)->next();
}

void FieldMapper::keepRecord(const Frame& holder) {
  if (holder.kind == Frame::Kind::records) {
    std::get<std::unique_ptr<FieldSet::RecordList>>(holder.owner->target)->keep();
  } else {
    std::get<std::unique_ptr<FieldSet::RecordMap>>(holder.owner->target)->keep();
  }
}

bool FieldMapper::close() {
  if (skipDepth_ > 0) {
    // No frame was pushed for a skipped array or object, so none is popped.
    --skipDepth_;
    return true;
  }
  const bool recordEnded = stack_.back().kind == Frame::Kind::record;
  stack_.pop_back();
  // A frame below a record is always a records or recordsByKey holder, as openField() pushes
  // nothing else. With no frame below, the outermost record has ended, and it was filled in place.
  if (recordEnded && !stack_.empty()) keepRecord(stack_.back());
  return true;
}

bool FieldMapper::key(std::string_view key, boost::json::error_code& ec) {
  if (skipDepth_ > 0) return true;
  Frame& top = stack_.back();
  bool repeated = false;
  if (top.kind == Frame::Kind::recordsByKey) {
    // The entry is made before the value is seen. An entry already in the target before reading
    // counts as repeated too.
    repeated = !std::get<std::unique_ptr<FieldSet::RecordMap>>(top.owner->target)->add(key);
  } else {
    // The fields' keys are ASCII: a key with invalid UTF-8 matches none of them before or after
    // the repair, which only the message shows.
    const FieldSet& fields = *top.fields;
    top.next = fields.find(key);
    if (top.next == nullptr) {
      // Mapping continues with next left null, so the unknown key's value is passed over under
      // either rule.
      if (fields.unknownKeys_ == FieldSet::UnknownKeys::refuse) fail("unknown field " + quoted(validUtf8(key)));
      return true;
    }
    // Two keys for one field, whether the same key or another letter case of it; the fields past
    // the 63rd share a bit, which can only make a second reading happen more often.
    const auto index = static_cast<std::size_t>(top.next - fields.fields_.data());
    // Field 2 gets bit value 4. The cap at 63 also keeps the shift within the word's width, beyond
    // which it would be undefined.
    const std::uint64_t bit = std::uint64_t{1} << std::min<std::size_t>(index, 63);
    repeated = (top.keysSeen & bit) != 0;
    top.keysSeen |= bit;
  }
  // A parsed value can still hold "Name" and "name" as separate keys for one field. With
  // cannotOccur the mapping goes on and the later one overwrites the earlier, unless it is null.
  if (repeated && repeatedKeys_ == RepeatedKeys::stop) {
    stoppedAtRepeatedKey_ = true;
    // The parser expects an error code whenever a handler returns false. The flag above lets the
    // caller tell this stop from broken text.
    ec = boost::system::errc::make_error_code(boost::system::errc::operation_canceled);
    return false;
  }
  return true;
}

// Recurses once per nesting level, so the depth limit applied when parsing bounds the stack.
// Handler results are not looked at, so the mapper should be made with RepeatedKeys::cannotOccur.
void replay(const boost::json::value& value, FieldMapper& mapper) {
  boost::json::error_code ec;  // a parsed value repeats no key, so the mapper never stops
  switch (value.kind()) {
    case boost::json::kind::null: mapper.on_null(ec); return;
    case boost::json::kind::bool_: mapper.on_bool(value.get_bool(), ec); return;
    case boost::json::kind::int64: mapper.on_int64(value.get_int64(), {}, ec); return;
    case boost::json::kind::uint64: mapper.on_uint64(value.get_uint64(), {}, ec); return;
    case boost::json::kind::double_: mapper.on_double(value.get_double(), {}, ec); return;
    case boost::json::kind::string: mapper.on_string(value.get_string(), value.get_string().size(), ec); return;
    case boost::json::kind::array:
      mapper.on_array_begin(ec);
      for (const auto& element : value.get_array()) replay(element, mapper);
      mapper.on_array_end(value.get_array().size(), ec);
      return;
    case boost::json::kind::object:
      mapper.on_object_begin(ec);
      for (const auto& member : value.get_object()) {
        // The key event must come directly before its value, because it selects the field that
        // value fills.
        mapper.on_key(member.key(), member.key().size(), ec);
        replay(member.value(), mapper);
      }
      mapper.on_object_end(value.get_object().size(), ec);
      return;
  }
}

}  // namespace lanvex::json
