#include "platform/owner_only_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/system_error.h"

namespace lanvex {

namespace {

struct LocalFree_ {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The current user's security identifier in text form ("S-1-5-21-..."), empty when unknown.
std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto buffer = std::make_unique<unsigned char[]>(size);
  std::wstring text;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

// Built once: the user cannot change while the process runs.
struct OwnerOnlyDescriptors {
  std::unique_ptr<void, LocalFree_> file;
  std::unique_ptr<void, LocalFree_> directory;
  SECURITY_ATTRIBUTES fileAttributes{};
  SECURITY_ATTRIBUTES directoryAttributes{};

  OwnerOnlyDescriptors() {
    const std::wstring user = currentUserSid();
    if (user.empty()) return;
    // P: protected, nothing inherited from the parent; FA: full control; OICI: passed on to the
    // files and folders made inside.
    file.reset(build(L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)"));
    directory.reset(build(L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)"));
    fileAttributes = {sizeof(SECURITY_ATTRIBUTES), file.get(), FALSE};
    directoryAttributes = {sizeof(SECURITY_ATTRIBUTES), directory.get(), FALSE};
  }

  static void* build(const std::wstring& text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      return nullptr;
    }
    return descriptor;
  }
};

OwnerOnlyDescriptors& descriptors() {
  static OwnerOnlyDescriptors built;
  return built;
}

PSID userSidOf(const OwnerOnlyDescriptors& built) {
  PACL acl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  if (!built.file || !GetSecurityDescriptorDacl(built.file.get(), &present, &acl, &defaulted) || !acl) return nullptr;
  void* ace = nullptr;
  if (!GetAce(acl, 0, &ace)) return nullptr;
  return &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
}

Error failed(std::string_view operation, const std::filesystem::path& path, DWORD code) {
  return Error{std::string(operation) + " " + pathText(path) + ": " + systemErrorText(static_cast<int>(code))};
}

}  // namespace

SECURITY_ATTRIBUTES* ownerOnlyAttributes(OwnerOnlyKind kind) {
  OwnerOnlyDescriptors& built = descriptors();
  if (!built.file || !built.directory) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return nullptr;
  }
  return kind == OwnerOnlyKind::file ? &built.fileAttributes : &built.directoryAttributes;
}

Result<bool> hasOwnerOnlyRules(const std::filesystem::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring name = extendedPath(path);
  const DWORD code = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &acl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return failed("read the access rules of", path, code);
  const std::unique_ptr<void, LocalFree_> owned(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return failed("read the access rules of", path, GetLastError());
  // No list at all lets everyone in; an unprotected one takes in whatever the parent grants.
  if (acl == nullptr || !(control & SE_DACL_PROTECTED)) return false;
  const PSID user = userSidOf(descriptors());
  if (user == nullptr) return failed("read the access rules of", path, ERROR_INVALID_SECURITY_DESCR);
  // An empty list lets in no one, the user included: that is no folder of the user's either.
  bool userGranted = false;
  for (DWORD index = 0; index < acl->AceCount; ++index) {
    void* ace = nullptr;
    if (!GetAce(acl, index, &ace)) return false;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    PSID granted = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    if (EqualSid(granted, user)) userGranted = true;
    else if (!IsWellKnownSid(granted, WinLocalSystemSid)) return false;
  }
  return userGranted;
}

Result<bool> ownedByCurrentUser(const std::filesystem::path& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring name = extendedPath(path);
  const DWORD code = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                           nullptr, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return failed("read the owner of", path, code);
  const std::unique_ptr<void, LocalFree_> owned(descriptor);
  const PSID user = userSidOf(descriptors());
  if (user == nullptr) return failed("read the owner of", path, ERROR_INVALID_SECURITY_DESCR);
  return owner != nullptr && (EqualSid(owner, user) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                              IsWellKnownSid(owner, WinLocalSystemSid));
}

Status setOwnerOnlyRules(const std::filesystem::path& path, OwnerOnlyKind kind) {
  const SECURITY_ATTRIBUTES* attributes = ownerOnlyAttributes(kind);
  if (attributes == nullptr) return failed("set the access rules of", path, GetLastError());
  PACL acl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &acl, &defaulted)) {
    return failed("set the access rules of", path, GetLastError());
  }
  std::wstring name = extendedPath(path);
  const DWORD code = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, acl, nullptr);
  if (code != ERROR_SUCCESS) return failed("set the access rules of", path, code);
  return {};
}

}  // namespace lanvex
