#include "chain/engine_log_tail.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/system_error.h"
#include "util/text.h"

namespace lanvex {

namespace {

// The C library's stream calls leave their failure in errno on every system, but the platform
// layer's words for a code take errno values on POSIX only (GetLastError codes on Windows).
std::string streamErrorText(int code) {
#if defined(_WIN32)
  return asciiLower(std::generic_category().message(code));
#else
  return systemErrorText(code);
#endif
}

// Offsets past 2 GiB need the 64-bit calls: `long` has 32 bits on Windows.
int seekTo(std::FILE* file, std::int64_t offset, int origin) {
#if defined(_WIN32)
  return _fseeki64(file, offset, origin);
#else
  return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t positionOf(std::FILE* file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

// The last bytes of a log, and whether they begin inside a line.
struct LogWindow {
  std::string bytes;
  bool startsInsideLine = false;
};

Result<LogWindow> readLogWindow(const std::filesystem::path& path, std::size_t maxBytes) {
  Result<OpenFile> file = openFileForReading(path);
  if (!file) {
    if (entryKindWithoutFollowing(path) == EntryKind::missing) return LogWindow{};
    return file.error();
  }
  std::FILE* stream = file->get();
  const auto failure = [&] { return Error{"read " + pathText(path) + ": " + streamErrorText(errno)}; };
  if (seekTo(stream, 0, SEEK_END) != 0) return failure();
  const std::int64_t size = positionOf(stream);
  if (size < 0) return failure();
  const std::int64_t start = size - static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), maxBytes));
  // The byte in front of the window comes along: a window that starts right after a line feed
  // begins with a whole line, which is kept.
  const std::int64_t from = start > 0 ? start - 1 : 0;
  if (seekTo(stream, from, SEEK_SET) != 0) return failure();
  // What the engine appends after the size was taken waits for the next read, so the window
  // stays as large as it was measured.
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), stream);
  if (count < bytes.size() && std::ferror(stream)) return failure();
  bytes.resize(count);
  bool startsInsideLine = false;
  if (start > 0 && !bytes.empty()) {
    startsInsideLine = bytes.front() != '\n';
    bytes.erase(0, 1);
  }
  return LogWindow{std::move(bytes), startsInsideLine};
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

// The text without what a terminal acts on instead of showing: escape sequences whole (the
// engines colour their lines with ones such as ESC[1;31m even when writing to a file, and
// "[1;31m" left behind is noise), and control characters other than tab and line feed, C1 ones
// included. Invalid UTF-8 becomes U+FFFD.
std::string displayable(std::string_view bytes) {
  constexpr char32_t escape = 0x1B;
  constexpr char32_t controlSequenceIntroducer = 0x9B;
  constexpr char32_t operatingSystemCommand = 0x9D;
  constexpr char32_t stringTerminator = 0x9C;
  constexpr char32_t bell = 0x07;
  enum class Inside { text, escape, controlSequence, commandString } inside = Inside::text;
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto [character, width] = decodeUtf8(bytes);
    bytes.remove_prefix(width);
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
        if (character == bell || character == stringTerminator) {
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
    } else if (character == '\t' || character == '\n' || !(character < 0x20 || (character >= 0x7F && character <= 0x9F))) {
      appendUtf8(out, character);
    }
  }
  return out;
}

// The secrets as they are searched for: an empty one would match everywhere, and the longest go
// first so that a secret holding a shorter one is hidden whole, not down to its remainder.
std::vector<std::string> searchOrder(std::vector<std::string> secrets) {
  std::erase_if(secrets, [](const std::string& secret) { return secret.empty(); });
  std::stable_sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

// Puts the mark in place of every occurrence of each secret. While the last line is still being
// written (the text does not end with a line feed), the start of a secret that ends the text is
// hidden too: this read must not show it, and the next one shows the whole secret, hidden.
void hideSecrets(std::string& text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + hiddenSecretMark.size())) {
      text.replace(at, secret.size(), hiddenSecretMark);
    }
  }
  if (text.empty() || text.back() == '\n') return;
  for (const std::string& secret : secrets) {
    for (std::size_t length = std::min(secret.size() - 1, text.size()); length > 0; --length) {
      if (std::string_view(text).ends_with(std::string_view(secret).substr(0, length))) {
        text.replace(text.size() - length, length, hiddenSecretMark);
        break;
      }
    }
  }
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
  Result<LogWindow> window = readLogWindow(logFile, limits.maxBytes);
  if (!window) return window.error();
  std::string_view bytes = window->bytes;
  if (window->startsInsideLine) {
    // Half a line reads wrong, its start may be half a character, and it may begin with the end of
    // a secret that the window cut.
    const std::size_t feed = bytes.find('\n');
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
  }
  bytes = bytes.substr(0, withoutCutCharacter(bytes));

  // Secrets are hidden before the cleaning, because an escape sequence just in front of a secret
  // takes its first character as the sequence's own and would leave the rest unmatched; and after
  // it, because an escape sequence or control character inside a secret keeps the raw text from
  // matching. The second search looks for each secret as the cleaning would show it.
  std::vector<std::string> shownSecrets;
  for (const std::string& secret : secrets) shownSecrets.push_back(displayable(secret));
  std::string text(bytes);
  hideSecrets(text, searchOrder(secrets));
  text = displayable(text);
  hideSecrets(text, searchOrder(std::move(shownSecrets)));
  return std::string(lastLines(text, limits.maxLines));
}

}  // namespace lanvex
