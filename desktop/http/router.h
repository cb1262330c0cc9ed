// Maps a request's method and path to a handler. Paths match exactly, except that the route for
// "/" takes every GET or HEAD that no other route takes; a GET route also answers HEAD; a path
// not in clean form is redirected (301) to its clean form with the query kept; a method that the
// path does not accept gets 405 with the accepted methods in `Allow`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "http/http_message.h"

namespace lanvex::http {

// Whether a route's handler may wait on something (an engine, the disk, a lock held for long).
enum class Blocking { mayBlock, never };

// A route that the launcher adds to either dashboard's table, behind the dashboard token.
struct TokenRoute {
  std::string method;
  std::string path;
  Handler handler;
  Blocking blocking = Blocking::mayBlock;
};

class Router {
 public:
  // Adds a route; routes are fixed before serving starts.
  Router& handle(std::string method, std::string path, Handler handler, Blocking blocking = Blocking::mayBlock);

 private:
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
    Blocking blocking;
  };
  const Route* find(std::string_view method, std::string_view path) const;
  // The route that answers the request, found once: its handler and whether it may block. A
  // request that reaches no route gets the router's own answer, which never blocks.
  Dispatch dispatch(const Request& request) const;
  // The router's own answers: 400 for a path that cannot be decoded, the redirect, 404, 405.
  void answerUnrouted(const Request& request, Response& response) const;
  std::string allowedMethods(std::string_view path) const;

  friend RouteSet routeSet(Router router, const std::function<Handler(Handler)>& wrapper);

  std::vector<Route> routes_;
};

// The route set of `router`, with `wrapper` (the dashboard's security wrapper) in front of every
// route's handler and of the router's own answers.
RouteSet routeSet(Router router, const std::function<Handler(Handler)>& wrapper);

}  // namespace lanvex::http
