// The server when the system will not make another thread: something only POSIX lets a test
// bring about, by capping the process's address space.
#include "http/server.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "http/protections.h"
#include "support/http_test_client.h"

namespace lanvex::http {
namespace {

using testing::sendRequest;

// With the address space held to what the process uses now, no thread stack fits any more.
// Call it after mallopt(M_ARENA_MAX, 1), before any thread allocates: one heap for every thread,
// so that no thread's first allocation needs a heap of its own.
void refuseNewThreadStacks() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{now + (1u << 20), now + (1u << 20)};
  ::setrlimit(RLIMIT_AS, &limit);
}

TEST(ServerThreads, AThreadThatCannotBeMadeIsAnErrorNotTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mallopt(M_ARENA_MAX, 1);
        auto serving = Server::listen("127.0.0.1", 0);
        auto idle = Server::listen("127.0.0.1", 0);
        if (!serving || !idle || !(*serving)->start([](Request&, Response& response) { response.body = "ok"; })) {
          std::_Exit(2);
        }
        refuseNewThreadStacks();
        // A server whose thread cannot be made says so.
        const Status started = (*idle)->start([](Request&, Response&) {});
        std::fprintf(stderr, "start: %s\n", started ? "ok" : started.error().message.c_str());
        // A request for which no handler thread can be had is refused, with the security headers.
        const auto reply = sendRequest((*serving)->port(), "GET", "/");
        bool headers = true;
        Response protectedAnswer;
        setSecurityHeaders(protectedAnswer);
        for (const auto& [name, value] : protectedAnswer.headers) headers = headers && reply.header(name) == value;
        std::fprintf(stderr, "request: %d %s\n", reply.status, headers ? "headers" : "no headers");
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "start: cannot start a thread: resource temporarily unavailable\nrequest: 503 headers");
}

}  // namespace
}  // namespace lanvex::http
