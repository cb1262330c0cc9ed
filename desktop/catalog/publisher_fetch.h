// One GET from the publisher's web host over TLS, for the catalogue and for packages. The
// connection is made as the publisher settings say (connect-to address, trust file); TLS
// verification is never switched off, only https is spoken, redirects are never followed, and the
// answer is handed over as it arrives so a caller can judge the header before a body byte lands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/publisher_settings.h"
#include "util/result.h"

namespace lanvex {

struct PublisherRequest {
  std::string url;
  std::chrono::milliseconds timeLimit;  // for the whole exchange, body included
  std::string accept;                   // the Accept header's value; empty: none sent
  std::string redirectRefusal;          // the error for a redirect answer
  std::size_t pieceSize = 0;            // the largest body piece handed over at once; 0: libcurl's own
};

// The final answer's header: its status, the status line's text ("404 Not Found") and the length
// it declares, if it declares one.
struct PublisherAnswer {
  long status = 0;
  std::string statusText;
  std::optional<std::int64_t> declaredLength;
};

struct PublisherAnswerHandler {
  // Called once the final answer's header is complete; an error ends the transfer before any body
  // byte is delivered and is what the fetch answers.
  std::function<Status(const PublisherAnswer&)> onHeader;
  // Called for each piece of the body in order; an error ends the transfer and is answered.
  std::function<Status(std::string_view piece)> onBody;
  // Asked now and then while the transfer runs; true ends it with "download cancelled".
  std::function<bool()> cancelled;
};

// Performs the GET. Answers the handler's error unchanged, `redirectRefusal` for a redirect,
// "download cancelled" when cancelled, or the transport's own error text.
Status fetchFromPublisher(const PublisherSettings& settings, const PublisherRequest& request,
                          const PublisherAnswerHandler& handler);

}  // namespace lanvex
