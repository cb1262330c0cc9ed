#include "rpc/request_body.h"

#include <boost/json/value.hpp>

#include "util/json_write.h"

namespace lanvex {

std::string compactJson(const boost::json::value& value) {
  return json::encode(value, json::KeyOrder::sorted);
}

std::string rpcRequestBody(std::string_view method, const boost::json::object& params) {
  const boost::json::object envelope{{"id", "0"}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  return compactJson(envelope);
}

}  // namespace lanvex
