// The end of the user's session (log-off, restart, shut-down) as a request to stop. Elsewhere the
// system sends the hang-up or terminate signal, which the stop signals take. A Windows program
// without a window hears nothing and is ended outright, and its engines with it, through the job
// object, before they could save anything: a hidden window listens there for the end and holds
// it back while the launcher stops in order.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lanvex {

class SessionEndWatch {
 public:
  // Calls `onEnd` once, from a thread of the watch's own, when the session ends, and then keeps
  // the session from ending until this watch is destroyed or `holdLimit` has passed.
  SessionEndWatch(std::function<void()> onEnd, std::chrono::milliseconds holdLimit);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // Why the end of the session will not be heard, or empty when it will be.
  const std::string& failure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lanvex
