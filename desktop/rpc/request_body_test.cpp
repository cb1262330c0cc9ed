#include "rpc/request_body.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

namespace lanvex {
namespace {

TEST(RpcRequestBody, WritesTheEnvelope) {
  EXPECT_EQ(rpcRequestBody("get_address", {}), R"({"id":"0","jsonrpc":"2.0","method":"get_address","params":{}})");
  EXPECT_EQ(rpcRequestBody("restore_deterministic_wallet",
                           {{"seed", "a <b> & c"}, {"filename", "wallet"}, {"restore_height", 0}}),
            R"({"id":"0","jsonrpc":"2.0","method":"restore_deterministic_wallet",)"
            R"("params":{"filename":"wallet","restore_height":0,"seed":"a \u003cb\u003e \u0026 c"}})");
}

TEST(CompactJson, SortsKeysAtEveryLevel) {
  const boost::json::value params = boost::json::parse(
      R"({"threads_count":2, "miner_address":"4Ab", "do_background_mining":false,
          "nested":{"z":[{"b":1,"a":null}], "a":1.5}})");
  EXPECT_EQ(compactJson(params),
            R"({"do_background_mining":false,"miner_address":"4Ab","nested":{"a":1.5,"z":[{"a":null,"b":1}]},)"
            R"("threads_count":2})");
}

}  // namespace
}  // namespace lanvex
