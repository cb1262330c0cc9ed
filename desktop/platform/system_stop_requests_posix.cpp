#include "platform/system_stop_requests.h"

namespace lanvex {

// The hang-up and terminate signals carry the system's requests here.
struct SystemStopRequests::State {
  std::string failure;
};

SystemStopRequests::SystemStopRequests(std::function<void()>, std::chrono::milliseconds)
    : state_(std::make_unique<State>()) {}

SystemStopRequests::~SystemStopRequests() = default;

const std::string& SystemStopRequests::failure() const { return state_->failure; }

void SystemStopRequests::showTrayIcon(TrayIconCommands) {}

}  // namespace lanvex
