// Where the catalogue and the packages come from, and how a connection there is trusted. A build
// compiles its own values in (CMake cache variables, one generated source per launcher); nothing
// at run time can change them, and tests pass their own through parameters.
#pragma once

#include <chrono>
#include <string>

namespace lanvex {

struct PublisherSettings {
  std::string host;        // the publisher's web host, without a port
  std::string catalogKey;  // the catalogue's Ed25519 public key, 44 characters of standard Base64
  // "ADDRESS:PORT" to which every connection to the host's port 443 is made instead; URLs, the TLS
  // server name and the certificate check stay the host's. Empty: the host is resolved as usual.
  std::string connectTo;
  // A PEM file whose certificates are trusted for the publisher instead of the system's store.
  std::string caFile;
  // How often a running launcher asks for the release file after its first check at start.
  std::chrono::seconds releaseCheckInterval{24 * 60 * 60};
};

// The values this launcher was built with.
const PublisherSettings& builtInPublisherSettings();

}  // namespace lanvex
