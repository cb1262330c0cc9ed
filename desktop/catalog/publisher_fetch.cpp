#include "catalog/publisher_fetch.h"

#include "http/http_message.h"
#include "util/cancellation.h"
#include "util/curl_support.h"
#include "util/text.h"

namespace lanvex {

namespace {

struct Transfer {
  CURL* handle = nullptr;
  const PublisherRequest* request = nullptr;
  const PublisherAnswerHandler* handler = nullptr;
  std::string reasonPhrase;  // from the latest status line
  bool sawLocation = false;
  bool headerDone = false;
  std::optional<Error> failure;  // why a callback ended the transfer
};

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Watches the header lines of every answer (interim ones included) and hands the final answer's
// header over once its blank line arrives.
std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the phrase after the code, which HTTP/2 does not send.
    const std::size_t code = line.find(' ');
    const std::size_t phrase = code == std::string_view::npos ? code : line.find(' ', code + 1);
    transfer.reasonPhrase = phrase == std::string_view::npos ? "" : std::string(line.substr(phrase + 1));
    transfer.sawLocation = false;
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && asciiEqualFold(line.substr(0, colon), "location") &&
      !trimSpace(line.substr(colon + 1)).empty()) {
    transfer.sawLocation = true;
  }
  if (!line.empty()) return length;

  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;  // an interim answer; the final one follows
  transfer.headerDone = true;
  if (isRedirect(status) && transfer.sawLocation) {
    transfer.failure = Error{transfer.request->redirectRefusal};
    return 0;
  }
  PublisherAnswer answer;
  answer.status = status;
  answer.statusText = std::to_string(status) + " " +
                      (transfer.reasonPhrase.empty() ? http::statusText(static_cast<int>(status)).substr(4) : transfer.reasonPhrase);
  curl_off_t declared = -1;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0) {
    answer.declaredLength = static_cast<std::int64_t>(declared);
  }
  if (Status accepted = transfer.handler->onHeader(answer); !accepted) {
    transfer.failure = accepted.error();
    return 0;
  }
  return length;
}

std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  if (Status taken = transfer.handler->onBody(std::string_view(data, length)); !taken) {
    transfer.failure = taken.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(context);
  if (isCancelled(transfer.handler->cancelled)) {
    transfer.failure = Error{std::string(cancelledMessage)};
    return 1;
  }
  return 0;
}

// The host part of the settings' host for curl's connect-to rule: "HOST:443:ADDRESS:PORT".
std::string connectToRule(const PublisherSettings& settings) {
  return settings.host + ":443:" + settings.connectTo;
}

}  // namespace

Status fetchFromPublisher(const PublisherSettings& settings, const PublisherRequest& request,
                          const PublisherAnswerHandler& handler) {
  initialiseCurlOnce();
  // Declared before the handle that points at them, so they outlive it.
  Transfer transfer;
  transfer.request = &request;
  transfer.handler = &handler;
  char errorText[CURL_ERROR_SIZE] = {};
  CurlHeaderList headers;
  CurlHeaderList connectTo;
  CurlEasy handle(curl_easy_init());
  if (!handle) return Error{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  transfer.handle = handle.get();
  if (!request.accept.empty() && !appendHeader(headers, ("Accept: " + request.accept).c_str())) {
    return Error{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  }
  if (!settings.connectTo.empty() && !appendHeader(connectTo, connectToRule(settings).c_str())) {
    return Error{curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
  }

  CURLcode code = CURLE_OK;
  const auto set = [&code, &handle](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle.get(), option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  // The URL was judged with its dot segments as written; curl must request exactly that path.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) {
    set(CURLOPT_CAINFO, settings.caFile.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));  // the trust file alone, not the system's directory too
  } else {
#if defined(_WIN32)
    // A libcurl on Windows may carry no bundle of its own; the system's store is the one to trust.
    set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  }
  if (connectTo) set(CURLOPT_CONNECT_TO, connectTo.get());
  if (headers) set(CURLOPT_HTTPHEADER, headers.get());
  if (request.pieceSize > 0) set(CURLOPT_BUFFERSIZE, static_cast<long>(request.pieceSize));
  set(CURLOPT_ERRORBUFFER, errorText);
  set(CURLOPT_HEADERFUNCTION, &onHeaderLine);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &onBodyData);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (handler.cancelled) {
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  }
  if (code != CURLE_OK) return Error{curl_easy_strerror(code)};

  code = curl_easy_perform(handle.get());
  if (transfer.failure) return *transfer.failure;
  if (code != CURLE_OK) {
    std::string message = curl_easy_strerror(code);
    if (errorText[0] != '\0') message += ": " + std::string(errorText);
    return Error{asciiLower(message.substr(0, 1)) + message.substr(1)};
  }
  if (!transfer.headerDone) return Error{"the publisher sent no answer"};
  return {};
}

}  // namespace lanvex
