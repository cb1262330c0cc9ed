#include "wallet/wallet_files.h"

#include <algorithm>
#include <system_error>

#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/private_file.h"
#include "util/rfc3339.h"

namespace lanvex {

namespace {

// Compared as UTF-8, which every name converts to, also on Windows.
bool isWalletFile(const std::filesystem::path& entry, std::string_view name) {
  const std::u8string text = entry.u8string();
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size());
  return bytes == name || (bytes.size() > name.size() + 1 && bytes.starts_with(name) && bytes[name.size()] == '.');
}

std::vector<std::filesystem::path> entryNames(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename());
  }
  return names;
}

// A folder of its own for this move: a second replacement within the same second gets the next number.
Result<std::filesystem::path> newAsideFolder(const std::filesystem::path& walletDirectory,
                                             std::chrono::system_clock::time_point time) {
  const std::string base = replacedFolderName(time);
  for (int number = 1; number <= 100; ++number) {
    const std::filesystem::path folder = walletDirectory / (number == 1 ? base : base + "-" + std::to_string(number));
    const Result<bool> made = createPrivateDirectory(folder);
    if (!made) return made.error();
    if (*made) return folder;
  }
  return Error{"mkdir " + pathText(walletDirectory / base) + ": too many wallets replaced at this time"};
}

}  // namespace

std::string replacedFolderName(std::chrono::system_clock::time_point time) {
  return "replaced-" + rfc3339Text(std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count(),
                                   Rfc3339Form::basic);
}

Result<std::filesystem::path> moveWalletAside(const std::filesystem::path& walletDirectory, std::string_view name,
                                              std::chrono::system_clock::time_point time) {
  const Result<std::filesystem::path> aside = newAsideFolder(walletDirectory, time);
  if (!aside) return aside.error();
  for (const std::filesystem::path& entry : entryNames(walletDirectory)) {
    if (!isWalletFile(entry, name)) continue;
    if (Status moved = movePathWithoutReplacing(walletDirectory / entry, *aside / entry); !moved) {
      (void)moveWalletBack(*aside, walletDirectory);
      return moved.error();
    }
  }
  // The move must outlive a power cut: a wallet found in neither place would be lost to the user.
  if constexpr (directoryEntriesNeedFlushing) {
    (void)flushDirectory(*aside);
    (void)flushDirectory(walletDirectory);
  }
  return *aside;
}

std::vector<std::string> moveWalletBack(const std::filesystem::path& aside, const std::filesystem::path& walletDirectory) {
  const std::vector<std::filesystem::path> entries = entryNames(aside);
  const bool taken = std::any_of(entries.begin(), entries.end(), [&](const std::filesystem::path& entry) {
    return entryKindWithoutFollowing(walletDirectory / entry) != EntryKind::missing;
  });
  std::vector<std::string> stayed;
  for (const std::filesystem::path& entry : entries) {
    // Each move still never replaces: a file that comes between the look and the move stays too.
    if (taken || !movePathWithoutReplacing(aside / entry, walletDirectory / entry)) stayed.push_back(pathText(entry));
  }
  if (stayed.empty()) {
    std::error_code ignored;
    std::filesystem::remove(aside, ignored);
  }
  if constexpr (directoryEntriesNeedFlushing) (void)flushDirectory(walletDirectory);
  return stayed;
}

}  // namespace lanvex
