#include "launcher/dashboard_url.h"

#include "util/log.h"
#include "platform/paths.h"
#include "platform/url_opener.h"

namespace lanvex {

std::string dashboardUrl(std::uint16_t port, const std::string& token) {
  return "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
}

Status openBrowser(const std::string& url) { return openUrl(url); }

void publishDashboardUrl(const std::string& url, const std::optional<std::string>& noBrowser,
                         const std::function<Status(const std::string&)>& opener) {
  if (noBrowser == "1") return logLine("Dashboard: " + url);
  if (!opener(url)) logLine("Open this address in a browser: " + url);
}

void publishDashboardUrl(const std::string& url) {
  publishDashboardUrl(url, environmentVariable("LANVEX_NO_BROWSER"), openBrowser);
}

}  // namespace lanvex
