// Names that Windows would not keep as written: a device name opens a device instead of a file
// (in any folder, with any extension), a trailing dot or space is dropped silently (so two
// different names can land on one file), and some characters are not allowed at all.
#pragma once

#include <string_view>

namespace lanvex {

// Whether every "/"-separated element of `name` is one that Windows stores as written: no
// device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any letter case, alone or before a
// dot), no trailing dot or space, none of < > : " | ? * and no control character.
bool isWindowsSafeName(std::string_view name);

// Whether a package for `platformKey` lands on Windows, so that its names must be Windows-safe.
bool isWindowsPlatformKey(std::string_view platformKey);

}  // namespace lanvex
