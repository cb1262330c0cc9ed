/*
 * Reads and switches whether this program starts at login, over one path behind the caller's
 * guard. Nothing is cached: a successful POST ends in the same platform read that answers a GET.
 */
#include "http/login_start_routes.h"

#include <mutex>

#include <boost/json/object.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "platform/login_start.h"
#include "platform/paths.h"

namespace lanvex::http {

namespace {

// A failed read answers 500, so it cannot pass for a start at login that is switched off.
void answerState(Response& response) {
  const Result<std::filesystem::path> program = executablePath();
  if (!program) return writeError(response, 500, "the start at login could not be read: " + program.error().message);
  const Result<bool> enabled = loginStartEnabled(*program);
  if (!enabled) return writeError(response, 500, "the start at login could not be read: " + enabled.error().message);
  writeJSON(response, 200, boost::json::object{{"enabled", *enabled}});
}

}  // namespace

Router& handleLoginStart(Router& router, const std::function<Handler(Handler)>& guarded) {
  // Two pages switching at once take turns, so the state each reads back is its own change's.
  auto turn = std::make_shared<std::mutex>();
  // The POST handler's copy of the pointer keeps the mutex alive after this function returns.
  return router
      .handle("GET", std::string(loginStartPath),
              guarded([](Request&, Response& response) { answerState(response); }))
      .handle("POST", std::string(loginStartPath), guarded([turn](Request& request, Response& response) {
                bool enabled = false;
                json::FieldSet fields;
                fields.field("enabled", enabled);
                if (!decodeBody(response, request, fields)) return writeError(response, 400, "enabled must be true or false");
                const Result<std::filesystem::path> program = executablePath();
                if (!program) return writeError(response, 500, "the start at login could not be changed: " + program.error().message);
                // Held until the handler ends, so the read-back below comes before the next POST's
                // change.
                const std::lock_guard lock(*turn);
                const Status changed = enabled ? enableLoginStart(*program) : disableLoginStart(*program);
                if (!changed) return writeError(response, 500, "the start at login could not be changed: " + changed.error().message);
                // Answers what the platform now reports, not what was asked: if true was sent but
                // false reads back, the page gets false. A 500 from here leaves the change made.
                answerState(response);
              }));
}

}  // namespace lanvex::http
