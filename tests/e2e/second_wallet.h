// A second wallet engine on the launcher's node, started by the test with the node's login read
// from the node's command line, as any program of the same user could, and driven over its own
// JSON-RPC: a payer or payee the launcher's wallet did not make.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "e2e/chain_fixture.h"
#include "platform/process.h"
#include "rpc/digest_client.h"
#include "util/result.h"

namespace lanvex::e2e {

class SecondWallet {
 public:
  // Starts the engine on the node that runs as `nodePid`, its files in the chain directory.
  SecondWallet(const ChainDirectory& chain, pid_t nodePid);
  // Kills the engine and collects it.
  ~SecondWallet();
  SecondWallet(const SecondWallet&) = delete;
  SecondWallet& operator=(const SecondWallet&) = delete;

  bool started() const { return process_.has_value(); }

  // One call; answers its "result" object.
  Result<boost::json::object> call(const std::string& method, const boost::json::object& params = {}) const;

 private:
  DigestClient client_;
  std::string url_;
  std::optional<ChildProcess> process_;
};

}  // namespace lanvex::e2e
