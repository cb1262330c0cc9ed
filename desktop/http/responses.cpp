/*
 * Fills in responses for handlers: the error and success writers build a small object and go
 * through writeJSON, while embedded files are looked up by name at the time of the request.
 */
#include "http/responses.h"

#include <boost/json/value.hpp>

#include "http/embedded_files.h"
#include "util/json_write.h"

namespace lanvex::http {

void writeJSON(Response& response, int status, const boost::json::value& value) {
  response.setHeader("Content-Type", "application/json; charset=utf-8");
  response.status = status;
  response.body = json::encode(value);
  response.body += '\n';
}

void writeError(Response& response, int status, std::string_view message) {
  boost::json::object body;
  body["error"] = message;
  writeJSON(response, status, body);
}

void writeSuccess(Response& response, int status) {
  writeJSON(response, status, boost::json::object{{"ok", true}});
}

void serveEmbedded(Response& response, std::string_view name, std::string_view contentType) {
  const auto file = embeddedFile(name);
  if (!file) return writePlain(response, 404, "not found");
  response.setHeader("Content-Type", contentType);
  response.status = 200;
  response.body = std::string(*file);
}

Handler embeddedFileHandler(std::string_view name, std::string_view contentType) {
  // Captures the two views, not copies of their characters, so the text behind both must outlive
  // the handler; string literals do.
  return [name, contentType](Request&, Response& response) { serveEmbedded(response, name, contentType); };
}

}  // namespace lanvex::http
