// Showing the dashboard address to the user: in the default browser, or in the log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "util/result.h"

namespace lanvex {

// "http://127.0.0.1:<port>/?token=<token>".
std::string dashboardUrl(std::uint16_t port, const std::string& token);

// Starts the system's URL handler on `url` without waiting for it.
Status openBrowser(const std::string& url);

// With LANVEX_NO_BROWSER exactly "1" logs "Dashboard: <url>"; otherwise opens the browser and,
// when that fails to start, logs "Open this address in a browser: <url>".
void publishDashboardUrl(const std::string& url);

// The same with its inputs given: the variable's value and the opener.
void publishDashboardUrl(const std::string& url, const std::optional<std::string>& noBrowser,
                         const std::function<Status(const std::string&)>& opener);

}  // namespace lanvex
