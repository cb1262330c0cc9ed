#include "launcher/dashboard_url.h"

#include <re2/re2.h>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/url_opener.h"

namespace lanvex {

std::string dashboardUrl(std::uint16_t port, const std::string& token) {
  return "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
}

bool isDashboardUrl(std::string_view text) {
  static const re2::RE2 shape(R"(http://127\.0\.0\.1:([1-9][0-9]{0,4})/\?token=[0-9a-f]{64})");
  std::uint32_t port = 0;
  return RE2::FullMatch(text, shape, &port) && port <= 65535;
}

Status openBrowser(const std::filesystem::path& page) { return openLocalFile(page); }

void publishDashboardUrl(const std::string& url, const std::optional<std::filesystem::path>& page,
                         std::string_view logPrefix, const std::optional<std::string>& noBrowser,
                         const std::function<Status(const std::filesystem::path&)>& opener) {
  if (noBrowser == "1") return logLine(std::string(logPrefix) + url);
  if (!page || !opener(*page)) logLine("Open this address in a browser: " + url);
}

void publishDashboardUrl(const std::string& url, const std::optional<std::filesystem::path>& page,
                         std::string_view logPrefix, BrowserChoice choice) {
  const std::optional<std::string> noBrowser =
      choice == BrowserChoice::keepClosed ? std::optional<std::string>("1") : environmentVariable("LANVEX_NO_BROWSER");
  publishDashboardUrl(url, page, logPrefix, noBrowser, openBrowser);
}

}  // namespace lanvex
