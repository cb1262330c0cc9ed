/*
 * Passes the URL as one argument to a detached opener chosen at compile time.
 */
#include "platform/url_opener.h"

#include "platform/process.h"

namespace lanvex {

Status openUrl(const std::string& url) {
#if defined(__APPLE__)
  return ChildProcess::startDetached("open", {url});
#else
  return ChildProcess::startDetached("xdg-open", {url});
#endif
}

}  // namespace lanvex
