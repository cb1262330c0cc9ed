// The routes both modes add to their dashboard, behind its token, beside the chain's or the
// manager's own: the notice of a new launcher version and how the chain's notices read.
#pragma once

#include <memory>
#include <vector>

#include "http/router.h"
#include "launcher/release_watch.h"
#include "notice/notice_settings.h"

namespace lanvex {

std::vector<http::TokenRoute> launcherRoutes(ReleaseWatch& releases, const std::shared_ptr<NoticeSettings>& noticeSettings);

}  // namespace lanvex
