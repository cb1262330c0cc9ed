// How every dashboard answer is written: JSON answers, the shared success and error bodies, and
// the embedded page files.
#pragma once

#include <string_view>

#include <boost/json/fwd.hpp>

#include "http/http_message.h"

namespace lanvex::http {

// Sets the JSON content type and status, and writes `value` as compact JSON and one line feed.
// Object members keep the order the value holds them in (records build objects in declared order).
void writeJSON(Response& response, int status, const boost::json::value& value);

// writeJSON with the error body {"error": message}.
void writeError(Response& response, int status, std::string_view message);

// writeJSON with the success body {"ok": true}.
void writeSuccess(Response& response, int status);

// Answers the embedded file with `contentType`, or the plain refusal 404 "not found".
void serveEmbedded(Response& response, std::string_view name, std::string_view contentType);

// A handler that answers the embedded file as serveEmbedded does.
Handler embeddedFileHandler(std::string_view name, std::string_view contentType);

}  // namespace lanvex::http
