// The answers the simulated engines give, in the shapes real engines of this kind use: the node's
// plain JSON objects with a "status" member, the wallet's JSON-RPC 2.0 envelopes, and refusals as
// HTTP 200 with an "error" object whose message may be shown to the user, except the node's
// mining calls, which refuse with HTTP 200 and a "status" text other than "OK".
#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace lanvex::sim {

struct RpcReply {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
  bool stopsEngine = false;  // the engine is to stop once this reply has been sent
};

// JSON-RPC's own error codes, the one the engines use for most refusals of theirs, and the wallet
// engine's own ones, as the real family numbers them.
inline constexpr int parseErrorCode = -32700;
inline constexpr int invalidRequestCode = -32600;
inline constexpr int methodNotFoundCode = -32601;
inline constexpr int invalidParamsCode = -32602;
inline constexpr int refusalCode = -1;
inline constexpr int wrongAddressCode = -2;
inline constexpr int daemonBusyCode = -3;
inline constexpr int transferErrorCode = -4;
inline constexpr int wrongPaymentIdCode = -5;
inline constexpr int notEnoughMoneyCode = -17;
inline constexpr int zeroDestinationCode = -20;
inline constexpr int invalidPasswordCode = -22;
inline constexpr int badHexCode = -26;
inline constexpr int badMetadataCode = -27;
inline constexpr int notEnoughUnlockedMoneyCode = -37;

// A node answer: `fields` followed by "status": "OK".
RpcReply nodeResult(boost::json::object fields);

// A node refusal: {"error":{"code":-1,"message":<message>},"status":"Failed"}.
RpcReply nodeError(std::string_view message);

// A refusal of /start_mining or /stop_mining: {"status":<status>,"untrusted":false}, no error object.
RpcReply nodeStatus(std::string_view status);

// A wallet answer: {"id":<id>,"jsonrpc":"2.0","result":<result>}.
RpcReply walletResult(const boost::json::value& id, boost::json::object result);

// A wallet refusal: {"id":<id>,"jsonrpc":"2.0","error":{"code":<code>,"message":<message>}}.
RpcReply walletError(const boost::json::value& id, int code, std::string_view message);

// A 200 answer whose body is not JSON, as a broken engine or a foreign program might send.
RpcReply garbageReply();

// 404 for a path the engine does not serve.
RpcReply notFoundReply();

}  // namespace lanvex::sim
