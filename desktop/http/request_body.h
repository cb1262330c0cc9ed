// The strict reader of JSON request bodies.
#pragma once

#include "http/http_message.h"
#include "util/result.h"
#include "util/strict_json.h"

namespace lanvex::http {

// Fills the record that `fields` describes from the request body: one JSON value (null leaves
// the record at zero), keys matching a field (letter case ignored) and nothing but white space
// after it, at most 64 KiB. When the body passed that limit the connection is closed after the
// answer. Callers answer any error with a 400 body of their own; its text is never shown.
Status decodeBody(Response& response, const Request& request, const json::FieldSet& fields);

}  // namespace lanvex::http
