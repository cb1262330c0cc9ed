/*
 * Exercises the challenge reader, the header builder and the MD5 helper without a server. Parser
 * cases compare whole maps or exact error texts. Header cases mostly fix the client nonce, so that
 * the complete header can be compared as one string; where the nonce is random, a pattern checks
 * the layout instead. A change in field order, quoting or spacing therefore fails these tests,
 * even if a server would still accept the header.
 */
#include "rpc/digest_auth.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace lanvex {
namespace {

// The parser test and the RFC example test share this challenge. It names no algorithm, so the
// answer falls back to MD5.
constexpr const char* rfcChallenge =
    R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
    R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")";

// Whole maps are compared, so a parameter too many fails a case just as a missing or altered one
// does.
TEST(ParseDigestChallenge, ReadsParameters) {
  struct Case {
    const char* header;
    DigestChallenge expected;
  };
  // Among the cases, a second realm replaces the first, an empty opaque is kept as an entry, and
  // commas or equals signs inside quotes do not split a value.
  const Case cases[] = {
      {rfcChallenge,
       {{"realm", "testrealm@host.com"},
        {"qop", "auth,auth-int"},
        {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
        {"opaque", "5ccc069c403ebaf9f0171e9517f40e41"}}},
      // Scheme and names ignore case; values keep theirs.
      {R"(DIGEST REALM="Engine", NONCE="AbC", Algorithm=MD5-sess)",
       {{"realm", "Engine"}, {"nonce", "AbC"}, {"algorithm", "MD5-sess"}}},
      {"  \tdigest realm=engine , nonce = n1,qop=auth  ", {{"realm", "engine"}, {"nonce", "n1"}, {"qop", "auth"}}},
      // A backslash before a quote keeps both in the value; nothing is unescaped.
      {R"(Digest realm="say \"hi\"", nonce="n")", {{"realm", R"(say \"hi\")"}, {"nonce", "n"}}},
      {R"(Digest realm="a", nonce="n", realm="b")", {{"realm", "b"}, {"nonce", "n"}}},
      {R"(Digest realm="r", nonce="n", opaque="", stale=true)",
       {{"realm", "r"}, {"nonce", "n"}, {"opaque", ""}, {"stale", "true"}}},
      {R"(Digest realm="a,b=c", nonce="n")", {{"realm", "a,b=c"}, {"nonce", "n"}}},
      // Text that is no further name=value pair ends the parameters without an error.
      {R"(Digest realm="r", nonce="n", trailing junk)", {{"realm", "r"}, {"nonce", "n"}}},
      {R"(Digest realm="r", nonce="n",, ,)", {{"realm", "r"}, {"nonce", "n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const Result<DigestChallenge> parsed = parseDigestChallenge(c.header);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
  }
}

// Three errors are told apart: another or no scheme, a quoted value that never closes, and a realm
// or nonce that is absent or empty.
TEST(ParseDigestChallenge, RefusesUnusableChallenges) {
  struct Case {
    const char* header;
    const char* error;
  };
  const char* notOffered = "local RPC did not offer Digest authentication";
  const char* incomplete = "incomplete Digest challenge";
  // In the case where the realm ends in one backslash and a quote, that quote does not count as
  // closing and no other follows, so the challenge is malformed rather than incomplete.
  const Case cases[] = {
      {"", notOffered},
      {R"(Basic realm="engine")", notOffered},
      {"Digest", notOffered},
      {"  Digest   ", notOffered},
      {R"(Digestrealm="r", nonce="n")", notOffered},
      {R"(Digest realm="r", nonce="n)", "malformed Digest challenge"},
      {R"(Digest nonce="n", realm="r\")", "malformed Digest challenge"},
      {R"(Digest realm="", nonce="n")", incomplete},
      {R"(Digest realm="r")", incomplete},
      {R"(Digest realm="r", nonce=)", incomplete},
      // Any quote right after a backslash stays inside the value, even after a doubled backslash,
      // so here the realm swallows the nonce.
      {R"(Digest realm="r\\", nonce="n")", incomplete},
      // A parameter without a name stops the reading before the nonce.
      {R"(Digest realm="r", =x, nonce="n")", incomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const Result<DigestChallenge> parsed = parseDigestChallenge(c.header);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.error);
  }
}

// The challenge offers "auth,auth-int" and the answer takes auth, so the response covers nc and
// cnonce. The client nonce is the one in the RFC's example, which makes its published response
// reproducible.
TEST(Authorization, AnswersTheRfc2617Example) {
  const Result<DigestChallenge> challenge = parseDigestChallenge(rfcChallenge);
  ASSERT_TRUE(challenge);
  const Result<std::string> header =
      authorizationWithClientNonce({"Mufasa", "Circle Of Life"}, "GET", "/dir/index.html", *challenge, "0a4f113b");
  ASSERT_TRUE(header) << header.error().message;
  EXPECT_EQ(*header,
            R"(Digest username="Mufasa", realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
            R"(uri="/dir/index.html", response="6629fae49393a05397450978507c4ef1", algorithm=MD5, )"
            R"(opaque="5ccc069c403ebaf9f0171e9517f40e41", qop=auth, nc=00000001, cnonce="0a4f113b")");
}

// Expected responses computed independently: MD5(HA1:nonce:HA2), or with the MD5-SESS form of
// HA1 = MD5(MD5(user:realm:password):nonce:cnonce), for POST /json_rpc and client nonce c0ffee.
TEST(Authorization, CoversEachDigestForm) {
  struct Case {
    const char* name;
    DigestChallenge challenge;
    const char* expected;
  };
  // The first two cases expect the same response: neither "auth-int" nor "Auth" is an exact
  // "auth", and an empty algorithm counts as a missing one. These maps bypass the parser, so their
  // names must already be in lower case.
  const Case cases[] = {
      {"auth-int alone means no qop; empty opaque is not sent",
       {{"realm", "engine"}, {"nonce", "n0nce"}, {"qop", "auth-int"}, {"opaque", ""}},
       R"(Digest username="lanvex", realm="engine", nonce="n0nce", uri="/json_rpc", )"
       R"(response="8b75c8009473ef59de4f4e303e58f512", algorithm=MD5)"},
      {"qop offers are matched exactly",
       {{"realm", "engine"}, {"nonce", "n0nce"}, {"qop", "Auth, auth-int"}, {"algorithm", ""}},
       R"(Digest username="lanvex", realm="engine", nonce="n0nce", uri="/json_rpc", )"
       R"(response="8b75c8009473ef59de4f4e303e58f512", algorithm=MD5)"},
      {"md5-sess with qop auth",
       {{"realm", "engine"}, {"nonce", "n0nce"}, {"qop", " auth-int , auth "}, {"algorithm", "md5-sess"}},
       R"(Digest username="lanvex", realm="engine", nonce="n0nce", uri="/json_rpc", )"
       R"(response="e6be394001439a0f54917f119a5a3032", algorithm=MD5-SESS, qop=auth, nc=00000001, cnonce="c0ffee")"},
      {"md5-sess without qop uses the client nonce without sending it",
       {{"realm", "engine"}, {"nonce", "n0nce"}, {"algorithm", "MD5-SESS"}},
       R"(Digest username="lanvex", realm="engine", nonce="n0nce", uri="/json_rpc", )"
       R"(response="dde6174cfaf54cd0777944c4fb01a9dc", algorithm=MD5-SESS)"},
      {"a realm with an escaped quote goes back as received",
       {{"realm", R"(a\"b)"}, {"nonce", "n0nce"}},
       R"(Digest username="lanvex", realm="a\"b", nonce="n0nce", uri="/json_rpc", )"
       R"(response="45557e6a54855e39a9bde0d62335c653", algorithm=MD5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> header =
        authorizationWithClientNonce({"lanvex", "pw"}, "POST", "/json_rpc", c.challenge, "c0ffee");
    ASSERT_TRUE(header) << header.error().message;
    EXPECT_EQ(*header, c.expected);
  }
}

// The spelling of the offer does not matter: the name is upper-cased before the check, so both
// cases give the same message.
TEST(Authorization, RefusesOtherAlgorithms) {
  for (const char* name : {"SHA-256", "sha-256"}) {
    SCOPED_TRACE(name);
    const Result<std::string> header =
        authorization({"lanvex", "pw"}, "POST", "/json_rpc", {{"realm", "r"}, {"nonce", "n"}, {"algorithm", name}});
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().message, "unsupported Digest algorithm SHA-256");
  }
}

TEST(Authorization, DrawsAFreshClientNonceEachTime) {
  const DigestChallenge challenge{{"realm", "r"}, {"nonce", "n"}, {"qop", "auth"}};
  // The only capture group is the client nonce. The response can only be checked for its shape, 32
  // lower-case hexadecimal digits, because it changes with that nonce.
  const std::regex layout(R"re(Digest username="lanvex", realm="r", nonce="n", uri="/get_info", )re"
                          R"re(response="[0-9a-f]{32}", algorithm=MD5, qop=auth, nc=00000001, cnonce="([0-9a-f]{32})")re");
  // A set drops duplicates, so two entries after two calls show that the nonces differed.
  std::set<std::string> clientNonces;
  for (int call = 0; call < 2; ++call) {
    const Result<std::string> header = authorization({"lanvex", "pw"}, "POST", "/get_info", challenge);
    ASSERT_TRUE(header);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*header, match, layout)) << *header;
    // The match points into `header`, which ends with this round; the set keeps its own copy of
    // the text.
    clientNonces.insert(match[1]);
  }
  EXPECT_EQ(clientNonces.size(), 2u);
}

// The empty text and "abc" are RFC 1321 vectors. The third input has a zero byte in the middle and
// an explicit length of 3, which shows that hashing goes by length and does not stop at the zero.
TEST(Md5Hex, MatchesRfc1321Vectors) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

}  // namespace
}  // namespace lanvex
