#include "platform/paths.h"

#include <bit>
#include <cstdint>

#include "platform/system_error.h"
#include "platform/wide_text.h"

#include "platform/windows_headers.h"

namespace lanvex {
namespace {

// Reads a variable in the system's own UTF-16, so that a path built from it keeps every character.
std::optional<std::wstring> wideEnvironmentVariable(const std::wstring& name) {
  std::wstring value;
  DWORD capacity = 0;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name.c_str(), capacity == 0 ? nullptr : value.data(), capacity);
    if (length == 0) {
      // Zero is both the length of an empty value and the sign of a missing variable.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (length < capacity) {
      value.resize(length);
      return value;
    }
    // Too small: `length` is the size needed, the terminating zero included.
    capacity = length;
    value.assign(capacity, L'\0');
  }
}

}  // namespace

Result<std::filesystem::path> executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Error{"GetModuleFileNameW: " + systemErrorText(static_cast<int>(GetLastError()))};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> environmentVariable(const std::string& name) {
  std::optional<std::wstring> value = wideEnvironmentVariable(utf8ToUtf16(name));
  if (!value) return std::nullopt;
  return utf16ToUtf8(*value);
}

Result<std::filesystem::path> userConfigDir() {
  const std::wstring appData = wideEnvironmentVariable(L"AppData").value_or(L"");
  if (appData.empty()) return Error{"%AppData% is not defined"};
  return std::filesystem::path(appData);
}

unsigned logicalProcessorCount() {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(processMask)));
  }
  const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active > 0 ? static_cast<unsigned>(active) : 1u;
}

std::filesystem::path cleanFilePath(const std::filesystem::path& path) {
  std::filesystem::path clean = path.lexically_normal();
  // lexically_normal keeps a trailing separator ("C:\\a\\"); only a root keeps one.
  if (clean.has_relative_path() && !clean.has_filename()) clean = clean.parent_path();
  return clean.empty() ? std::filesystem::path(L".") : clean;
}

}  // namespace lanvex
