// The notification-area icon of the launcher's hidden window (SystemStopRequests), served on that
// window's thread. The messages and commands are named here for the tests, which send them to the
// window as the shell and the icon's menu would.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/tray_icon.h"
#include "platform/windows_headers.h"

#include <shellapi.h>

namespace lanvex {

// The hidden window's class: a test finds the launcher's window by it and by the process.
inline constexpr wchar_t hiddenWindowClassName[] = L"LanvexStopRequests";

// The shell's message about the icon: the mouse message in the low word of lParam.
inline constexpr UINT trayCallbackMessage = WM_APP + 2;
// The icon's menu commands, as WM_COMMAND's wParam.
enum TrayCommand : WORD { trayOpenDashboard = 1, trayStopMining = 2, trayQuit = 3 };

// The icon's data that shows `balloon` as a notice: the balloon alone changes (NIF_INFO), its
// title and text cut to the shell's room, never inside a surrogate pair.
NOTIFYICONDATAW balloonData(const NOTIFYICONDATAW& icon, const TrayBalloon& balloon);

class TrayIcon {
 public:
  // Shows the icon on `window`; on the window's thread.
  TrayIcon(HWND window, TrayIconCommands commands);
  // Removes the icon and waits for the command under way; on the window's thread.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Takes the icon's messages (the shell's, the menu's commands, a fresh state, the taskbar made
  // again); false for any other message.
  bool handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Whether its menu is showing: the icon may not go before the menu has closed.
  bool menuOpen() const { return menuOpen_; }

 private:
  void addToTaskbar();
  void showTooltip();
  void showBalloons();
  void showMenu();
  // Hands the command to the icon's thread.
  void queue(WORD command);
  // The icon's own thread: the commands in order, and the state every few seconds.
  void work();

  HWND window_;
  TrayIconCommands commands_;
  UINT taskbarCreated_;
  NOTIFYICONDATAW icon_{};
  bool menuOpen_ = false;  // on the window's thread only

  std::mutex mutex_;
  std::condition_variable wakeWorker_;
  std::deque<WORD> pending_;
  TrayIconState latest_;
  std::deque<TrayBalloon> balloons_;  // taken from the launcher, not yet shown
  bool ending_ = false;
  std::thread worker_;
};

}  // namespace lanvex
