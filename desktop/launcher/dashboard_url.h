// Showing the dashboard address to the user: in the default browser, or in the log. The browser
// is opened on the owner-only page that forwards to the address (see FolderClaim), never on the
// address itself: a command line is readable by every local user, and the token on it would let
// any of them drive the dashboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace lanvex {

// "http://127.0.0.1:<port>/?token=<token>".
std::string dashboardUrl(std::uint16_t port, const std::string& token);

// Whether `text` is an address dashboardUrl could have made with a token of this launcher's.
bool isDashboardUrl(std::string_view text);

// Starts the system's browser on the local page `page` without waiting for it.
Status openBrowser(const std::filesystem::path& page);

// Whether this start shows the dashboard in the browser: a start at login keeps it closed and
// only logs the address, which a later start brings back to the browser.
enum class BrowserChoice { open, keepClosed };

// The log line's beginning when the address is logged instead of opened.
inline constexpr std::string_view dashboardLogPrefix = "Dashboard: ";

// With LANVEX_NO_BROWSER exactly "1", or `choice` keepClosed, logs `logPrefix` and the address;
// otherwise opens the browser on `page`, the page that forwards to `url`, and, when there is no
// page or the browser fails to start, logs "Open this address in a browser: <url>".
void publishDashboardUrl(const std::string& url, const std::optional<std::filesystem::path>& page,
                         std::string_view logPrefix = dashboardLogPrefix, BrowserChoice choice = BrowserChoice::open);

// The same with its inputs given: the variable's value and the opener.
void publishDashboardUrl(const std::string& url, const std::optional<std::filesystem::path>& page,
                         std::string_view logPrefix, const std::optional<std::string>& noBrowser,
                         const std::function<Status(const std::filesystem::path&)>& opener);

}  // namespace lanvex
