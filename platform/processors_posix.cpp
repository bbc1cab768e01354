/*
 * Counts the CPUs in the affinity mask on Linux, and elsewhere, or if that fails, asks the
 * standard library.
 */
#include <sched.h>

#include <thread>

#include "platform/processors.h"

namespace rolvane::platform {

unsigned ProcessorsAvailable() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when it cannot tell.
  return n > 0 ? n : 1;
}

}  // namespace rolvane::platform
