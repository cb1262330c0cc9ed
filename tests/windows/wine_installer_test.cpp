// The Windows installer under Wine, for a user of its own: a Wine prefix made for the test (a
// fresh user profile, whose desktop and documents Wine links to a home folder of the test's own).
// A silent install, the installed launcher started, a silent install over it that stops it in
// order, and a silent uninstall that leaves the user's data and nothing else.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"
#include "windows/wine_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto settleLimit = 90s;
const std::string uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lanvex";
const std::string runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::filesystem::path installer() { return windowsProgram(LANVEX_WINDOWS_INSTALLER_NAME); }

// An environment variable set for the test's life and given back its former value after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

std::int64_t modificationNanoseconds(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

std::set<std::string> namesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) names.insert(entry.path().filename().string());
  return names;
}

std::uintmax_t bytesUnder(const std::filesystem::path& directory) {
  std::uintmax_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

class WineInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(installer())) {
      GTEST_SKIP() << "the Windows build made no installer (makensis was not found): " << installer();
    }
    std::filesystem::create_directories(home());
  }

  void TearDown() override {
    launcher_.reset();
    // Whatever still runs in the test's own prefix, and only there; its server writes the
    // prefix's registry as it ends, before the folder goes.
    (void)shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
  }

  std::filesystem::path prefix() const { return work_.path() / "prefix"; }
  std::filesystem::path home() const { return work_.path() / "home"; }

  // The user's profile in the prefix, made with the prefix; then where the installer puts things.
  std::filesystem::path profile() const {
    for (const auto& name : namesIn(prefix() / "drive_c" / "users")) {
      if (name != "Public") return prefix() / "drive_c" / "users" / name;
    }
    return {};
  }
  std::string windowsProfile() const { return "C:\\users\\" + profile().filename().string(); }
  std::filesystem::path installDir() const { return profile() / "AppData" / "Local" / "Programs" / "Lanvex"; }
  std::string windowsInstallDir() const { return windowsProfile() + "\\AppData\\Local\\Programs\\Lanvex"; }
  std::filesystem::path dataDir() const { return profile() / "AppData" / "Roaming" / "Lanvex"; }
  std::filesystem::path startMenuEntry() const {
    return profile() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Lanvex.lnk";
  }
  // Wine links the profile's desktop to the home folder.
  std::filesystem::path desktopShortcut() const { return profile() / "Desktop" / "Lanvex.lnk"; }

  // Runs a shell command line in the test's environment; answers its exit status.
  static int shell(const std::string& line) {
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs a Windows program under Wine, its output kept in `output`; answers its exit status.
  int run(const std::string& programAndArguments, const std::filesystem::path& output) const {
    return shell("'" LANVEX_WINE_RUN "' " + programAndArguments + " >'" + output.string() + "' 2>&1 </dev/null");
  }
  int runInstaller() const { return run("'" + windowsPath(installer()) + "' /S", work_.path() / "installer.out"); }

  // The values of a registry key as `reg query` lists them (name to data); nothing when there is no such key.
  std::optional<std::map<std::string, std::string>> registryValues(const std::string& key) const {
    const auto output = work_.path() / "reg.out";
    if (run("reg query '" + key + "'", output) != 0) return std::nullopt;
    std::map<std::string, std::string> values;
    std::istringstream lines(fileText(output));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // "    NAME    REG_TYPE    DATA"
      const std::size_t type = line.find("    REG_");
      if (line.rfind("    ", 0) != 0 || type == std::string::npos) continue;
      const std::size_t data = line.find("    ", type + 4);
      values[line.substr(4, type - 4)] = data == std::string::npos ? std::string() : line.substr(data + 4);
    }
    return values;
  }

  testing::TemporaryDirectory work_{"lanvex-wine-installer"};
  ScopedVariable prefixVariable_{"WINEPREFIX", prefix().string()};
  ScopedVariable homeVariable_{"HOME", home().string()};
  ScopedVariable userDirsVariable_{"XDG_CONFIG_HOME", (home() / ".config").string()};
  // Wine's menu builder would mirror the Start-menu entry into the Linux desktop's menus.
  ScopedVariable overridesVariable_{"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe="};
  ScopedVariable noBrowserVariable_{"LANVEX_NO_BROWSER", "1"};
  std::unique_ptr<LauncherRun> launcher_;
};

TEST_F(WineInstaller, InstallsOverARunningLauncherAndUninstallsAllButTheUsersData) {
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runInstaller(), 0) << fileText(work_.path() / "installer.out");
  ASSERT_FALSE(profile().empty());
  say("installed in " + windowsInstallDir());

  const auto licences = windowsProgram("licences");
  EXPECT_EQ(namesIn(installDir()),
            (std::set<std::string>{"lanvex.exe", "lanvex-publish.exe", "licences", "uninstall.exe"}));
  EXPECT_EQ(namesIn(installDir() / "licences"), namesIn(licences));
  EXPECT_FALSE(namesIn(licences).empty());
  EXPECT_EQ(namesIn(licences).count("googletest.txt"), 0u);
  for (const char* program : {"lanvex.exe", "tools/publisher/lanvex-publish.exe"}) {
    const auto installed = installDir() / std::filesystem::path(program).filename();
    EXPECT_EQ(fileText(installed), fileText(windowsProgram(program))) << installed;
  }
  // Each shortcut starts the installed launcher, whose path it holds as Windows names it.
  for (const auto& shortcut : {startMenuEntry(), desktopShortcut()}) {
    EXPECT_NE(fileText(shortcut).find(windowsInstallDir() + "\\lanvex.exe"), std::string::npos) << shortcut;
  }

  const auto entry = registryValues(uninstallKey);
  ASSERT_TRUE(entry) << "no " << uninstallKey;
  const std::string uninstaller = "\"" + windowsInstallDir() + "\\uninstall.exe\"";
  const std::map<std::string, std::string> expected{
      {"DisplayName", "Lanvex"},
      {"DisplayVersion", LANVEX_VERSION},
      {"Publisher", "Lanvex"},
      {"DisplayIcon", windowsInstallDir() + "\\lanvex.exe,0"},
      {"InstallLocation", windowsInstallDir()},
      {"UninstallString", uninstaller},
      {"QuietUninstallString", uninstaller + " /S"},
      {"NoModify", "0x1"},
      {"NoRepair", "0x1"},
  };
  for (const auto& [name, data] : expected) EXPECT_EQ(entry->count(name) ? entry->at(name) : "(missing)", data) << name;
  const double estimatedKiB = entry->count("EstimatedSize") ? std::stoul(entry->at("EstimatedSize"), nullptr, 16) : 0;
  EXPECT_NEAR(estimatedKiB, static_cast<double>(bytesUnder(installDir())) / 1024, 16);

  // The installed manager runs on the user's data in %APPDATA%\Lanvex, where the user keeps
  // something of their own besides.
  // Started by its Windows path, as the Start-menu entry starts it (Wine would name the program by
  // the Z: drive otherwise).
  launcher_ = LauncherRun::start(LANVEX_WINE_RUN, work_.path() / "launcher.log", {windowsInstallDir() + "\\lanvex.exe"});
  ASSERT_TRUE(launcher_ && launcher_->port() != 0) << (launcher_ ? launcher_->log() : "not started");
  EXPECT_EQ(launcher_->get("/api/status").status, 200);
  ASSERT_TRUE(std::filesystem::exists(dataDir() / "dashboard-address"));
  testing::writeFile(dataDir() / "wallet-notes.txt", "the user's own\n");
  say("installed lanvex.exe serves its dashboard on port " + std::to_string(launcher_->port()));

  // A launcher run from elsewhere, as a chain's own download is, holds none of the installation's
  // files: it keeps running.
  std::filesystem::create_directories(work_.path() / "elsewhere");
  std::filesystem::copy_file(installDir() / "lanvex.exe", work_.path() / "elsewhere" / "lanvex.exe");
  std::unique_ptr<LauncherRun> elsewhere;
  {
    ScopedVariable dataVariable("LANVEX_MANAGER_DATA_DIR", windowsPath(work_.path() / "elsewhere-data"));
    elsewhere = startUnderWine(work_.path() / "elsewhere" / "lanvex.exe", work_.path() / "elsewhere.log");
  }
  ASSERT_TRUE(elsewhere && elsewhere->port() != 0) << (elsewhere ? elsewhere->log() : "not started");

  // Installing again over the installed one: it stops in order (it takes its address back, which
  // only a stop in order does) and every program is replaced, the one that ran too. The user's
  // choice against a desktop shortcut stands.
  const auto launcherWritten = modificationNanoseconds(installDir() / "lanvex.exe");
  testing::writeFile(installDir() / "lanvex-publish.exe", "an older version\n");
  testing::writeFile(installDir() / "licences" / "no-longer-shipped.txt", "an older version's licence\n");
  std::filesystem::remove(desktopShortcut());
  ASSERT_EQ(runInstaller(), 0) << fileText(work_.path() / "installer.out");
  const auto exit = launcher_->waitForExit(settleLimit);
  ASSERT_TRUE(exit) << "the launcher still runs after the installer has ended\n" << launcher_->log();
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher_->log();
  EXPECT_FALSE(std::filesystem::exists(dataDir() / "dashboard-address"));
  EXPECT_NE(modificationNanoseconds(installDir() / "lanvex.exe"), launcherWritten);
  EXPECT_EQ(fileText(installDir() / "lanvex.exe"), fileText(windowsProgram("lanvex.exe")));
  EXPECT_EQ(fileText(installDir() / "lanvex-publish.exe"),
            fileText(windowsProgram("tools/publisher/lanvex-publish.exe")));
  EXPECT_FALSE(std::filesystem::exists(desktopShortcut()));
  EXPECT_EQ(namesIn(installDir() / "licences"), namesIn(licences)) << "an older version's licence is left";
  EXPECT_EQ(fileText(dataDir() / "wallet-notes.txt"), "the user's own\n");
  EXPECT_EQ(elsewhere->get("/api/status").status, 200) << "the launcher run from elsewhere was stopped\n" << elsewhere->log();
  say("installed again over the running launcher: it stopped in order (" + exit->text() +
      "), its programs replaced; the one run from elsewhere runs on");
  elsewhere.reset();

  // The uninstaller, with a desktop shortcut and a start at login to take along. It runs on as a
  // copy of itself in %TEMP%, which has ended once the prefix's server has.
  std::filesystem::copy_file(startMenuEntry(), desktopShortcut());
  const auto dataKept = namesIn(dataDir());
  ASSERT_EQ(run("reg add '" + runKey + "' /v Lanvex /d '\"" + windowsInstallDir() + "\\lanvex.exe\" --at-login' /f",
                work_.path() / "reg-add.out"),
            0);
  ASSERT_EQ(run("'" + windowsInstallDir() + "\\uninstall.exe' /S", work_.path() / "uninstaller.out"), 0);
  ASSERT_EQ(shell("timeout 120 wineserver -w"), 0) << "the uninstaller's copy did not end";
  for (const auto& name : namesIn(installDir())) ADD_FAILURE() << "left in the installation folder: " << name;
  EXPECT_FALSE(std::filesystem::exists(installDir()));
  EXPECT_FALSE(std::filesystem::exists(startMenuEntry()));
  EXPECT_FALSE(std::filesystem::exists(desktopShortcut()));
  EXPECT_FALSE(registryValues(uninstallKey)) << uninstallKey << " is still there";
  const auto loginStart = registryValues(runKey);
  EXPECT_TRUE(!loginStart || loginStart->count("Lanvex") == 0) << "the start at login is still there";
  EXPECT_EQ(namesIn(dataDir()), dataKept);
  EXPECT_EQ(fileText(dataDir() / "wallet-notes.txt"), "the user's own\n");
  say("uninstalled: " + windowsProfile() + "\\AppData\\Roaming\\Lanvex kept, nothing else left; " +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()) +
      " s in all");
}

}  // namespace
}  // namespace lanvex::e2e
