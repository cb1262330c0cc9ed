#include "platform/tray_icon_windows.h"

#include <chrono>
#include <iterator>

#include "platform/wide_text.h"

namespace lanvex {

namespace {

// Sent by the icon's thread when it has read a new state, and when it has taken notices to show.
constexpr UINT trayStateMessage = WM_APP + 3;
constexpr UINT trayBalloonMessage = WM_APP + 5;
// Often enough to follow the node's state; reading it costs a copy under a lock.
constexpr std::chrono::seconds stateRefresh{2};

// The text as the shell takes it: at most `limit` units, never half of a surrogate pair.
std::wstring shellText(const std::string& utf8, std::size_t limit) {
  std::wstring text = utf8ToUtf16(utf8);
  if (text.size() > limit) {
    text.resize(limit);
    if (IS_HIGH_SURROGATE(text.back())) text.pop_back();
  }
  return text;
}

}  // namespace

NOTIFYICONDATAW balloonData(const NOTIFYICONDATAW& icon, const TrayBalloon& balloon) {
  NOTIFYICONDATAW data = icon;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  wcscpy_s(data.szInfoTitle, shellText(balloon.title, trayBalloonTitleLimit).c_str());
  wcscpy_s(data.szInfo, shellText(balloon.text, trayBalloonTextLimit).c_str());
  return data;
}

TrayIcon::TrayIcon(HWND window, TrayIconCommands commands)
    : window_(window), commands_(std::move(commands)), taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
  icon_.cbSize = sizeof icon_;
  icon_.hWnd = window_;
  icon_.uID = 1;
  icon_.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  icon_.uCallbackMessage = trayCallbackMessage;
  // The program's own icon (named LANVEX in its resources) at the notification area's size, or
  // IDI_APPLICATION, the system's, in a program that carries none.
  icon_.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"LANVEX", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  if (icon_.hIcon == nullptr) icon_.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
  wcscpy_s(icon_.szTip, L"Lanvex");
  // The thread first: an icon whose commands no thread would run is never shown.
  worker_ = std::thread([this] { work(); });
  addToTaskbar();
}

TrayIcon::~TrayIcon() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wakeWorker_.notify_all();
  worker_.join();
  Shell_NotifyIconW(NIM_DELETE, &icon_);
}

// Without a taskbar (Explorer not started yet, or restarting) this fails; the icon is added again
// when the taskbar is made, or with the next state.
void TrayIcon::addToTaskbar() { Shell_NotifyIconW(NIM_ADD, &icon_); }

void TrayIcon::showTooltip() {
  std::wstring text;
  {
    std::lock_guard lock(mutex_);
    text = shellText(latest_.tooltip, trayTooltipLimit);
  }
  wcscpy_s(icon_.szTip, text.c_str());
  if (!Shell_NotifyIconW(NIM_MODIFY, &icon_)) addToTaskbar();
}

void TrayIcon::showBalloons() {
  std::deque<TrayBalloon> shown;
  {
    std::lock_guard lock(mutex_);
    shown.swap(balloons_);
  }
  // Without a taskbar there is no icon to show them on; they are not kept for later.
  for (const TrayBalloon& balloon : shown) {
    NOTIFYICONDATAW data = balloonData(icon_, balloon);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }
}

void TrayIcon::showMenu() {
  bool mining = false;
  {
    std::lock_guard lock(mutex_);
    mining = latest_.mining;
  }
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, trayOpenDashboard, L"Open dashboard");
  if (mining) AppendMenuW(menu, MF_STRING, trayStopMining, L"Stop mining");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, trayQuit, L"Quit");
  SetMenuDefaultItem(menu, trayOpenDashboard, FALSE);
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when the user clicks elsewhere; the empty
  // message afterwards lets a second click on the icon open it again.
  SetForegroundWindow(window_);
  menuOpen_ = true;
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window_, nullptr);
  menuOpen_ = false;
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

bool TrayIcon::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarCreated_) {
    addToTaskbar();
    return true;
  }
  switch (message) {
    case trayCallbackMessage:
      switch (LOWORD(lParam)) {
        case WM_LBUTTONDBLCLK:
          queue(trayOpenDashboard);
          break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
          showMenu();
          break;
        default:
          break;
      }
      return true;
    case WM_COMMAND: {
      const WORD command = LOWORD(wParam);
      if (command != trayOpenDashboard && command != trayStopMining && command != trayQuit) return false;
      queue(command);
      return true;
    }
    case trayStateMessage:
      showTooltip();
      return true;
    case trayBalloonMessage:
      showBalloons();
      return true;
    default:
      return false;
  }
}

void TrayIcon::queue(WORD command) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(command);
  }
  wakeWorker_.notify_all();
}

void TrayIcon::work() {
  std::unique_lock lock(mutex_);
  auto nextState = std::chrono::steady_clock::now();
  bool firstState = true;
  while (!ending_) {
    if (!pending_.empty()) {
      const WORD command = pending_.front();
      pending_.pop_front();
      lock.unlock();
      const auto& run = command == trayOpenDashboard ? commands_.openDashboard
                        : command == trayStopMining  ? commands_.stopMining
                                                     : commands_.quit;
      if (run) run();
      lock.lock();
      continue;
    }
    if (std::chrono::steady_clock::now() >= nextState) {
      lock.unlock();
      TrayIconState state = commands_.state ? commands_.state() : TrayIconState{};
      std::vector<TrayBalloon> taken = commands_.balloons ? commands_.balloons() : std::vector<TrayBalloon>{};
      lock.lock();
      if (state != latest_ || firstState) {
        latest_ = std::move(state);
        PostMessageW(window_, trayStateMessage, 0, 0);
      }
      if (!taken.empty()) {
        balloons_.insert(balloons_.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        PostMessageW(window_, trayBalloonMessage, 0, 0);
      }
      firstState = false;
      nextState = std::chrono::steady_clock::now() + stateRefresh;
      continue;
    }
    wakeWorker_.wait_until(lock, nextState, [this] { return ending_ || !pending_.empty(); });
  }
}

}  // namespace lanvex
