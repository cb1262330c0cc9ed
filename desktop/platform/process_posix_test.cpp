#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace lanvex {
namespace {

class ChildProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanvex-process-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    log_ = directory_ / "child.log";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Runs a shell script as the child, with `arguments` as its positional parameters.
  Result<ChildProcess> startShell(const std::string& script, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> shellArguments{"-c", script, "sh"};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return ChildProcess::start("/bin/sh", shellArguments, log_);
  }

  // Runs a script to its end and returns how it ended.
  ProcessExit runShell(const std::string& script) {
    Result<ChildProcess> child = startShell(script);
    EXPECT_TRUE(child) << child.error().message;
    if (!child) return {};
    Result<ProcessExit> exit = child->wait();
    EXPECT_TRUE(exit) << exit.error().message;
    return exit ? *exit : ProcessExit{};
  }

  std::string logText() const {
    std::ifstream file(log_, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  std::filesystem::path directory_;
  std::filesystem::path log_;
};

TEST_F(ChildProcessTest, PassesTheArgumentListUnchanged) {
  const std::vector<std::string> arguments{"plain", "two words", "", "it's", "\"quoted\"", "back\\slash",
                                           "*",     "$HOME",     "a;b", "line\nbreak", "ünïcode"};
  // The kernel's copy of the child's argv: every argument, its program name first, each ending in NUL.
  const std::string script = "cat /proc/$$/cmdline";
  Result<ChildProcess> child = startShell(script, arguments);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait());
  std::string expected;
  for (const std::string& argument : std::vector<std::string>{"/bin/sh", "-c", script, "sh"}) {
    expected += argument + '\0';
  }
  for (const std::string& argument : arguments) expected += argument + '\0';
  EXPECT_EQ(logText(), expected);
}

TEST_F(ChildProcessTest, GivesTheChildOnlyNullInputAndTheLog) {
  // The launcher's own input holds data, and it has a descriptor open without close-on-exec:
  // neither may reach the child.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::write(pipeEnds[1], "launcher input\n", 15), 15);
  ::close(pipeEnds[1]);
  const int savedInput = ::dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(::dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
  ::close(pipeEnds[0]);
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);

  Result<ChildProcess> child = startShell("readlink /proc/$$/fd/0; cat; ls /proc/$$/fd");
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  ::close(leaky);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait());
  EXPECT_EQ(logText(), "/dev/null\n0\n1\n2\n");
}

TEST_F(ChildProcessTest, AppendsBothStreamsToTheLogAndCreatesItOwnerOnly) {
  ::mode_t previousMask = ::umask(0);
  Result<ChildProcess> child = startShell("echo out; echo err >&2; echo out again");
  ::umask(previousMask);
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait());
  struct stat status {};
  ASSERT_EQ(::stat(log_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  ASSERT_TRUE(runShell("echo second run").succeeded());
  EXPECT_EQ(logText(), "out\nerr\nout again\nsecond run\n");
}

TEST_F(ChildProcessTest, AppendsToALogOpenedByTheCaller) {
  { std::ofstream(log_) << "earlier line\n"; }
  Result<OutputLog> log = OutputLog::open(log_);
  ASSERT_TRUE(log) << log.error().message;
  for (const char* word : {"one", "two"}) {
    Result<ChildProcess> child = ChildProcess::start("/bin/echo", {word}, *log);
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait());
  }
  EXPECT_EQ(logText(), "earlier line\none\ntwo\n");
}

TEST_F(ChildProcessTest, ReportsExitStatusAndSignal) {
  const struct {
    std::string script;
    ProcessExit exit;
    std::string text;
  } cases[] = {
      {"exit 0", {false, 0, false}, "exit status 0"},
      {"exit 3", {false, 3, false}, "exit status 3"},
      {"exit 255", {false, 255, false}, "exit status 255"},
      {"kill -TERM $$", {true, SIGTERM, false}, "signal: terminated"},
      {"kill -KILL $$", {true, SIGKILL, false}, "signal: killed"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.script);
    const ProcessExit exit = runShell(testCase.script);
    EXPECT_EQ(exit, testCase.exit);
    EXPECT_EQ(exit.text(), testCase.text);
    EXPECT_EQ(exit.succeeded(), testCase.script == "exit 0");
  }
}

TEST_F(ChildProcessTest, KillFromAnotherThreadEndsTheWaitOfEveryWaiter) {
  Result<ChildProcess> child = startShell("exec sleep 60");
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_GT(child->pid(), 0);
  std::optional<Result<ProcessExit>> first;
  std::optional<Result<ProcessExit>> second;
  std::thread firstWaiter([&] { first = child->wait(); });
  std::thread secondWaiter([&] { second = child->wait(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the waiters block first
  child->kill();
  firstWaiter.join();
  secondWaiter.join();
  const ProcessExit killed{true, SIGKILL, false};
  ASSERT_TRUE(*first);
  ASSERT_TRUE(*second);
  EXPECT_EQ(**first, killed);
  EXPECT_EQ(**second, killed);

  child->kill();  // after the exit was collected: no effect
  Result<ProcessExit> again = child->wait();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, killed);
}

TEST_F(ChildProcessTest, AskingToEndLetsTheChildEndInItsOwnWay) {
  Result<ChildProcess> child = startShell("trap 'echo asked; exit 5' TERM; echo ready; while :; do sleep 0.05; done");
  ASSERT_TRUE(child) << child.error().message;
  // Asked only once its handler is in place, so its own way of ending shows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (logText().find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  child->askToEnd();
  Result<ProcessExit> exit = child->wait();
  ASSERT_TRUE(exit) << exit.error().message;
  EXPECT_EQ(*exit, (ProcessExit{false, 5, false})) << exit->text();
  EXPECT_NE(logText().find("asked"), std::string::npos);
  child->askToEnd();  // after the exit was collected: no effect
}

TEST_F(ChildProcessTest, KillingAnExitedChildKeepsItsOwnOutcome) {
  Result<ChildProcess> child = startShell("exit 7");
  ASSERT_TRUE(child) << child.error().message;
  // Wait until it has ended, without collecting it.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOWAIT), 0);
  child->kill();
  Result<ProcessExit> exit = child->wait();
  ASSERT_TRUE(exit) << exit.error().message;
  EXPECT_EQ(*exit, (ProcessExit{false, 7, false}));
}

TEST_F(ChildProcessTest, ReportsWhatCouldNotBeStarted) {
  const std::filesystem::path notExecutable = directory_ / "not-executable";
  { std::ofstream(notExecutable) << "#!/bin/sh\n"; }
  const struct {
    std::filesystem::path program;
    std::filesystem::path log;
    std::string message;
  } cases[] = {
      {directory_ / "missing", log_, "start " + (directory_ / "missing").string() + ": no such file or directory"},
      {notExecutable, log_, "start " + notExecutable.string() + ": permission denied"},
      {"/bin/sh", directory_ / "no-such-directory" / "child.log",
       "open " + (directory_ / "no-such-directory" / "child.log").string() + ": no such file or directory"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.program.string());
    Result<ChildProcess> child = ChildProcess::start(testCase.program, {}, testCase.log);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().message, testCase.message);
  }
}

TEST(ProcessExit, TextMatchesTheExitTextsOfMessages) {
  const struct {
    ProcessExit exit;
    std::string text;
  } cases[] = {
      {{false, 1, false}, "exit status 1"},
      {{false, static_cast<int>(0xC0000005u), false}, "exit status 0xc0000005"},
      {{false, 0xFFFF, false}, "exit status 65535"},
      {{false, 0x10000, false}, "exit status 0x10000"},
      {{true, SIGSEGV, true}, "signal: segmentation fault (core dumped)"},
      {{true, SIGINT, false}, "signal: interrupt"},
      {{true, 64, false}, "signal: signal 64"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.text);
    EXPECT_EQ(testCase.exit.text(), testCase.text);
  }
}

}  // namespace
}  // namespace lanvex
