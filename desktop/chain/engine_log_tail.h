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

// What stands in front of the end of a line that the window cuts: the same ellipsis.
inline constexpr std::string_view cutLineMark = "\xE2\x80\xA6";

// How much of a log is read and shown. Tests shrink them; the defaults are the product's.
struct EngineLogLimits {
  std::size_t maxBytes = 64 * 1024;
  std::size_t maxLines = 200;
};

// The last `maxLines` lines of the log, read from its last `maxBytes` bytes alone (a log may grow
// to gigabytes) while the engine goes on appending to it. A line that the start of those bytes
// cuts is left out when a whole line follows it; when it is the last line, its end shows behind
// `cutLineMark`, from the first character that the cut leaves whole. A character the engine has
// only half written at the end is left out; a last line without its line feed counts as a line.
//
// Cleaning: invalid UTF-8 shows as U+FFFD; escape sequences (colours) are removed whole, and so
// are the control strings (ESC P, ESC X, ESC ^, ESC _ and ESC ], and their C1 forms U+0090,
// U+0098, U+009E, U+009F and U+009D) with their payloads up to ST (ESC \ or U+009C), BEL too for
// ESC ], or the end of the line; control characters other than tab and line feed, C1 ones
// included, and the bidirectional controls U+061C, U+200E, U+200F, U+202A–U+202E and
// U+2066–U+2069 are removed.
//
// Secrets: every occurrence of each non-empty secret shows as `hiddenSecretMark`, found with
// ASCII letters in either case; also one split by what the cleaning removes, one split once
// between two of its characters by a line break (an optional CR, a line feed, then any spaces or
// tabs: the line break stays, with a mark on each side), the start of one still being written at
// the end of an unfinished last line, and the end of one that the window's start cuts when its
// start lies within the longest secret and 1 KiB more in front of the window. Occurrences that
// touch or overlap show as one mark.
//
// The log is read only when it is a regular file, with no link followed at its name and without
// waiting (a FIFO cannot hold the read). A missing file answers an empty text: the engine may not
// have started yet. Anything else there answers "open <path>: not a regular file"; other failures
// answer "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> engineLogTail(const std::filesystem::path& logFile, const std::vector<std::string>& secrets,
                                  EngineLogLimits limits = {});

}  // namespace lanvex
