// Feeds arbitrary bytes to the strict reader of request bodies, into a record shaped like the
// dashboard's action bodies.
#include <cstdint>
#include <string>

#include "http/request_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lanvex::http::Request request;
  request.body.assign(reinterpret_cast<const char*>(data), size);
  std::string password;
  std::string seed;
  std::string ticker;
  std::int64_t threads = 0;
  std::uint64_t count = 0;
  bool flag = false;
  std::vector<std::string> words;
  lanvex::json::FieldSet fields;
  fields.field("password", password)
      .field("seed", seed)
      .field("ticker", ticker)
      .field("threads", threads)
      .field("count", count)
      .field("flag", flag)
      .field("words", words);
  lanvex::http::Response response;
  (void)lanvex::http::decodeBody(response, request, fields);
  return 0;
}
