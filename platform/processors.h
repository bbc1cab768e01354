#pragma once

namespace rolvane::platform {

// The processors this process may run on (its affinity, as taskset or a job object sets
// it), at least 1.
unsigned ProcessorsAvailable();

}  // namespace rolvane::platform
