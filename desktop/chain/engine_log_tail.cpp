#include "chain/engine_log_tail.h"

#include <algorithm>
#include <limits>

#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "util/text.h"

namespace lanvex {

namespace {

constexpr std::size_t none = std::string_view::npos;

// Bytes read in front of the window for the search alone, beyond the longest secret: a secret
// that the window's start cuts is found whole there, with the line break of a wrap, the
// indentation after it or an escape sequence inside it.
constexpr std::size_t searchContextSlack = 1024;

// The end of a log: the window that is shown, after the bytes in front of it that are searched.
struct LogEnd {
  std::string bytes;
  std::size_t windowStart = 0;
};

Result<LogEnd> readLogEnd(const std::filesystem::path& path, std::size_t maxBytes, std::size_t contextBytes) {
  const std::size_t limit = maxBytes > std::numeric_limits<std::size_t>::max() - contextBytes ? std::numeric_limits<std::size_t>::max()
                                                                                                : maxBytes + contextBytes;
  FileReadResult read = readFileSuffix(path, limit);
  if (read.failure) {
    if (read.failure->stage == ReadStage::open && entryKindWithoutFollowing(path) == EntryKind::missing) return LogEnd{};
    return read.failure->error;
  }
  const std::size_t windowStart = read.bytes.size() > maxBytes ? read.bytes.size() - maxBytes : 0;
  return LogEnd{std::move(read.bytes), windowStart};
}

// How much of `bytes` is left once a UTF-8 character that its end cuts short is taken off: the
// engine is still writing that character, and the next read shows it whole.
std::size_t withoutCutCharacter(std::string_view bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t width = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 1;
    return width > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// The controls that reorder the text around them: shown, a line could read differently from what
// it holds. The marks (U+061C, U+200E, U+200F) only sway neutral characters, but they are as
// invisible, and a log loses nothing without them.
bool isBidirectionalControl(char32_t character) {
  return character == 0x061C || character == 0x200E || character == 0x200F || (character >= 0x202A && character <= 0x202E) ||
         (character >= 0x2066 && character <= 0x2069);
}

// The text without what a terminal acts on instead of showing: escape sequences whole (the
// engines colour their lines with ones such as ESC[1;31m even when writing to a file, and
// "[1;31m" left behind is noise), control strings with their payloads, control characters other
// than tab and line feed (C1 ones included) and the bidirectional controls. Invalid UTF-8 becomes
// U+FFFD. `from`, a position in `bytes`, is moved to where what follows it begins in the result; a
// character or sequence that it cuts counts as in front of it.
std::string displayable(std::string_view bytes, std::size_t& from) {
  constexpr char32_t escape = 0x1B;
  constexpr char32_t bell = 0x07;
  constexpr char32_t deviceControlString = 0x90;
  constexpr char32_t startOfString = 0x98;
  constexpr char32_t controlSequenceIntroducer = 0x9B;
  constexpr char32_t stringTerminator = 0x9C;
  constexpr char32_t operatingSystemCommand = 0x9D;
  constexpr char32_t privacyMessage = 0x9E;
  constexpr char32_t applicationProgramCommand = 0x9F;
  // An operating system command (a window title) may also end with BEL; the other control
  // strings end with ST alone.
  enum class Inside { text, escape, controlSequence, commandString, controlString } inside = Inside::text;
  std::string out;
  out.reserve(bytes.size());
  std::size_t mapped = none;
  for (std::size_t offset = 0; offset < bytes.size();) {
    if (mapped == none && offset >= from) mapped = out.size();
    const auto [character, width] = decodeUtf8(bytes.substr(offset));
    offset += width;
    switch (inside) {
      case Inside::text:
        break;
      case Inside::escape:
        if (character == '[') {
          inside = Inside::controlSequence;
          continue;
        }
        if (character == ']') {
          inside = Inside::commandString;
          continue;
        }
        if (character == 'P' || character == 'X' || character == '^' || character == '_') {
          inside = Inside::controlString;
          continue;
        }
        if (character >= 0x20 && character <= 0x2F) continue;  // intermediate bytes
        inside = Inside::text;
        if (character >= 0x30 && character <= 0x7E) continue;  // the final byte
        break;  // not an escape sequence after all: the character is text
      case Inside::controlSequence:
        if (character >= 0x20 && character <= 0x3F) continue;  // parameter and intermediate bytes
        inside = Inside::text;
        if (character >= 0x40 && character <= 0x7E) continue;  // the final byte
        break;
      case Inside::commandString:
      case Inside::controlString:
        if (character == stringTerminator || (character == bell && inside == Inside::commandString)) {
          inside = Inside::text;
          continue;
        }
        if (character == escape) {  // ESC \ ends it as an escape sequence of its own
          inside = Inside::escape;
          continue;
        }
        if (character != '\n') continue;
        // One that never ends must not take the rest of the log with it.
        inside = Inside::text;
        break;
    }
    if (character == escape) {
      inside = Inside::escape;
    } else if (character == controlSequenceIntroducer) {
      inside = Inside::controlSequence;
    } else if (character == operatingSystemCommand) {
      inside = Inside::commandString;
    } else if (character == deviceControlString || character == startOfString || character == privacyMessage ||
               character == applicationProgramCommand) {
      inside = Inside::controlString;
    } else if (character == '\t' || character == '\n' ||
               !(character < 0x20 || (character >= 0x7F && character <= 0x9F) || isBidirectionalControl(character))) {
      appendUtf8(out, character);
    }
  }
  from = mapped == none ? out.size() : mapped;
  return out;
}

std::string displayable(std::string_view bytes) {
  std::size_t from = 0;
  return displayable(bytes, from);
}

// The secrets as they are searched for: letters in lower case, for a search that ignores ASCII
// case, and none empty (an empty one would match everywhere).
std::vector<std::string> searchForms(const std::vector<std::string>& secrets) {
  std::vector<std::string> forms;
  for (const std::string& secret : secrets) {
    if (!secret.empty()) forms.push_back(asciiLower(secret));
  }
  return forms;
}

enum class Found { nothing, whole, unfinished };

// An occurrence of a secret: [start, end), without [breakFrom, breakTo) when a line break splits it.
struct Occurrence {
  Found found = Found::nothing;
  std::size_t end = 0;
  std::size_t breakFrom = none;
  std::size_t breakTo = none;
};

// Whether `rest` stands at `at`, or its start does and the text ends there.
Found restAt(std::string_view text, std::size_t at, std::string_view rest) {
  const std::size_t length = std::min(text.size() - at, rest.size());
  if (text.substr(at, length) != rest.substr(0, length)) return Found::nothing;
  return length == rest.size() ? Found::whole : Found::unfinished;
}

// The secret at `at` (< text.size()), both folded to lower case: as it is, or split once by a
// line break where an engine wraps a long line (an optional CR, a line feed, then any spaces or
// tabs) between two of its characters. `unfinished` when the text ends before the secret does.
Occurrence occurrenceAt(std::string_view text, std::size_t at, std::string_view secret) {
  std::size_t matched = 0;
  while (matched < secret.size() && at + matched < text.size() && text[at + matched] == secret[matched]) ++matched;
  if (matched == secret.size()) return {Found::whole, at + matched};
  const std::size_t breakFrom = at + matched;
  if (breakFrom == text.size()) return {Found::unfinished, text.size()};
  if (matched == 0) return {};
  std::size_t next = breakFrom;
  if (text[next] == '\r') ++next;
  if (next == text.size()) return {Found::unfinished, text.size(), breakFrom, text.size()};
  if (text[next] != '\n') return {};
  const std::string_view rest = secret.substr(matched);
  for (++next;; ++next) {
    const Found found = restAt(text, next, rest);
    if (found == Found::whole) return {Found::whole, next + rest.size(), breakFrom, next};
    if (found == Found::unfinished) return {Found::unfinished, text.size(), breakFrom, next};
    if (text[next] != ' ' && text[next] != '\t') return {};
  }
}

// Puts the mark in place of every occurrence of each secret (`secrets` in their search forms), one
// mark for occurrences that touch or overlap, and one on each side of a line break that splits an
// occurrence. While the last line is still being written (the text does not end with a line
// feed), the start of a secret that ends the text is hidden too: this read must not show it, and
// the next one shows the whole secret, hidden. `from`, a position in `text`, is moved to where
// what follows it begins in the result, at the mark when it lies inside a hidden stretch.
std::string hideSecrets(std::string_view text, const std::vector<std::string>& secrets, std::size_t& from) {
  if (secrets.empty()) return std::string(text);
  const std::string folded = asciiLower(text);
  const bool lastLineUnfinished = !text.empty() && text.back() != '\n';
  std::vector<bool> hidden(text.size(), false);
  const auto hide = [&](std::size_t begin, std::size_t end) { std::fill(hidden.begin() + begin, hidden.begin() + end, true); };
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const std::string& secret : secrets) {
      const Occurrence occurrence = occurrenceAt(folded, at, secret);
      if (occurrence.found == Found::nothing || (occurrence.found == Found::unfinished && !lastLineUnfinished)) continue;
      if (occurrence.breakFrom == none) {
        hide(at, occurrence.end);
      } else {
        hide(at, occurrence.breakFrom);
        hide(occurrence.breakTo, occurrence.end);
      }
    }
  }
  std::string out;
  out.reserve(text.size());
  std::size_t mapped = none;
  std::size_t markStart = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool startsStretch = hidden[at] && (at == 0 || !hidden[at - 1]);
    if (startsStretch) markStart = out.size();
    if (at == from) mapped = hidden[at] ? markStart : out.size();
    if (startsStretch) {
      out += hiddenSecretMark;
    } else if (!hidden[at]) {
      out += text[at];
    }
  }
  from = mapped == none ? out.size() : mapped;
  return out;
}

// The last `maxLines` lines; the line feed that ends the text ends its last line, not begins one.
std::string_view lastLines(std::string_view text, std::size_t maxLines) {
  if (maxLines == 0) return {};
  std::size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
  for (std::size_t kept = 1; end > 0; ++kept) {
    const std::size_t feed = text.rfind('\n', end - 1);
    if (feed == std::string_view::npos) break;
    if (kept == maxLines) return text.substr(feed + 1);
    end = feed;
  }
  return text;
}

}  // namespace

Result<std::string> engineLogTail(const std::filesystem::path& logFile, const std::vector<std::string>& secrets,
                                  EngineLogLimits limits) {
  std::size_t longestSecret = 0;
  for (const std::string& secret : secrets) longestSecret = std::max(longestSecret, secret.size());
  Result<LogEnd> end = readLogEnd(logFile, limits.maxBytes, longestSecret + searchContextSlack);
  if (!end) return end.error();
  std::string_view bytes = end->bytes;
  bytes = bytes.substr(0, withoutCutCharacter(bytes));

  // Where the shown text begins. Half a line reads wrong, so a line that the window cuts is left
  // out when whole lines follow it; alone, its end shows behind a mark, since a last line longer
  // than the window would show nothing otherwise.
  std::size_t from = std::min(end->windowStart, bytes.size());
  bool lineCut = false;
  if (from > 0 && bytes[from - 1] != '\n') {
    const std::size_t feed = bytes.find('\n', from);
    if (feed != std::string_view::npos && feed + 1 < bytes.size()) {
      from = feed + 1;
    } else {
      lineCut = true;
    }
  }

  // Secrets are hidden before the cleaning, because an escape sequence just in front of a secret
  // takes its first character as the sequence's own and would leave the rest unmatched; and after
  // it, because an escape sequence or control character inside a secret keeps the raw text from
  // matching. The second search looks for each secret as the cleaning would show it. Both search
  // the bytes in front of the window too, so that the end of a secret the window cuts is found
  // with its start; what lies in front of `from` is dropped only then.
  std::vector<std::string> shownSecrets;
  for (const std::string& secret : secrets) shownSecrets.push_back(displayable(secret));
  std::string text = hideSecrets(bytes, searchForms(secrets), from);
  text = displayable(text, from);
  text = hideSecrets(text, searchForms(shownSecrets), from);
  std::string shown = lineCut ? std::string(cutLineMark) : std::string();
  shown.append(text, from);
  return std::string(lastLines(shown, limits.maxLines));
}

}  // namespace lanvex
