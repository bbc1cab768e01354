/*
 * Accepts loopback connections on one thread and answers them one at a time. Stop sets the flag
 * before poking the port, so the woken thread sees it and returns.
 */
#include "tests/support/loopback_listener.h"

#include "tests/support/test_system.h"

namespace rolvane::testing {

LoopbackListener::LoopbackListener() {
  listener_ = os::ListenOnLoopback(port_);
}

LoopbackListener::~LoopbackListener() {
  Stop();
  // Closed only after Stop has joined the thread that accepts on it.
  os::Close(listener_);
}

void LoopbackListener::Stop() {
  // Makes a repeated Stop harmless, as when the destructor follows an explicit call.
  if (!thread_.joinable())
    return;
  // A connection of our own wakes the accepting thread, which then sees the flag.
  stopping_ = true;
  os::Poke(port_);
  thread_.join();
}

void LoopbackListener::Start(std::function<void(int fd)> answer) {
  thread_ = std::thread([this, answer = std::move(answer)] { Serve(answer); });
}

void LoopbackListener::Serve(const std::function<void(int fd)>& answer) const {
  for (;;) {
    const int fd = os::Accept(listener_);
    if (stopping_) {
      if (fd >= 0)
        os::Close(fd);
      return;
    }
    if (fd >= 0) {
      answer(fd);
      os::Close(fd);
    }
  }
}

}  // namespace rolvane::testing
