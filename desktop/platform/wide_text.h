// Conversions between the launcher's UTF-8 text and the UTF-16 text of the Windows API.
// Defined only in Windows builds.
#pragma once

#include <string>
#include <string_view>

namespace lanvex {

// UTF-16 form of UTF-8 text; each invalid byte becomes U+FFFD.
std::wstring utf8ToUtf16(std::string_view text);

// UTF-8 form of UTF-16 text; each unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::wstring_view text);

}  // namespace lanvex
