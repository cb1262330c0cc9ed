#include "platform/login_start.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/windows_headers.h"

namespace lanvex {
namespace {

constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The "Lanvex" value of the user's Run key and its type, or nothing when there is none.
std::optional<std::pair<DWORD, std::wstring>> runValue() {
  wchar_t text[2048] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, runKey, L"Lanvex", RRF_RT_ANY | RRF_NOEXPAND, &type, text, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::pair{type, std::wstring(text)};
}

void setRunValue(const std::wstring& text) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Lanvex", REG_SZ, text.c_str(),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The one test that touches the Run value, so runs side by side in one prefix never meet on it.
TEST(LoginStartWindows, TheRunValueIsWrittenQuotedAndOnlyOursIsRemoved) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Lanvex");
  const std::filesystem::path program = LR"(C:\Users\Jörg\100% Lanvex\lanvex.exe)";
  EXPECT_FALSE(*loginStartEnabled(program));

  ASSERT_TRUE(enableLoginStart(program));
  const auto written = runValue();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->first, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(written->second, LR"("C:\Users\Jörg\100% Lanvex\lanvex.exe" --at-login)");
  EXPECT_TRUE(*loginStartEnabled(program));
  // File names on Windows know no letter case.
  EXPECT_TRUE(*loginStartEnabled(LR"(c:\users\JÖRG\100% lanvex\LANVEX.EXE)"));
  EXPECT_FALSE(*loginStartEnabled(LR"(C:\Elsewhere\lanvex.exe)"));

  ASSERT_TRUE(disableLoginStart(program));
  EXPECT_FALSE(runValue());
  EXPECT_FALSE(*loginStartEnabled(program));
  EXPECT_TRUE(disableLoginStart(program));

  // Another program's value is not ours to remove; switching on here replaces it.
  setRunValue(LR"("C:\Elsewhere\lanvex.exe" --at-login)");
  ASSERT_TRUE(disableLoginStart(program));
  ASSERT_TRUE(runValue());
  EXPECT_EQ(runValue()->second, LR"("C:\Elsewhere\lanvex.exe" --at-login)");
  ASSERT_TRUE(enableLoginStart(program));
  EXPECT_TRUE(*loginStartEnabled(program));
  ASSERT_TRUE(disableLoginStart(program));
  EXPECT_FALSE(runValue());
}

}  // namespace
}  // namespace lanvex
