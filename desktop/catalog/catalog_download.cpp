#include "catalog/catalog_retrieval.h"
#include "catalog/publisher_fetch.h"

namespace lanvex {

Result<std::string> downloadCatalog(const PublisherSettings& settings, const std::function<bool()>& cancelled) {
  std::string body;
  bool readingBody = false;
  PublisherAnswerHandler handler;
  handler.onHeader = [&readingBody](const PublisherAnswer& answer) -> Status {
    if (answer.status != 200) return Error{"catalog server returned " + answer.statusText};
    if (answer.declaredLength && *answer.declaredLength > static_cast<std::int64_t>(catalogDocumentLimit)) {
      return Error{"catalog response is too large"};
    }
    readingBody = true;
    return {};
  };
  handler.onBody = [&body](std::string_view piece) -> Status {
    // One byte past the limit is enough to know the body is too long.
    if (body.size() + piece.size() > catalogDocumentLimit) return Error{"catalog response could not be read safely"};
    body.append(piece);
    return {};
  };
  handler.cancelled = cancelled;
  const PublisherRequest request{"https://" + settings.host + std::string(catalogPath),
                                 catalogDownloadTimeLimit, "application/json", "catalog redirects are not allowed"};
  if (Status fetched = fetchFromPublisher(settings, request, handler); !fetched) {
    // Once the body is being read, any failure (a cut connection, the time limit) is a body that
    // could not be read whole.
    if (readingBody) return Error{"catalog response could not be read safely"};
    return fetched.error();
  }
  return body;
}

}  // namespace lanvex
