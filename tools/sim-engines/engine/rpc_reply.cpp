#include "engine/rpc_reply.h"

#include "util/json_write.h"

namespace lanvex::sim {

RpcReply nodeResult(boost::json::object fields) {
  fields["status"] = "OK";
  return RpcReply{.body = json::encode(fields)};
}

RpcReply nodeError(std::string_view message) {
  const boost::json::object body{{"error", {{"code", refusalCode}, {"message", message}}}, {"status", "Failed"}};
  return RpcReply{.body = json::encode(body)};
}

RpcReply nodeStatus(std::string_view status) {
  const boost::json::object body{{"status", status}, {"untrusted", false}};
  return RpcReply{.body = json::encode(body)};
}

RpcReply walletResult(const boost::json::value& id, boost::json::object result) {
  const boost::json::object body{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
  return RpcReply{.body = json::encode(body)};
}

RpcReply walletError(const boost::json::value& id, int code, std::string_view message) {
  const boost::json::object body{{"id", id}, {"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}};
  return RpcReply{.body = json::encode(body)};
}

RpcReply garbageReply() {
  return RpcReply{.contentType = "text/html", .body = "<html><body>Internal error \x01\x02 {\"truncated\":</body>"};
}

RpcReply notFoundReply() { return RpcReply{.status = 404, .contentType = "text/plain", .body = "Not found"}; }

}  // namespace lanvex::sim
