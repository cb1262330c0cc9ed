// The page's "Start Lanvex when I log in" switch, the same in both dashboards: GET answers
// {"enabled": bool} as the system holds it for this program, POST {"enabled": bool} makes or
// removes the entry and answers the state read back. Both behind the dashboard token.
#pragma once

#include <functional>

#include "http/router.h"

namespace lanvex::http {

inline constexpr std::string_view loginStartPath = "/api/login-start";

// Adds the two routes; `guarded` puts the dashboard's token check in front of each handler. The
// entry names this process's own executable, the one whose folder chose the run's mode (a chain
// definition beside it or none), so the start at login runs the same mode.
Router& handleLoginStart(Router& router, const std::function<Handler(Handler)>& guarded);

}  // namespace lanvex::http
