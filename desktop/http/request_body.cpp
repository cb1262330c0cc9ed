/*
 * Reads a JSON body into the caller's record. A body cut at the limit is refused before parsing,
 * since what is left of it is incomplete.
 */
#include "http/request_body.h"

namespace lanvex::http {

Status decodeBody(Response& response, const Request& request, const json::FieldSet& fields) {
  if (request.bodyTooLarge) {
    response.closeConnection = true;
    return Error{"request body too large"};
  }
  const json::ReadOutcome outcome = json::readOneValue(request.body, fields);
  if (outcome.failure == json::ReadFailure::trailingData) return Error{"request must contain one JSON object"};
  if (!outcome) return Error{outcome.message};
  return {};
}

}  // namespace lanvex::http
