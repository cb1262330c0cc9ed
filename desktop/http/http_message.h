// The request and response that the dashboard server hands to handlers. Kept free of the
// server library so that routes and handlers compile without it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanvex::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // the method token as received, e.g. "GET"
  std::string target;  // the request target as received
  std::string path;    // the path of the target, still percent-encoded
  std::string query;   // the query of the target without "?", or empty
  std::string host;    // the Host value as received (or the authority of an absolute target)
  HeaderList headers;
  std::string body;
  bool bodyTooLarge = false;  // the body passed the server's body limit and was cut

  // The first value of the header named `name` (letter case ignored), or empty when absent.
  std::string_view header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;
  bool closeConnection = false;  // close the connection once this answer is written

  // Sets the header, replacing every earlier value of it.
  void setHeader(std::string_view name, std::string_view value);
  void removeHeader(std::string_view name);
  // The header's value, or empty when absent.
  std::string_view header(std::string_view name) const;
};

using Handler = std::function<void(Request&, Response&)>;

// What answers one request, picked before it is answered: a handler of its own (none: the route
// set's `handler`), and whether answering may wait on something. A request whose answer never
// waits is answered on the server's I/O thread, without the hop to a handler thread.
struct Dispatch {
  const Handler* handler = nullptr;  // lives as long as the route set that picked it
  bool mayBlock = true;
};

// A server's whole request handling: `dispatch` picks what answers each request, and `handler`
// answers those it gives no handler of its own; without `dispatch`, `handler` answers every
// request, on a handler thread.
struct RouteSet {
  Handler handler;
  std::function<Dispatch(const Request&)> dispatch;

  // What answers the request: the handler `dispatch` picks, else `handler`, never none.
  Dispatch pick(const Request& request) const {
    Dispatch picked = dispatch ? dispatch(request) : Dispatch{};
    if (picked.handler == nullptr) picked.handler = &handler;
    return picked;
  }
};

// A plain refusal: the message and one line feed as text/plain, with "nosniff" and without any
// Content-Length set before.
void writePlain(Response& response, int status, std::string_view message);

// The status code and its reason phrase, as in "404 Not Found".
std::string statusText(int status);

}  // namespace lanvex::http
