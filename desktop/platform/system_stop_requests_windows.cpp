#include "platform/system_stop_requests.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/system_error.h"
#include "platform/tray_icon_windows.h"
#include "platform/windows_headers.h"

namespace lanvex {

namespace {

// Sent by this object's destructor alone: WM_CLOSE is a request from outside.
constexpr UINT closeWindowMessage = WM_APP + 1;
// Sent by showTrayIcon with the icon's commands, which the window takes over.
constexpr UINT showTrayIconMessage = WM_APP + 4;
// Shown by Windows beside the launcher while the end of the session waits for it.
constexpr wchar_t blockReason[] = L"Lanvex is stopping the chain's engines";

// Why the requests will not be heard: the failed step and the system's reason.
std::string failureOf(const char* step, const std::string& reason) {
  return std::string("log-off, shut-down and taskkill will not stop the launcher in order: ") + step + ": " + reason;
}

std::string lastErrorText() {
  const DWORD code = GetLastError();
  return code == 0 ? std::string("the system gave no reason") : systemErrorText(static_cast<int>(code));
}

}  // namespace

struct SystemStopRequests::State {
  std::function<void()> onStop;
  std::chrono::milliseconds holdLimit{};
  std::string failure;
  std::thread thread;
  HWND window = nullptr;
  std::unique_ptr<TrayIcon> trayIcon;  // on the window's thread only

  std::mutex mutex;
  std::condition_variable released;
  bool launcherStopped = false;  // this object is being destroyed

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state != nullptr && state->trayIcon && state->trayIcon->handle(message, wParam, lParam)) return 0;
    switch (message) {
      case WM_QUERYENDSESSION:
        // The session may end; the reason tells the user why it waits for this program meanwhile.
        ShutdownBlockReasonCreate(window, blockReason);
        return TRUE;
      case WM_ENDSESSION:
        if (wParam == FALSE) {
          ShutdownBlockReasonDestroy(window);  // another program cancelled the end
        } else if (state != nullptr) {
          // Once this returns, Windows may end the process at any moment: the stop runs first.
          state->onStop();
          std::unique_lock lock(state->mutex);
          state->released.wait_for(lock, state->holdLimit, [state] { return state->launcherStopped; });
        }
        return 0;
      case WM_CLOSE:
        // A polite close, as taskkill without /F sends: a stop in order, not the window's end.
        if (state != nullptr) state->onStop();
        return 0;
      case showTrayIconMessage: {
        std::unique_ptr<TrayIconCommands> commands(reinterpret_cast<TrayIconCommands*>(lParam));
        if (state != nullptr && !state->trayIcon) {
          try {
            state->trayIcon = std::make_unique<TrayIcon>(window, std::move(*commands));
          } catch (const std::system_error&) {
            // No thread for the icon: the launcher runs on without one.
          }
        }
        return 0;
      }
      case closeWindowMessage:
        // The icon's menu runs a message loop of its own, in which this may arrive: the menu is
        // closed first and the close comes again once the icon is out of it.
        if (state != nullptr && state->trayIcon && state->trayIcon->menuOpen()) {
          EndMenu();
          PostMessageW(window, closeWindowMessage, 0, 0);
          return 0;
        }
        if (state != nullptr) state->trayIcon.reset();
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  // The window's thread: makes the window, says how that went, then serves its messages until
  // the destructor closes it.
  void serve(std::promise<std::string>& made) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &State::windowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = hiddenWindowClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      made.set_value(failureOf("register its window class", lastErrorText()));
      return;
    }
    // A top-level window, never shown: only those hear of the session's end (a message-only
    // window does not).
    window = CreateWindowExW(0, hiddenWindowClassName, L"Lanvex", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, module, this);
    if (window == nullptr) {
      made.set_value(failureOf("create its window", lastErrorText()));
      return;
    }
    made.set_value({});
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }
};

SystemStopRequests::SystemStopRequests(std::function<void()> onStop, std::chrono::milliseconds holdLimit)
    : state_(std::make_unique<State>()) {
  state_->onStop = std::move(onStop);
  state_->holdLimit = holdLimit;
  std::promise<std::string> made;
  std::future<std::string> outcome = made.get_future();
  try {
    state_->thread = std::thread([state = state_.get(), made = std::move(made)]() mutable { state->serve(made); });
  } catch (const std::system_error& error) {
    state_->failure = failureOf("start its thread", error.what());
    return;
  }
  state_->failure = outcome.get();
  if (!state_->failure.empty()) {
    state_->thread.join();
    state_->window = nullptr;
  }
}

SystemStopRequests::~SystemStopRequests() {
  if (!state_->thread.joinable()) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->launcherStopped = true;
  }
  state_->released.notify_all();
  PostMessageW(state_->window, closeWindowMessage, 0, 0);
  state_->thread.join();
}

const std::string& SystemStopRequests::failure() const { return state_->failure; }

void SystemStopRequests::showTrayIcon(TrayIconCommands commands) {
  if (!state_->thread.joinable()) return;
  auto handed = std::make_unique<TrayIconCommands>(std::move(commands));
  if (PostMessageW(state_->window, showTrayIconMessage, 0, reinterpret_cast<LPARAM>(handed.get()))) handed.release();
}

}  // namespace lanvex
