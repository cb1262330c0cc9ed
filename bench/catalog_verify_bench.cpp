// Times the verification and validation of a 1000-chain catalogue (about 1 MiB of payload) beside
// the bare Ed25519 check of the same payload and signature in the same process: that check hashes
// the payload once and is the floor that everything else is measured against.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

#include <openssl/evp.h>

#include "catalog/catalog.h"
#include "signing_key.h"
#include "util/base64.h"
#include "util/json_write.h"

#include <boost/json/value.hpp>

namespace {

// The processor time this thread has used, which other load on a shared machine does not inflate
// the way it inflates the wall clock.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median of `rounds` timings of `work`, in milliseconds of this thread's processor time.
double medianMilliseconds(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const double start = threadMilliseconds();
    work();
    times.push_back(threadMilliseconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A large catalogue of about 1 MiB: every chain with a description and packages for three
// platforms.
std::string largePayload() {
  boost::json::array chains;
  for (int i = 0; i < 1000; ++i) {
    char ticker[16];
    std::snprintf(ticker, sizeof ticker, "C%04d", i);
    std::string lower = ticker;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    boost::json::object packages;
    for (const char* platform : {"linux-amd64", "windows-amd64", "darwin-arm64"}) {
      packages[platform] = {{"url", "https://publisher.test/pow/catalog/v1/packages/" + lower + "-" + platform + "-1.4.2.tar.gz"},
                            {"sha256", std::string(64, 'c')},
                            {"size", 123456789}};
    }
    chains.push_back({{"id", "0123456789abcdef"},
                      {"name", std::string("Benchmark chain ") + ticker},
                      {"ticker", ticker},
                      {"color", "#3a7bd5"},
                      {"description", std::string(160, 'd')},
                      {"status", "live"},
                      {"mobileWalletUrl", "https://publisher.test/pow/" + lower + "/mine/"},
                      {"packages", packages}});
  }
  return lanvex::json::encode(
      {{"schemaVersion", 1}, {"version", 9}, {"generatedAt", "2026-01-02T03:04:05Z"}, {"chains", chains}});
}

}  // namespace

int main() {
  const auto key = lanvex::publisher::SigningKey::fromSeed(std::string(32, '\x2a')).value();
  const std::string payload = largePayload();
  const std::string signature = key.sign(payload).value();
  const std::string publicKey = key.publicKeyBase64();
  const std::string envelope = R"({"schemaVersion":1,"payload":")" + lanvex::encodeBase64(payload) +
                               R"(","signature":")" + lanvex::encodeBase64(signature) + "\"}";
  if (!lanvex::verifyCatalogEnvelope(envelope, publicKey, "publisher.test")) {
    std::fprintf(stderr, "the benchmark catalogue does not verify\n");
    return 1;
  }

  const std::string rawKey = *lanvex::decodeBase64(publicKey);
  const auto bareCheck = [&] {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(rawKey.data()), rawKey.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey);
    const int verified = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                          reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    if (verified != 1) std::abort();
  };
  const auto fullCheck = [&] {
    if (!lanvex::verifyCatalogEnvelope(envelope, publicKey, "publisher.test")) std::abort();
  };

  constexpr int rounds = 41;
  // Alternate the two so that frequency changes and other load fall on both alike.
  std::vector<double> floors, fulls;
  for (int i = 0; i < 5; ++i) {
    floors.push_back(medianMilliseconds(rounds, bareCheck));
    fulls.push_back(medianMilliseconds(rounds, fullCheck));
  }
  std::sort(floors.begin(), floors.end());
  std::sort(fulls.begin(), fulls.end());
  const double floor = floors[2];
  const double full = fulls[2];
  std::printf("catalogue: 1000 chains, payload %zu bytes, envelope %zu bytes\n", payload.size(), envelope.size());
  std::printf("times are this thread's processor time (the wall clock equals it on an idle machine)\n");
  std::printf("bare Ed25519 check (floor):           median %.2f ms\n", floor);
  std::printf("verifyCatalogEnvelope (all rules):    median %.2f ms\n", full);
  // Where the time goes, stage by stage, on the same bytes.
  const auto payloadRecord = lanvex::decodeCatalogPayload(payload).value();
  const std::string payloadText = lanvex::encodeBase64(payload);
  std::printf("  of which: envelope JSON %.2f ms, Base64 %.2f ms, payload JSON %.2f ms, rules %.2f ms\n",
              medianMilliseconds(rounds, [&] { (void)lanvex::decodeCatalogEnvelope(envelope); }),
              medianMilliseconds(rounds, [&] { (void)lanvex::decodeBase64(payloadText); }),
              medianMilliseconds(rounds, [&] { (void)lanvex::decodeCatalogPayload(payload); }),
              medianMilliseconds(rounds, [&] { (void)lanvex::validateCatalog(payloadRecord, "publisher.test"); }));
  std::printf("ratio to the floor: %.2fx   (goals: at most 10 ms and at most 3x the floor)\n", full / floor);
  return 0;
}
