#include "platform/system_error.h"

#include <iterator>

#include "platform/wide_text.h"

#include "platform/windows_headers.h"

namespace lanvex {

std::string systemErrorText(int code) {
  const DWORD error = static_cast<DWORD>(code);
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buffer[512];
  // English first so that messages read alike on every machine; the user's language otherwise.
  DWORD length = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0) {
    length = FormatMessageW(flags, nullptr, error, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  }
  if (length == 0) return "winapi error #" + std::to_string(error);
  while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r')) --length;
  return utf16ToUtf8(std::wstring_view(buffer, length));
}

}  // namespace lanvex
