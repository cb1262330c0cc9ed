/*
 * Puts the notice settings' routes first and appends the release watch's single route after them.
 */
#include "launcher/launcher_routes.h"

namespace lanvex {

std::vector<http::TokenRoute> launcherRoutes(ReleaseWatch& releases, const std::shared_ptr<NoticeSettings>& noticeSettings) {
  std::vector<http::TokenRoute> routes = noticeSettingsRoutes(noticeSettings);
  routes.push_back(releases.route());
  return routes;
}

}  // namespace lanvex
