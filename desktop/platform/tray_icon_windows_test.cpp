// The tray icon on the hidden window: its commands, as the shell and its menu send them, run on
// the icon's own thread, and its state is asked for without a click.
#include "platform/tray_icon_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/system_stop_requests.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;

// The hidden window of this process.
HWND ownHiddenWindow() {
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, hiddenWindowClassName, nullptr)) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> commands;
  int stateReads = 0;
  bool onWindowThread = false;
  DWORD windowThread = 0;

  std::function<void()> note(std::string command) {
    return [this, command] {
      std::lock_guard lock(mutex);
      commands.push_back(command);
      onWindowThread = onWindowThread || GetCurrentThreadId() == windowThread;
      changed.notify_all();
    };
  }
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, condition);
  }
};

TEST(WindowsTrayIcon, TheShellsAndTheMenusMessagesRunTheCommandsOffTheWindowsThread) {
  Heard heard;
  SystemStopRequests requests([] {}, 1s);
  ASSERT_EQ(requests.failure(), "");
  const HWND window = ownHiddenWindow();
  ASSERT_NE(window, nullptr);
  heard.windowThread = GetWindowThreadProcessId(window, nullptr);

  TrayIconCommands commands;
  commands.state = [&heard] {
    std::lock_guard lock(heard.mutex);
    ++heard.stateReads;
    heard.changed.notify_all();
    return TrayIconState{"Lanvex · library", false};
  };
  // The notices are asked for with the state; the first answer has one to show.
  int balloonReads = 0;
  commands.balloons = [&heard, &balloonReads] {
    std::lock_guard lock(heard.mutex);
    return ++balloonReads == 1 ? std::vector<TrayBalloon>{{"Block found", "Chain X: your miner found a block."}}
                               : std::vector<TrayBalloon>{};
  };
  commands.openDashboard = heard.note("open");
  commands.stopMining = heard.note("stop mining");
  commands.quit = heard.note("quit");
  requests.showTrayIcon(std::move(commands));

  // Read at once, then again a few seconds later without anything sent.
  EXPECT_TRUE(heard.waitFor([&] { return heard.stateReads >= 2; }));
  {
    std::lock_guard lock(heard.mutex);
    EXPECT_GE(balloonReads, 2);
  }

  ASSERT_TRUE(PostMessageW(window, trayCallbackMessage, 1, WM_LBUTTONDBLCLK));
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, trayOpenDashboard, 0));
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, trayStopMining, 0));
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, trayQuit, 0));
  // Not one of the icon's: nothing runs.
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, 77, 0));
  ASSERT_TRUE(heard.waitFor([&] { return heard.commands.size() >= 4; }));
  EXPECT_EQ(heard.commands, (std::vector<std::string>{"open", "open", "stop mining", "quit"}));
  EXPECT_FALSE(heard.onWindowThread);
}

TEST(WindowsTrayIcon, TheTaskbarMadeAgainAndTheEndOfTheObjectAreTakenInStride) {
  Heard heard;
  {
    SystemStopRequests requests([] {}, 1s);
    const HWND window = ownHiddenWindow();
    ASSERT_NE(window, nullptr);
    TrayIconCommands commands;
    commands.state = [&heard] {
      std::lock_guard lock(heard.mutex);
      ++heard.stateReads;
      heard.changed.notify_all();
      return TrayIconState{std::string(300, 'x'), true};
    };
    requests.showTrayIcon(std::move(commands));
    ASSERT_TRUE(heard.waitFor([&] { return heard.stateReads >= 1; }));
    // Explorer started again: the icon is added anew, and the window goes on serving.
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // Commands without a callback are skipped.
    ASSERT_TRUE(PostMessageW(window, WM_COMMAND, trayQuit, 0));
    EXPECT_EQ(SendMessageW(window, WM_NULL, 0, 0), 0);
  }
  // The window and the icon's thread are gone with the object.
  EXPECT_EQ(ownHiddenWindow(), nullptr);
}

TEST(WindowsTrayIcon, ABalloonChangesTheBalloonAloneAndFitsTheShellsRoom) {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  wcscpy_s(icon.szTip, L"Lanvex · Chain X · Node ready");

  const NOTIFYICONDATAW plain = balloonData(icon, {"Payment received", "Chain X: 1.25 CHX received."});
  EXPECT_EQ(plain.uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(plain.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_EQ(plain.uID, 1u);
  EXPECT_EQ(std::wstring(plain.szInfoTitle), L"Payment received");
  EXPECT_EQ(std::wstring(plain.szInfo), L"Chain X: 1.25 CHX received.");
  EXPECT_EQ(std::wstring(plain.szTip), L"Lanvex · Chain X · Node ready");

  // Longer than the shell takes: cut at its room, never inside a surrogate pair.
  std::string pairs;
  for (int i = 0; i < 200; ++i) pairs += "𝔸";
  const NOTIFYICONDATAW cut = balloonData(icon, {std::string(100, 't'), "a" + pairs});
  EXPECT_EQ(std::wstring(cut.szInfoTitle), std::wstring(trayBalloonTitleLimit, L't'));
  const std::wstring text(cut.szInfo);
  EXPECT_EQ(text.size(), trayBalloonTextLimit);
  EXPECT_TRUE(IS_LOW_SURROGATE(text.back()));
  EXPECT_EQ(balloonData(icon, {"x", pairs}).szInfo[trayBalloonTextLimit - 1], L'\0') << "a pair that would not fit whole is left out";
}

}  // namespace
}  // namespace lanvex
