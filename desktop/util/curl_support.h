// What every user of libcurl here shares: the library's one-time set-up and owners that free its
// handles on every way out.
#pragma once

#include <memory>

#include <curl/curl.h>

namespace lanvex {

// Initialises libcurl once per process, before the first handle is made.
void initialiseCurlOnce();

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlHeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlHeaderListDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Appends one header line to `list`; false when memory ran out (the list is then unchanged).
bool appendHeader(CurlHeaderList& list, const char* line);

}  // namespace lanvex
