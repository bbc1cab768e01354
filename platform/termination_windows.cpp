#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/termination.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {
namespace {

// The handler runs on a thread of its own at any moment, so it reads only these fixed
// slots: a path is copied in before its slot is armed and the slot disarmed before reuse.
constexpr int kSlots = 8;
constexpr size_t kPathRoom = 4096;
enum : int { kFree = 0, kFilling = 1, kArmed = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  wchar_t path[kPathRoom] = {};
};
Slot gSlots[kSlots];

// Ctrl+C, Ctrl+Break, the console window closed, the user logging off or the system
// shutting down. The files are removed (a file still open is removed when the process's
// handles close, which the default handler does next) and the default handler ends the
// process as it would have.
BOOL WINAPI RemoveAndEnd(DWORD /*event*/) {
  for (Slot& slot : gSlots) {
    if (slot.state.load(std::memory_order_acquire) == kArmed)
      ::DeleteFileW(slot.path);
  }
  return FALSE;
}

}  // namespace

RemoveOnTermination::RemoveOnTermination(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, [] { ::SetConsoleCtrlHandler(RemoveAndEnd, TRUE); });
  const std::wstring wide = WideFromUtf8(path);
  if (wide.size() >= kPathRoom || wide.find(L'\0') != std::wstring::npos)
    return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling))
      continue;
    std::memcpy(gSlots[i].path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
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
