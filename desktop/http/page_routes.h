// The dashboard page and its two assets, the same for both dashboards: answered from the embedded
// files to anyone on the loopback host, without the token and without waiting.
#pragma once

#include "http/router.h"

namespace lanvex::http {

// Adds GET "/" (the page, which also takes every GET or HEAD that no other route takes),
// "/app.css" and "/app.js".
Router& handlePageFiles(Router& router);

}  // namespace lanvex::http
