/*
 * Counts the set bits of the process's affinity mask, falling back to the standard library's
 * figure when there is no usable mask.
 */
#include <windows.h>

#include <bit>
#include <thread>

#include "platform/processors.h"

namespace rolvane::platform {

unsigned ProcessorsAvailable() {
  DWORD_PTR processo = 0;
  DWORD_PTR sistema = 0;
  // A mask of binary 1011 gives 3; an empty one says nothing and is passed over.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &processo, &sistema) != 0 && processo != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(processo)));
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

}  // namespace rolvane::platform
