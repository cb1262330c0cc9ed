// How the launcher's notices read, the same for every chain and in both dashboards: whether they
// show amounts (off until the user switches it on). Kept in one small file in the launcher's data
// root, owner-only, written all or nothing and read strictly: {"showAmounts":true|false}.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "http/router.h"
#include "util/result.h"

namespace lanvex {

inline constexpr std::string_view noticeSettingsFileName = "notice-settings.json";
inline constexpr std::string_view noticeSettingsPath = "/api/notice-settings";
inline constexpr std::string_view unreadableNoticeSettings =
    "notice settings are unreadable; amounts stay hidden until they are chosen again";

class NoticeSettings {
 public:
  // The choice kept in `dataRoot`: amounts hidden while the file is missing, and also while it is
  // unreadable, which is logged.
  explicit NoticeSettings(std::filesystem::path dataRoot);

  bool showAmounts() const;
  // Keeps the choice; on failure the one before stays.
  Status changeShowAmounts(bool show);

 private:
  const std::filesystem::path dataRoot_;
  std::mutex changeTurn_;  // held by the one change that writes the file
  mutable std::mutex mu_;
  bool showAmounts_ = false;
};

// GET answers {"showAmounts": bool}; POST {"showAmounts": bool} keeps the choice and answers it.
// The dashboards put them behind their token.
std::vector<http::TokenRoute> noticeSettingsRoutes(const std::shared_ptr<NoticeSettings>& settings);

}  // namespace lanvex
