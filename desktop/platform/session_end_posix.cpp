#include "platform/session_end.h"

namespace lanvex {

// The hang-up and terminate signals tell of the session's end here.
struct SessionEndWatch::State {
  std::string failure;
};

SessionEndWatch::SessionEndWatch(std::function<void()>, std::chrono::milliseconds) : state_(std::make_unique<State>()) {}

SessionEndWatch::~SessionEndWatch() = default;

const std::string& SessionEndWatch::failure() const { return state_->failure; }

}  // namespace lanvex
