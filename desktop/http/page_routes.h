// The dashboard page and its files, the same for both dashboards: answered from the embedded
// files to anyone on the loopback host, without the token and without waiting.
#pragma once

#include <string_view>

#include "http/router.h"

namespace lanvex::http {

// Adds GET "/" (ui/index.html, which also takes every GET or HEAD that no other route takes) and
// GET "/NAME" for every other embedded file ui/NAME: the page's stylesheet and its script
// modules.
Router& handlePageFiles(Router& router);

// The content type a page file is served with, from its name's ending: HTML, CSS or JavaScript
// (which module scripts must carry), anything else as bytes.
std::string_view pageFileContentType(std::string_view name);

}  // namespace lanvex::http
