// Private files and folders on Windows: rules of their own for the user and SYSTEM, names that no
// longer reach devices or the 260-character limit, and renames and reads that a scanner holding a
// file open for a moment cannot break. The rules are read back here with the system's own calls.
#include "platform/private_file.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/extended_path.h"
#include "platform/file_lock.h"
#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/owned_entries.h"
#include "platform/owner_only_security.h"
#include "platform/private_directories.h"
#include "platform/process.h"
#include "platform/removed_on_exit.h"
#include "platform/wide_text.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::TemporaryDirectory;

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  const std::string converted = utf16ToUtf8(text);
  LocalFree(text);
  return converted;
}

std::string currentUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<unsigned char[]>(size);
  GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
  CloseHandle(token);
  return sidText(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid);
}

// Wine keeps the grants that a file or folder is given (it turns them into the file's Unix mode
// and back) but neither the "protected" mark nor a folder's rules passing on to files made
// inside it: those two are proven on Windows only.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

struct Rules {
  bool protectedFromParent = false;
  std::set<std::string> grants;  // "allow|other SID access-mask flags"
};

Rules rulesOf(const std::filesystem::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(extendedPath(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, &acl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return {false, {"error " + std::to_string(code)}};
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  Rules rules{(control & SE_DACL_PROTECTED) != 0, {}};
  if (acl == nullptr) rules.grants.insert("no list: everyone");
  for (DWORD index = 0; acl != nullptr && index < acl->AceCount; ++index) {
    void* ace = nullptr;
    GetAce(acl, index, &ace);
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char mask[32];
    std::snprintf(mask, sizeof mask, "%lx %x", static_cast<unsigned long>(allowed->Mask),
                  static_cast<unsigned>(allowed->Header.AceFlags));
    rules.grants.insert(std::string(allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "other ") +
                        sidText(const_cast<DWORD*>(&allowed->SidStart)) + " " + mask);
  }
  LocalFree(descriptor);
  return rules;
}

// Full control (FILE_ALL_ACCESS) for the user and SYSTEM, nothing for anyone else; a folder's
// grants pass on to files (1) and folders (2) made inside it.
std::set<std::string> ownerOnly(unsigned flags) {
  const std::string tail = " 1f01ff " + std::to_string(flags);
  return {"allow " + currentUser() + tail, "allow S-1-5-18" + tail};
}

void expectOwnerOnly(const std::filesystem::path& path, unsigned flags) {
  SCOPED_TRACE(pathText(path));
  const Rules rules = rulesOf(path);
  EXPECT_EQ(rules.grants, ownerOnly(flags));
  if (!underWine()) {
    EXPECT_TRUE(rules.protectedFromParent);
  }
}

// Sets these rules, in the system's text form, on `path`: protected from the parent's, or on top
// of what it inherits.
enum class FromParent { nothing, inherited };
void setRules(const std::filesystem::path& path, const wchar_t* rules, FromParent fromParent) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(rules, SDDL_REVISION_1, &descriptor, nullptr));
  PACL acl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  std::wstring name = extendedPath(path);
  const SECURITY_INFORMATION inheritance =
      fromParent == FromParent::nothing ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
  ASSERT_EQ(SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr,
                                  acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(descriptor);
}

// Gives everyone full control of `path` on top of what it inherits: a folder on a shared drive.
void openToEveryone(const std::filesystem::path& path) { setRules(path, L"D:(A;OICI;FA;;;WD)", FromParent::inherited); }

// Another program's handle on a file that shares reading only, as a scanner's may.
HANDLE holdOpen(const std::filesystem::path& path) {
  return CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsPrivateFiles, WhatTheLauncherMakesHasRulesOfItsOwn) {
  TemporaryDirectory directory;
  const auto root = directory.path() / "root";
  ASSERT_TRUE(createPrivateDirectories(root / "chains" / "LVX"));
  expectOwnerOnly(root, 3);
  expectOwnerOnly(root / "chains" / "LVX", 3);
  ASSERT_TRUE(atomicWritePrivateFile(root / "catalog.json", "{}"));
  expectOwnerOnly(root / "catalog.json", 0);
  ASSERT_TRUE(writeNewPrivateFile(directory.path() / "catalog.key", "key"));
  expectOwnerOnly(directory.path() / "catalog.key", 0);
  ASSERT_TRUE(appendToPrivateFile(directory.path() / "lanvex.log", "line\n"));
  expectOwnerOnly(directory.path() / "lanvex.log", 0);
  const Result<std::filesystem::path> temporary = createPrivateTemporaryDirectory(root, ".install-");
  ASSERT_TRUE(temporary);
  expectOwnerOnly(*temporary, 3);
  const Result<std::optional<FileLock>> lock = FileLock::tryAcquire(root / "lanvex.lock");
  ASSERT_TRUE(lock && *lock);
  expectOwnerOnly(root / "lanvex.lock", 0);
  const Result<OutputLog> engineLog = OutputLog::open(root / "node.log");
  ASSERT_TRUE(engineLog);
  expectOwnerOnly(root / "node.log", 0);
  if (!underWine()) {
    // What an engine makes inside a private folder inherits its rules (flag 0x10: inherited).
    std::ofstream(root / "chains" / "LVX" / "blocks.dat") << "x";
    EXPECT_EQ(rulesOf(root / "chains" / "LVX" / "blocks.dat").grants, ownerOnly(0x10));
  }
}

TEST(WindowsPrivateFiles, AnExistingFolderOpenToOthersIsTightened) {
  TemporaryDirectory directory;
  const auto root = directory.path() / "shared";
  std::filesystem::create_directory(root);
  openToEveryone(root);
  const std::set<std::string> open = rulesOf(root).grants;
  ASSERT_TRUE(std::any_of(open.begin(), open.end(), [](const std::string& grant) { return grant.starts_with("allow S-1-1-0 "); }))
      << ::testing::PrintToString(open);
  const Result<bool> before = hasOwnerOnlyRules(root);
  ASSERT_TRUE(before);
  EXPECT_FALSE(*before);
  const Status tightened = createOwnerOnlyFolder(root);
  ASSERT_TRUE(tightened) << tightened.error().message;
  expectOwnerOnly(root, 3);
  if (!underWine()) {
    const Result<bool> after = hasOwnerOnlyRules(root);
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after);
  }
}

TEST(WindowsPrivateFiles, WhatAnExistingFolderHoldsGetsRulesOfItsOwnToo) {
  TemporaryDirectory directory;
  const auto root = directory.path() / "data";
  std::filesystem::create_directories(root / "wallet");
  std::ofstream(root / "lanvex.lock") << "";
  std::ofstream(root / "wallet" / "primary.keys") << "keys";
  // Rules of their own that let everyone in stay in force whatever the folder around them says.
  setRules(root / "lanvex.lock", L"D:P(A;;FA;;;WD)", FromParent::nothing);
  setRules(root / "wallet", L"D:P(A;OICI;FA;;;WD)", FromParent::nothing);
  setRules(root / "wallet" / "primary.keys", L"D:P(A;;FA;;;WD)", FromParent::nothing);
  const Status tightened = createOwnerOnlyFolder(root);
  ASSERT_TRUE(tightened) << tightened.error().message;
  expectOwnerOnly(root / "lanvex.lock", 0);
  expectOwnerOnly(root / "wallet", 3);
  expectOwnerOnly(root / "wallet" / "primary.keys", 0);

  // A protected list with no rules lets no one in, the user neither: it is made owner-only too.
  setRules(root / "wallet", L"D:P", FromParent::nothing);
  const Result<bool> empty = hasOwnerOnlyRules(root / "wallet");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
  ASSERT_TRUE(restrictEntriesToOwner(root));
  expectOwnerOnly(root / "wallet", 3);
}

// A ticker may be a device name, and a data root may lie deep: both are used as written.
TEST(WindowsPrivateFiles, DeviceNamedFoldersAndLongPathsAreOrdinaryPaths) {
  TemporaryDirectory directory;
  const auto device = directory.path() / "chains" / "CON";
  ASSERT_TRUE(createPrivateDirectories(device / "versions"));
  EXPECT_EQ(entryKindWithoutFollowing(device), EntryKind::directory);
  ASSERT_TRUE(atomicWritePrivateFile(device / "AUX", "not a device"));
  EXPECT_EQ(readFilePrefix(device / "AUX", 100).bytes, "not a device");

  std::filesystem::path deep = directory.path();
  for (int level = 0; level < 5; ++level) deep /= std::string(60, static_cast<char>('a' + level));
  ASSERT_GT(deep.native().size(), 300u);
  ASSERT_TRUE(createPrivateDirectories(deep));
  ASSERT_TRUE(atomicWritePrivateFile(deep / "catalog.json", "deep"));
  EXPECT_EQ(readFilePrefix(deep / "catalog.json", 100).bytes, "deep");
  EXPECT_EQ(entryWithoutFollowing(deep / "catalog.json").size, 4u);
}

TEST(WindowsPrivateFiles, AReplaceWaitsForAFileHeldOpenForAMoment) {
  TemporaryDirectory directory;
  const auto target = directory.path() / "catalog.json";
  testing::writeFile(target, "old");
  testing::writeFile(directory.path() / "new", "new");
  HANDLE held = holdOpen(target);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto release = std::async(std::launch::async, [held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    CloseHandle(held);
  });
  const Status replaced = replacePath(directory.path() / "new", target);
  release.get();
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(contentsOf(target), "new");

  // Held for good: the system's message after about 5 seconds.
  testing::writeFile(directory.path() / "newer", "newer");
  held = holdOpen(target);
  const auto started = std::chrono::steady_clock::now();
  const Status refused = replacePath(directory.path() / "newer", target);
  const auto waited = std::chrono::steady_clock::now() - started;
  CloseHandle(held);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("rename " + pathText(directory.path() / "newer") + " " + pathText(target) + ": "))
      << refused.error().message;
  EXPECT_GE(waited, std::chrono::seconds(4));
  EXPECT_EQ(contentsOf(target), "new");
}

// A refresh that replaces the catalogue cache while a native command reads it: the reader shares
// deletion, so the replace goes through as soon as the read ends (Windows with its newer rename
// rules, at once).
TEST(WindowsPrivateFiles, AFileBeingReadIsReplacedOnceTheReadEnds) {
  TemporaryDirectory directory;
  const auto target = directory.path() / "catalog.json";
  testing::writeFile(target, "old");
  testing::writeFile(directory.path() / "new", "new");
  Result<OpenFile> reading = openFileForReading(target);
  ASSERT_TRUE(reading) << reading.error().message;
  auto replace = std::async(std::launch::async, [&] { return replacePath(directory.path() / "new", target); });
  char first[3] = {};
  EXPECT_EQ(std::fread(first, 1, 3, reading->get()), 3u);
  EXPECT_EQ(std::string(first, 3), "old");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  reading->reset();
  const Status replaced = replace.get();
  EXPECT_TRUE(replaced) << (replaced ? "" : replaced.error().message);
  EXPECT_EQ(contentsOf(target), "new");
}

TEST(WindowsPrivateFiles, WhatATemporaryCleanUpCannotRemoveIsLogged) {
  TemporaryDirectory directory;
  const auto temporary = directory.path() / ".install-x";
  std::filesystem::create_directory(temporary);
  testing::writeFile(temporary / "node.exe", "engine");
  HANDLE held = holdOpen(temporary / "node.exe");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ::testing::internal::CaptureStderr();
  { RemovedOnExit cleanup(temporary); }
  const std::string logged = ::testing::internal::GetCapturedStderr();
  CloseHandle(held);
  // The file that stayed is named, with the system's reason.
  EXPECT_NE(logged.find("could not remove " + pathText(temporary / "node.exe") + ": "), std::string::npos) << logged;
}

}  // namespace
}  // namespace lanvex
