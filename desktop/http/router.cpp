/*
 * Matches requests against a list of routes in two steps. Dispatching just picks: it returns a
 * route's handler, or none for an unclean path or an unmatched method, and the route set then
 * falls back to the handler that runs answerUnrouted. That one decodes and cleans the path again
 * to choose between 400, 301, 404 and 405.
 */
#include "http/router.h"

#include <memory>
#include <set>

#include "http/url_path.h"

namespace lanvex::http {

Router& Router::handle(std::string method, std::string path, Handler handler, Blocking blocking) {
  routes_.push_back({std::move(method), std::move(path), std::move(handler), blocking});
  return *this;
}

namespace {

bool answersMethod(std::string_view routeMethod, std::string_view method) {
  return routeMethod == method || (routeMethod == "GET" && method == "HEAD");
}

}  // namespace

// Exact paths are tried before the page route, whatever the order of registration; among equal
// routes the first one added wins.
const Router::Route* Router::find(std::string_view method, std::string_view path) const {
  for (const auto& route : routes_) {
    if (route.path == path && answersMethod(route.method, method)) return &route;
  }
  for (const auto& route : routes_) {
    if (route.path == "/" && answersMethod(route.method, method) && (method == "GET" || method == "HEAD")) return &route;
  }
  return nullptr;
}

std::string Router::allowedMethods(std::string_view path) const {
  std::set<std::string> methods;
  for (const auto& route : routes_) {
    // The page route takes GET and HEAD on any path, so both are listed even for a POST path:
    // DELETE on "/api/shutdown" gives "GET, HEAD, POST", sorted by the set.
    const bool catchAll = route.path == "/" && route.method == "GET";
    if (route.path != path && !catchAll) continue;
    methods.insert(route.method);
    if (route.method == "GET") methods.insert("HEAD");
  }
  std::string allow;
  for (const auto& method : methods) {
    if (!allow.empty()) allow += ", ";
    allow += method;
  }
  return allow;
}

Dispatch Router::dispatch(const Request& request) const {
  const Dispatch unrouted{nullptr, false};
  const auto decoded = decodePercent(request.path);
  if (!decoded || cleanRequestPath(*decoded) != *decoded) return unrouted;
  const Route* route = find(request.method, *decoded);
  if (!route) return unrouted;
  return {&route->handler, route->blocking == Blocking::mayBlock};
}

void Router::answerUnrouted(const Request& request, Response& response) const {
  const auto decoded = decodePercent(request.path);
  if (!decoded) return writePlain(response, 400, "Bad Request");
  const std::string clean = cleanRequestPath(*decoded);
  if (clean != *decoded) {
    // The clean path is in decoded form and has to be escaped again: "/c d" is sent as "/c%20d".
    std::string location = escapePath(clean);
    if (!request.query.empty()) location += "?" + request.query;
    response.setHeader("Location", location);
    return writePlain(response, 301, "Moved Permanently");
  }
  const std::string allow = allowedMethods(clean);
  // Empty only in a router without a GET route for "/", because that route adds GET and HEAD to
  // every list.
  if (allow.empty()) return writePlain(response, 404, "404 page not found");
  response.setHeader("Allow", allow);
  writePlain(response, 405, "Method Not Allowed");
}

RouteSet routeSet(Router router, const std::function<Handler(Handler)>& wrapper) {
  // Handlers are wrapped before the router becomes shared and const. Dispatching hands out
  // pointers into it, which the shared_ptr held by the lambdas keeps valid.
  for (auto& route : router.routes_) route.handler = wrapper(std::move(route.handler));
  const auto shared = std::make_shared<const Router>(std::move(router));
  return {wrapper([shared](Request& request, Response& response) { shared->answerUnrouted(request, response); }),
          [shared](const Request& request) { return shared->dispatch(request); }};
}

}  // namespace lanvex::http
