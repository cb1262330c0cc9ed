/*
 * Keeps one yes-or-no choice in memory and in a file, and serves it over a GET and a POST route.
 * The file is read once, at construction; after that readers are answered from memory, and a
 * change goes to the file first and to memory second. changeTurn_ is held through a whole change,
 * while mu_ covers only the flag, so a reader does not wait for the disk.
 */
#include "notice/notice_settings.h"

#include <optional>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "platform/file_reading.h"
#include "platform/log.h"
#include "platform/private_file.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

// Far more than the one setting takes; anything longer is not a file of ours.
constexpr std::size_t settingsFileLimit = 4096;

json::FieldSet settingsFields(bool& showAmounts) {
  json::FieldSet fields;
  fields.field("showAmounts", showAmounts);
  return fields;
}

// The choice kept in the file: hidden when there is none, nothing when it is unreadable.
std::optional<bool> keptChoice(const std::filesystem::path& file) {
  const auto kept = readKeptFile(file, settingsFileLimit);
  if (!kept) return std::nullopt;
  // Stays as it is when the file is missing; only a file that exists is decoded over it.
  bool showAmounts = false;
  if (*kept && !json::decodeStrictJSON(**kept, settingsFields(showAmounts))) return std::nullopt;
  return showAmounts;
}

void answerChoice(http::Response& response, bool showAmounts) {
  http::writeJSON(response, 200, boost::json::object{{"showAmounts", showAmounts}});
}

}  // namespace

NoticeSettings::NoticeSettings(std::filesystem::path dataRoot) : dataRoot_(std::move(dataRoot)) {
  const std::optional<bool> kept = keptChoice(dataRoot_ / noticeSettingsFileName);
  if (!kept) logLine(unreadableNoticeSettings);
  showAmounts_ = kept.value_or(false);
}

bool NoticeSettings::showAmounts() const {
  std::lock_guard lock(mu_);
  return showAmounts_;
}

Status NoticeSettings::changeShowAmounts(bool show) {
  // Held across both the write and the flag, so changes reach them in the same order. Otherwise
  // two at once could leave true in the file and false in memory.
  const std::lock_guard turn(changeTurn_);
  const boost::json::object text{{"showAmounts", show}};
  if (Status saved = atomicWritePrivateFile(dataRoot_ / noticeSettingsFileName, boost::json::serialize(text) + "\n"); !saved) {
    return saved;
  }
  std::lock_guard lock(mu_);
  showAmounts_ = show;
  return {};
}

// Each handler holds its own shared_ptr, so the settings live at least as long as the routes.
std::vector<http::TokenRoute> noticeSettingsRoutes(const std::shared_ptr<NoticeSettings>& settings) {
  const std::string path(noticeSettingsPath);
  return {
      {"GET", path, [settings](http::Request&, http::Response& response) { answerChoice(response, settings->showAmounts()); },
       http::Blocking::never},
      {"POST", path,
       [settings](http::Request& request, http::Response& response) {
         bool show = false;
         if (!http::decodeBody(response, request, settingsFields(show))) {
           return http::writeError(response, 400, "showAmounts must be true or false");
         }
         if (Status changed = settings->changeShowAmounts(show); !changed) {
           return http::writeError(response, 500, "the notice settings could not be saved: " + changed.error().message);
         }
         // Asks the settings again instead of echoing `show`: another change may have come in
         // since, and the answer is the choice now in force.
         answerChoice(response, settings->showAmounts());
       }},
  };
}

}  // namespace lanvex
