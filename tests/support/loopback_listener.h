// A listening socket on 127.0.0.1 (random port) and the thread that accepts on it, for the
// tests' servers: each connection is handed to `answer` and closed after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace rolvane::testing {

class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t Port() const { return port_; }
  // Starts the accepting thread; called once, when the owner is ready to answer.
  void Start(std::function<void(int fd)> answer);
  // Stops accepting and waits for the connection being answered; the destructor does it
  // too, so an owner calls it only when it must free something the answers use first.
  void Stop();

 private:
  void Serve(const std::function<void(int fd)>& answer) const;

  int listener_ = -1;
  std::atomic<bool> stopping_ = false;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace rolvane::testing
