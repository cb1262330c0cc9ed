/*
 * Turns the table of embedded files into GET routes that never block, with the index at "/" and
 * each other file at its name without the folder.
 */
#include "http/page_routes.h"

#include <string>

#include "http/embedded_files.h"
#include "http/responses.h"

namespace lanvex::http {

std::string_view pageFileContentType(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

Router& handlePageFiles(Router& router) {
  constexpr std::string_view folder = "ui/";
  constexpr std::string_view index = "ui/index.html";
  router.handle("GET", "/", embeddedFileHandler(index, pageFileContentType(index)), Blocking::never);
  for (const EmbeddedFile& file : embeddedFiles()) {
    // Already served at "/" above.
    if (file.name == index) continue;
    // The prefix is cut by length, so names must begin with "ui/": "ui/app.css" becomes
    // "/app.css".
    router.handle("GET", "/" + std::string(file.name.substr(folder.size())),
                  embeddedFileHandler(file.name, pageFileContentType(file.name)), Blocking::never);
  }
  return router;
}

}  // namespace lanvex::http
