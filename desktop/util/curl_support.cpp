#include "util/curl_support.h"

#include <mutex>

namespace lanvex {

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool appendHeader(CurlHeaderList& list, const char* line) {
  curl_slist* extended = curl_slist_append(list.get(), line);
  if (extended == nullptr) return false;
  (void)list.release();
  list.reset(extended);
  return true;
}

}  // namespace lanvex
