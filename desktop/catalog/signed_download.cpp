#include "catalog/publisher_fetch.h"
#include "catalog/signed_document.h"

namespace lanvex {

Result<std::string> downloadSignedDocument(const PublisherSettings& settings, const SignedDocumentKind& kind,
                                           const std::function<bool()>& cancelled) {
  const std::string noun(kind.noun);
  std::string body;
  bool readingBody = false;
  PublisherAnswerHandler handler;
  handler.onHeader = [&readingBody, &noun, &kind](const PublisherAnswer& answer) -> Status {
    if (answer.status != 200) return Error{noun + " server returned " + answer.statusText};
    if (answer.declaredLength && *answer.declaredLength > static_cast<std::int64_t>(kind.limit)) {
      return Error{noun + " response is too large"};
    }
    readingBody = true;
    return {};
  };
  handler.onBody = [&body, &noun, &kind](std::string_view piece) -> Status {
    // One byte past the limit is enough to know the body is too long.
    if (body.size() + piece.size() > kind.limit) return Error{noun + " response could not be read safely"};
    body.append(piece);
    return {};
  };
  handler.cancelled = cancelled;
  const PublisherRequest request{"https://" + settings.host + std::string(kind.path), kind.timeLimit, "application/json",
                                 noun + " redirects are not allowed"};
  if (Status fetched = fetchFromPublisher(settings, request, handler); !fetched) {
    // Once the body is being read, any failure (a cut connection, the time limit) is a body that
    // could not be read whole.
    if (readingBody) return Error{noun + " response could not be read safely"};
    return fetched.error();
  }
  return body;
}

}  // namespace lanvex
