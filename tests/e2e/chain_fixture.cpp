#include "e2e/chain_fixture.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "chain/runtime_state.h"

namespace lanvex::e2e {

namespace {

constexpr auto launcherStartLimit = std::chrono::seconds(20);

std::string manifestJson(const ChainManifest& manifest) {
  boost::json::array seeds;
  for (const auto& seed : manifest.seedNodes) seeds.emplace_back(seed);
  const boost::json::object object{
      {"schemaVersion", manifest.schemaVersion},       {"chainName", manifest.chainName},
      {"ticker", manifest.ticker},                     {"daemonExecutable", manifest.daemonExecutable},
      {"walletExecutable", manifest.walletExecutable}, {"p2pPort", manifest.p2pPort},
      {"seedNodes", std::move(seeds)},                 {"decimalPlaces", manifest.decimalPlaces},
  };
  return boost::json::serialize(object);
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace

std::filesystem::path freshTemporaryDirectory() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string label = test ? std::string(test->test_suite_name()) + "." + test->name() : "chain";
  // A parameterised test's names hold slashes, which would name folders that do not exist.
  std::replace(label.begin(), label.end(), '/', '-');
  std::string pattern = (std::filesystem::temp_directory_path() / ("lanvex-e2e-" + label + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary directory for " << label;
  return std::filesystem::weakly_canonical(pattern);
}

void copyProgram(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) ADD_FAILURE() << "copy " << from << " to " << to << ": " << error.message();
  std::filesystem::permissions(to, std::filesystem::perms::owner_all, error);
}

RuntimeTimings shortRuntimeTimings() {
  using namespace std::chrono_literals;
  RuntimeTimings timings;
  timings.pollPeriod = 200ms;
  timings.walletReadyWait = 10s;
  timings.walletReadyRetry = 50ms;
  timings.walletStopLimit = 500ms;
  timings.nodeStopLimit = 800ms;
  timings.rpcExchangeTimeout = 5s;
  timings.shutdownRouteDelay = 10ms;
  return timings;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int occurrences(const std::filesystem::path& path, std::string_view needle) {
  const std::string text = fileText(path);
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

ChainDirectory::ChainDirectory() : root_(freshTemporaryDirectory()) {
  manifest_.schemaVersion = 1;
  manifest_.chainName = "Simulated Chain";
  manifest_.ticker = "SIM";
  manifest_.daemonExecutable = std::string(nodeEngineName);
  manifest_.walletExecutable = std::string(walletEngineName);
  const auto port = availablePort();
  if (!port) ADD_FAILURE() << port.error().message;
  manifest_.p2pPort = port ? *port : 18080;
  manifest_.seedNodes = {"seed.example.org:" + std::to_string(manifest_.p2pPort)};
  manifest_.decimalPlaces = 12;

  copyProgram(LANVEX_LAUNCHER_PATH, launcher());
  writeFile(manifestFile(), manifestJson(manifest_));
  std::filesystem::create_directory(binDir());
  copyProgram(LANVEX_SIM_ENGINE_PATH, binDir() / nodeEngineName);
  copyProgram(LANVEX_SIM_ENGINE_PATH, binDir() / walletEngineName);
  setFaults("");
}

ChainDirectory::~ChainDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ChainDirectory::setFaults(const std::string& lines) const {
  // Written beside and renamed into place, so an engine never reads half a file.
  const auto partial = faultFile().string() + ".partial";
  writeFile(partial, lines);
  std::filesystem::rename(partial, faultFile());
}

std::vector<RunningProgram> runningProgramsUnder(const std::filesystem::path& directory) {
  const std::string prefix = directory.string() + "/";
  std::vector<RunningProgram> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has ended (a zombie included) has no program link any more.
    std::error_code unreadable;
    const auto program = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
    if (unreadable || program.string().rfind(prefix, 0) != 0) continue;
    found.push_back({static_cast<pid_t>(std::stol(name)), program.string()});
  }
  return found;
}

std::vector<RunningProgram> ChainDirectory::runningPrograms() const { return runningProgramsUnder(root_); }

pid_t ChainDirectory::engineProcess(std::string_view name) const {
  const std::filesystem::path program = binDir() / std::string(name);
  for (const auto& running : runningPrograms()) {
    if (running.program == program.string()) return running.pid;
  }
  return 0;
}

std::vector<std::string> commandLineOf(pid_t pid) {
  const std::string text = fileText("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return arguments;
}

std::string argumentAfter(const std::vector<std::string>& arguments, std::string_view flag) {
  const auto found = std::find(arguments.begin(), arguments.end(), flag);
  return found == arguments.end() || found + 1 == arguments.end() ? std::string() : *(found + 1);
}

std::unique_ptr<LauncherRun> LauncherRun::launch(const std::filesystem::path& program, const std::filesystem::path& logFile,
                                                 const std::vector<std::string>& arguments) {
  auto process = ChildProcess::start(program, arguments, logFile);
  if (!process) {
    ADD_FAILURE() << process.error().message;
    return nullptr;
  }
  return std::unique_ptr<LauncherRun>(new LauncherRun(std::move(*process), logFile));
}

std::unique_ptr<LauncherRun> LauncherRun::start(const std::filesystem::path& program, const std::filesystem::path& logFile,
                                                const std::vector<std::string>& arguments) {
  auto run = launch(program, logFile, arguments);
  if (!run) return nullptr;
  const std::regex address(R"(Dashboard: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))");
  eventually(
      [&] {
        std::smatch match;
        const std::string text = run->log();
        if (std::regex_search(text, match, address)) {
          run->port_ = static_cast<std::uint16_t>(std::stoi(match[1].str()));
          run->token_ = match[2].str();
          return true;
        }
        return run->exit_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      },
      launcherStartLimit);
  return run;
}

LauncherRun::LauncherRun(ChildProcess process, std::filesystem::path logFile)
    : process_(std::move(process)), pid_(static_cast<pid_t>(process_.pid())), logFile_(std::move(logFile)) {
  exit_ = std::async(std::launch::async, [this] { return process_.wait(); }).share();
}

LauncherRun::~LauncherRun() {
  process_.kill();
  exit_.wait();
}

testing::HttpReply LauncherRun::get(const std::string& target) const {
  return dashboardRequest(port_, token_, "GET", target);
}

testing::HttpReply LauncherRun::post(const std::string& target, const std::string& body,
                                     const std::map<std::string, std::string>& headers) const {
  return dashboardRequest(port_, token_, "POST", target, body, headers);
}

boost::json::object LauncherRun::status() const { return jsonBody(get("/api/status")); }

std::optional<boost::json::object> LauncherRun::waitForStatus(
    const std::function<bool(const boost::json::object&)>& condition, std::chrono::milliseconds limit) const {
  boost::json::object last;
  if (!eventually(
          [&] {
            last = status();
            return !last.empty() && condition(last);
          },
          limit)) {
    return std::nullopt;
  }
  return last;
}

void LauncherRun::signal(int signalNumber) const { ::kill(pid_, signalNumber); }

std::optional<ProcessExit> LauncherRun::waitForExit(std::chrono::milliseconds limit) {
  if (exit_.wait_for(limit) != std::future_status::ready) return std::nullopt;
  const Result<ProcessExit>& outcome = exit_.get();
  if (!outcome) {
    ADD_FAILURE() << outcome.error().message;
    return std::nullopt;
  }
  return *outcome;
}

testing::HttpReply dashboardRequest(std::uint16_t port, const std::string& token, const std::string& method,
                                    const std::string& target, const std::string& body,
                                    std::map<std::string, std::string> headers) {
  headers.emplace("X-Lanvex-Token", token);
  if (method != "GET") {
    headers.emplace("Origin", "http://127.0.0.1:" + std::to_string(port));
    headers.emplace("Content-Type", "application/json");
  }
  try {
    return testing::sendRequest(port, method, target, headers, body);
  } catch (const std::exception&) {
    return {};
  }
}

boost::json::object jsonObject(std::string_view text) {
  boost::system::error_code error;
  const boost::json::value value = boost::json::parse(text, error);
  if (error || !value.is_object()) return {};
  return value.get_object();
}

std::string textMember(const boost::json::object& object, std::string_view key) {
  const boost::json::value* member = object.if_contains(key);
  return member && member->is_string() ? std::string(member->get_string()) : std::string();
}

bool flag(const boost::json::object& status, std::string_view key) {
  const auto* member = status.if_contains(key);
  return member && member->is_bool() && member->get_bool();
}

double number(const boost::json::object& status, std::string_view key) {
  const auto* member = status.if_contains(key);
  return member && member->is_number() ? member->to_number<double>() : -1;
}

http::Response postThroughRoutes(const http::RouteSet& routes, const std::string& token, const std::string& path,
                                 const std::string& body) {
  http::Request request;
  request.method = "POST";
  request.target = path;
  request.path = path;
  request.host = "127.0.0.1:9";
  request.headers = {{"X-Lanvex-Token", token}, {"Origin", "http://127.0.0.1:9"}};
  request.body = body;
  http::Response response;
  (*routes.pick(request).handler)(request, response);
  return response;
}

std::string passwordBody(std::string_view password, std::optional<std::string_view> seed) {
  boost::json::object body{{"password", password}};
  if (seed) body["seed"] = *seed;
  return boost::json::serialize(body);
}

void ChainTest::SetUp() { useFreshChain(); }

void ChainTest::useFreshChain() {
  chain_ = std::make_unique<ChainDirectory>();
  ::setenv("LANVEX_SIM_TIME_SCALE", std::string(simulatedTimeScale).c_str(), 1);
  ::setenv("LANVEX_SIM_FAULT_FILE", chain_->faultFile().c_str(), 1);
  ::setenv("LANVEX_NO_BROWSER", "1", 1);
  ::setenv("LANVEX_DATA_DIR", chain_->dataDir().c_str(), 1);
  // The manifest's port was free when the chain was laid out; no override moves it elsewhere.
  ::unsetenv("LANVEX_P2P_PORT");
}

void ChainTest::TearDown() {
  releaseChain();
  // An engine killed in the last moment of a stop may need a few milliseconds to be gone.
  std::vector<RunningProgram> left;
  eventually(
      [&] {
        left = chain_->runningPrograms();
        return left.empty();
      },
      std::chrono::seconds(1));
  for (const auto& program : left) {
    ADD_FAILURE() << "process " << program.pid << " (" << program.program << ") outlived the test";
    ::kill(program.pid, SIGKILL);
  }
  eventually([&] { return chain_->runningPrograms().empty(); }, std::chrono::seconds(5));
  chain_.reset();
  for (const char* name : {"LANVEX_SIM_TIME_SCALE", "LANVEX_SIM_FAULT_FILE", "LANVEX_NO_BROWSER", "LANVEX_DATA_DIR"}) {
    ::unsetenv(name);
  }
}

}  // namespace lanvex::e2e
