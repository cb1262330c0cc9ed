// The "Lanvex" value of the user's Run key, which Explorer starts at logon. A REG_SZ value, never
// REG_EXPAND_SZ: a "%" in a folder name stays as it is.
#include "platform/login_start.h"

#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/windows_headers.h"

namespace lanvex {

namespace {

constexpr const wchar_t* runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* valueName = L"Lanvex";

Error registryError(const std::string& step, LSTATUS code) {
  return Error{step + " HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run: " + systemErrorText(static_cast<int>(code))};
}

struct KeyCloser {
  HKEY key = nullptr;
  ~KeyCloser() {
    if (key) RegCloseKey(key);
  }
};

Result<std::wstring> wantedCommand(const std::filesystem::path& program) {
  Result<std::string> command = windowsRunCommand(utf16ToUtf8(program.native()));
  if (!command) return command.error();
  return utf8ToUtf16(*command);
}

// Whether the value names `program`: file names on Windows are compared without letter case.
Result<bool> valueStartsProgram(const std::filesystem::path& program) {
  Result<std::wstring> wanted = wantedCommand(program);
  if (!wanted) return wanted.error();
  KeyCloser run;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_QUERY_VALUE, &run.key);
  if (opened == ERROR_FILE_NOT_FOUND) return false;
  if (opened != ERROR_SUCCESS) return registryError("open", opened);
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS queried = RegQueryValueExW(run.key, valueName, nullptr, &type, nullptr, &size);
  if (queried == ERROR_FILE_NOT_FOUND) return false;
  if (queried != ERROR_SUCCESS) return registryError("read", queried);
  if (type != REG_SZ || size > 64 * 1024) return false;
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  queried = RegQueryValueExW(run.key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  if (queried != ERROR_SUCCESS) return registryError("read", queried);
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return CompareStringOrdinal(value.data(), static_cast<int>(value.size()), wanted->data(),
                              static_cast<int>(wanted->size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

Result<bool> loginStartEnabled(const std::filesystem::path& program) { return valueStartsProgram(program); }

Status enableLoginStart(const std::filesystem::path& program) {
  Result<std::wstring> wanted = wantedCommand(program);
  if (!wanted) return wanted.error();
  KeyCloser run;
  const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_SET_VALUE, nullptr, &run.key, nullptr);
  if (created != ERROR_SUCCESS) return registryError("open", created);
  const auto bytes = static_cast<DWORD>((wanted->size() + 1) * sizeof(wchar_t));
  const LSTATUS set = RegSetValueExW(run.key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(wanted->c_str()), bytes);
  if (set != ERROR_SUCCESS) return registryError("write", set);
  return {};
}

Status disableLoginStart(const std::filesystem::path& program) {
  Result<bool> ours = valueStartsProgram(program);
  if (!ours) return ours.error();
  if (!*ours) return {};
  KeyCloser run;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_SET_VALUE, &run.key);
  if (opened != ERROR_SUCCESS) return registryError("open", opened);
  const LSTATUS removed = RegDeleteValueW(run.key, valueName);
  if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) return registryError("remove the value in", removed);
  return {};
}

}  // namespace lanvex
