// The end of an engine's log as the dashboard shows it: the last lines of node.log or wallet.log,
// cleaned for display, with the engines' passwords hidden.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex {

// What a hidden secret shows as: U+2026 HORIZONTAL ELLIPSIS.
inline constexpr std::string_view hiddenSecretMark = "\xE2\x80\xA6";

// How much of a log is read and shown. Tests shrink them; the defaults are the product's.
struct EngineLogLimits {
  std::size_t maxBytes = 64 * 1024;
  std::size_t maxLines = 200;
};

// The last `maxLines` lines of the log, read from its last `maxBytes` bytes alone (a log may grow
// to gigabytes) while the engine goes on appending to it. A line that the start of those bytes
// cuts is left out, and so is a character the engine has only half written at the end; a last
// line without its line feed counts as a line. Invalid UTF-8 shows as U+FFFD; terminal escape
// sequences (colours) are removed whole, and so are control characters other than tab and line
// feed, C1 ones included. Every occurrence of each non-empty secret shows as `hiddenSecretMark`,
// also one split by what the cleaning removes and the start of one still being written at the
// end. A missing file answers an empty text: the engine may not have started yet. Other failures
// answer "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> engineLogTail(const std::filesystem::path& logFile, const std::vector<std::string>& secrets,
                                  EngineLogLimits limits = {});

}  // namespace lanvex
