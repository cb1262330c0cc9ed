/*
 * Starts rundll32 detached, with the handler name and URL as separate arguments.
 */
#include "platform/url_opener.h"

#include "platform/process.h"

namespace lanvex {

Status openUrl(const std::string& url) {
  return ChildProcess::startDetached("rundll32", {"url.dll,FileProtocolHandler", url});
}

}  // namespace lanvex
