// The notices' memory as a file in the chain's data directory, owner-only, written all or nothing
// and read strictly: {"wallet":"ADDRESS","height":N,"recent":["HASH",…],"lastId":N}.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "notice/notice_memory.h"
#include "util/result.h"

namespace lanvex {

inline constexpr std::string_view noticeMemoryFileName = "notices.json";
inline constexpr std::string_view unreadableNoticeMemory = "the notices' memory is unreadable; it starts afresh";

// The memory kept in `chainData`: none when the file is missing; "the notices' memory is
// unreadable; it starts afresh" when it cannot be read or holds anything but a memory (unknown
// keys, wrong types, more hashes than are kept, a hash that is no hexadecimal text).
Result<std::optional<NoticeMemory>> readNoticeMemory(const std::filesystem::path& chainData);

// Keeps the memory in `chainData`, owner-only, all or nothing.
Status saveNoticeMemory(const std::filesystem::path& chainData, const NoticeMemory& memory);

}  // namespace lanvex
