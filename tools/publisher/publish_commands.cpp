#include "publish_commands.h"

#include <algorithm>
#include <map>
#include <ostream>

#include "catalog/catalog.h"
#include "chain/patterns.h"
#include "catalog_signing.h"
#include "package_packing.h"
#include "platform/file_reading.h"
#include "platform/platform_key.h"
#include "signing_key.h"

namespace lanvex::publisher {

namespace {

constexpr std::string_view usage =
    "usage: lanvex-publish COMMAND ...\n"
    "\n"
    "  keygen KEYFILE\n"
    "      Makes an Ed25519 key pair, writes the private key to KEYFILE (PEM, owner-only; an\n"
    "      existing file is never overwritten) and prints the public key: 44 characters of\n"
    "      Base64 for the launcher's LANVEX_CATALOG_KEY build setting.\n"
    "  sign --key KEYFILE --host HOST [--packages DIR] PAYLOAD.json > catalog.json\n"
    "      Signs the payload and prints the catalogue envelope. A payload that the launcher\n"
    "      would refuse for HOST is refused with the launcher's own message.\n"
    "  verify --key PUBLICKEY --host HOST catalog.json\n"
    "      Verifies a catalogue as the launcher does and prints a summary, or the launcher's\n"
    "      message and exit status 1.\n"
    "  sign-release --key KEYFILE --host HOST PAYLOAD.json > release.json\n"
    "      Signs a release file's payload, {\"schemaVersion\":1,\"version\":N,\"generatedAt\":...,\n"
    "      \"launcherVersion\":\"X.Y.Z\",\"notesUrl\":\"https://HOST/...\",\"platforms\":[...]}, with the\n"
    "      catalogue's key and prints its envelope, or refuses it with the launcher's message.\n"
    "  verify-release --key PUBLICKEY --host HOST release.json\n"
    "      Verifies a release file as the launcher does and prints a summary.\n"
    "  pack SRCDIR OUT.tar.gz [--platform KEY]\n"
    "      Packs an engine package in the canonical form the launcher accepts (sorted entries,\n"
    "      normalised modes, no owners or times); refuses, in the launcher's words, whatever\n"
    "      the launcher's extraction would refuse.\n"
    "  lint PACKAGE.tar.gz --ticker TICKER --name NAME [--platform KEY]\n"
    "      Extracts and checks a package as a client would (chain definition, identity,\n"
    "      licence, engines) and prints the verdict; exit status 1 on the first refusal.\n"
    "\n"
    "  --platform names the launcher that will install the package (windows-amd64,\n"
    "  linux-arm64, ...; this tool's own platform when left out): a package for Windows may\n"
    "  not hold names that Windows reads as devices or rewrites (CON, nul.exe, a trailing dot).\n"
    "\n"
    "  With --packages DIR, sign first fills in the sha256 and size of every package from the\n"
    "  file in DIR that the last segment of its URL names, and refuses when one is missing.\n"
    "\n"
    "Upload catalog.json to https://HOST/pow/catalog/v1/catalog.json, the packages under\n"
    "https://HOST/pow/catalog/v1/packages/ and release.json to\n"
    "https://HOST/pow/catalog/v1/release.json.\n";

// A file the tool reads whole: a payload or a catalogue, never more than the launcher accepts
// (one byte more lets the launcher's size rule speak).
Result<std::string> readInput(const std::string& path) {
  FileReadResult file = readFilePrefix(path, catalogDocumentLimit + 1);
  if (file.failure) return file.failure->error;
  return std::move(file.bytes);
}

// Splits "--name value" options from the positional arguments; false on an unknown, repeated or
// valueless option, or a missing required one.
bool parseOptions(const std::vector<std::string>& arguments, std::size_t from, const std::vector<std::string>& names,
                  std::map<std::string, std::string>& options, std::vector<std::string>& positional,
                  const std::vector<std::string>& optionalNames = {}) {
  for (std::size_t i = from; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.starts_with("--")) {
      const std::string name = argument.substr(2);
      const bool known = std::find(names.begin(), names.end(), name) != names.end() ||
                         std::find(optionalNames.begin(), optionalNames.end(), name) != optionalNames.end();
      if (!known || i + 1 == arguments.size() || options.count(name)) {
        return false;
      }
      options[name] = arguments[++i];
    } else {
      positional.push_back(argument);
    }
  }
  return std::all_of(names.begin(), names.end(), [&options](const std::string& name) { return options.count(name) > 0; });
}

int keygen(const std::vector<std::string>& positional, std::ostream& out, std::ostream& err) {
  Result<SigningKey> key = SigningKey::generate();
  if (!key) {
    err << key.error().message << '\n';
    return 1;
  }
  if (Status written = key->writePem(positional[0]); !written) {
    err << written.error().message << '\n';
    return 1;
  }
  out << key->publicKeyBase64() << '\n';
  err << "private key written to " << positional[0] << "; keep it offline and never publish it\n";
  return 0;
}

// The payload with every package's sha256 and size taken from its file in `directory`.
Result<std::string> withPackageDigests(const std::string& payload, const std::filesystem::path& directory) {
  Result<CatalogPayload> decoded = decodeCatalogPayload(payload);
  if (!decoded) return Error{"signed catalog payload is invalid: " + decoded.error().message};
  for (auto& chain : decoded->chains) {
    for (auto& [platform, package] : chain.packages) {
      const std::string fileName = package.url.substr(package.url.rfind('/') + 1);
      Result<PackageDigest> digest = digestPackageFile(directory / fileName);
      if (!digest) return Error{"package " + fileName + " for " + chain.ticker + " " + platform + " is missing from " +
                                directory.string() + ": " + digest.error().message};
      package.sha256 = digest->sha256;
      package.size = digest->size;
    }
  }
  return encodeCatalogPayload(*decoded);
}

int sign(const std::map<std::string, std::string>& options, const std::string& payloadPath, std::ostream& out,
         std::ostream& err) {
  Result<SigningKey> key = SigningKey::readPem(options.at("key"));
  Result<std::string> payload = key ? readInput(payloadPath) : Result<std::string>(key.error());
  if (payload && options.count("packages")) payload = withPackageDigests(*payload, options.at("packages"));
  Result<std::string> envelope = payload ? signCatalog(*payload, *key, options.at("host")) : Result<std::string>(payload.error());
  if (!envelope) {
    err << envelope.error().message << '\n';
    return 1;
  }
  const Result<CatalogPayload> signed_ = decodeCatalogPayload(*payload);  // verified by signCatalog
  out << *envelope;
  err << "signed catalogue version " << signed_->version << " with " << signed_->chains.size() << " chains\n";
  return 0;
}

int verify(const std::map<std::string, std::string>& options, const std::string& catalogPath, std::ostream& out,
           std::ostream& err) {
  Result<std::string> document = readInput(catalogPath);
  Result<CatalogPayload> payload =
      document ? verifyCatalogEnvelope(*document, options.at("key"), options.at("host")) : Result<CatalogPayload>(document.error());
  if (!payload) {
    err << payload.error().message << '\n';
    return 1;
  }
  out << catalogSummary(*payload);
  return 0;
}

int signReleaseFile(const std::map<std::string, std::string>& options, const std::string& payloadPath, std::ostream& out,
                    std::ostream& err) {
  Result<SigningKey> key = SigningKey::readPem(options.at("key"));
  Result<std::string> payload = key ? readInput(payloadPath) : Result<std::string>(key.error());
  Result<std::string> envelope = payload ? signRelease(*payload, *key, options.at("host")) : Result<std::string>(payload.error());
  if (!envelope) {
    err << envelope.error().message << '\n';
    return 1;
  }
  out << *envelope;
  err << "signed " << releaseSummary(*decodeReleasePayload(*payload));  // verified by signRelease
  return 0;
}

int verifyReleaseFile(const std::map<std::string, std::string>& options, const std::string& releasePath, std::ostream& out,
                      std::ostream& err) {
  Result<std::string> document = readInput(releasePath);
  Result<ReleasePayload> payload =
      document ? verifyReleaseEnvelope(*document, options.at("key"), options.at("host")) : Result<ReleasePayload>(document.error());
  if (!payload) {
    err << payload.error().message << '\n';
    return 1;
  }
  out << releaseSummary(*payload);
  return 0;
}

// The --platform option's key, or this tool's own platform key.
Result<std::string> targetPlatform(const std::map<std::string, std::string>& options) {
  const auto given = options.find("platform");
  if (given == options.end()) return std::string(platformKey);
  if (!RE2::PartialMatch(given->second, platformKeyPattern())) return Error{"unknown platform key " + given->second};
  return given->second;
}

int pack(const std::map<std::string, std::string>& options, const std::vector<std::string>& positional, std::ostream& err) {
  Result<std::string> platform = targetPlatform(options);
  Status packed = platform ? packPackage(positional[0], positional[1], *platform) : Status(platform.error());
  if (!packed) {
    err << packed.error().message << '\n';
    return 1;
  }
  return 0;
}

int lint(const std::map<std::string, std::string>& options, const std::string& package, std::ostream& out,
         std::ostream& err) {
  CatalogChain chain;
  chain.ticker = options.at("ticker");
  chain.name = options.at("name");
  Result<std::string> platform = targetPlatform(options);
  Result<std::string> verdict = platform ? lintPackage(package, chain, *platform) : Result<std::string>(platform.error());
  if (!verdict) {
    err << verdict.error().message << '\n';
    return 1;
  }
  out << *verdict;
  return 0;
}

}  // namespace

int runPublishCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const std::string command = arguments.empty() ? "" : arguments[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << usage;
    return 0;
  }
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  if (command == "keygen" && parseOptions(arguments, 1, {}, options, positional) && positional.size() == 1) {
    return keygen(positional, out, err);
  }
  if (command == "sign" && parseOptions(arguments, 1, {"key", "host"}, options, positional, {"packages"}) &&
      positional.size() == 1) {
    return sign(options, positional[0], out, err);
  }
  if (command == "sign-release" && parseOptions(arguments, 1, {"key", "host"}, options, positional) && positional.size() == 1) {
    return signReleaseFile(options, positional[0], out, err);
  }
  if (command == "verify-release" && parseOptions(arguments, 1, {"key", "host"}, options, positional) &&
      positional.size() == 1) {
    return verifyReleaseFile(options, positional[0], out, err);
  }
  if (command == "pack" && parseOptions(arguments, 1, {}, options, positional, {"platform"}) && positional.size() == 2) {
    return pack(options, positional, err);
  }
  if (command == "lint" && parseOptions(arguments, 1, {"ticker", "name"}, options, positional, {"platform"}) &&
      positional.size() == 1) {
    return lint(options, positional[0], out, err);
  }
  if (command == "verify" && parseOptions(arguments, 1, {"key", "host"}, options, positional) && positional.size() == 1) {
    return verify(options, positional[0], out, err);
  }
  err << usage;
  return 2;
}

}  // namespace lanvex::publisher
