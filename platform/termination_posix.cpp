#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/termination.h"

namespace rolvane::platform {
namespace {

// The handler may run at any moment on any thread, so it reads only these fixed slots:
// a path is copied in before its slot is armed and the slot disarmed before it is reused.
constexpr int kSlots = 8;
constexpr size_t kPathRoom = 4096;
enum : int { kFree = 0, kFilling = 1, kArmed = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathRoom] = {};
};
Slot gSlots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveAndEnd(int signal) {
  const int saved = errno;
  for (Slot& slot : gSlots) {
    if (slot.state.load(std::memory_order_acquire) == kArmed)
      ::unlink(slot.path);
  }
  errno = saved;
  // SA_RESETHAND put back the default action: raised again, the signal ends the process as
  // it would have, once this handler returns.
  ::raise(signal);
}

void InstallHandlers() {
  for (const int signal : kSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals)
      sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

RemoveOnTermination::RemoveOnTermination(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
  if (path.size() >= kPathRoom || path.find('\0') != std::string::npos)
    return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling))
      continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].state.store(kArmed, std::memory_order_release);
    slot_ = i;
    return;
  }
}

RemoveOnTermination::~RemoveOnTermination() {
  if (slot_ >= 0)
    gSlots[slot_].state.store(kFree, std::memory_order_release);
}

}  // namespace rolvane::platform
