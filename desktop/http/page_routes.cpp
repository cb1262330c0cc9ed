/*
 * Registers the page, its stylesheet and its script for GET, marked as non-blocking because their
 * bytes come from memory inside the executable.
 */
#include "http/page_routes.h"

#include "http/responses.h"

namespace lanvex::http {

Router& handlePageFiles(Router& router) {
  return router.handle("GET", "/", embeddedFileHandler("ui/index.html", "text/html; charset=utf-8"), Blocking::never)
      .handle("GET", "/app.css", embeddedFileHandler("ui/app.css", "text/css; charset=utf-8"), Blocking::never)
      .handle("GET", "/app.js", embeddedFileHandler("ui/app.js", "text/javascript; charset=utf-8"), Blocking::never);
}

}  // namespace lanvex::http
