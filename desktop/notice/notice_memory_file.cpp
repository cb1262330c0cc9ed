/*
 * Turns a NoticeMemory into one JSON object on disk and back. Reading caps the file's size,
 * decodes it against one field list and then checks the limits that the types alone don't express.
 * A caller can tell three outcomes apart: a memory, none, or unreadable. Saving spells out the
 * same four keys by hand, so a key changed on one side has to change on the other.
 */
#include "notice/notice_memory_file.h"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "platform/file_reading.h"
#include "platform/private_file.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

// A full list of hashes takes some 17 KiB; anything much longer is not a file of ours.
constexpr std::size_t memoryFileLimit = 64 * 1024;
// Far longer than any address of the engine family.
constexpr std::size_t walletLimit = 512;

// The fields refer to `memory` itself, so it has to outlive the set; decoding fills it in place.
json::FieldSet memoryFields(NoticeMemory& memory) {
  json::FieldSet fields;
  fields.field("wallet", memory.wallet)
      .field("height", memory.height)
      .field("recent", memory.recent)
      .field("lastId", memory.lastId);
  return fields;
}

}  // namespace

Result<std::optional<NoticeMemory>> readNoticeMemory(const std::filesystem::path& chainData) {
  const Error unreadable{std::string(unreadableNoticeMemory)};
  const auto kept = readKeptFile(chainData / noticeMemoryFileName, memoryFileLimit);
  if (!kept) return unreadable;
  if (!*kept) return std::optional<NoticeMemory>();
  NoticeMemory memory;
  // Checked after the decoding, on the values themselves: 256 hashes pass, 257 do not. Whatever
  // was decoded by then is dropped with the error.
  if (!json::decodeStrictJSON(**kept, memoryFields(memory)) || memory.wallet.size() > walletLimit ||
      memory.recent.size() > recentHashLimit || !std::ranges::all_of(memory.recent, keepableHash)) {
    return unreadable;
  }
  return std::optional<NoticeMemory>(std::move(memory));
}

Status saveNoticeMemory(const std::filesystem::path& chainData, const NoticeMemory& memory) {
  boost::json::array recent;
  for (const std::string& hash : memory.recent) recent.emplace_back(hash);
  const boost::json::object text{
      {"wallet", memory.wallet}, {"height", memory.height}, {"recent", std::move(recent)}, {"lastId", memory.lastId}};
  return atomicWritePrivateFile(chainData / noticeMemoryFileName, boost::json::serialize(text) + "\n");
}

}  // namespace lanvex
