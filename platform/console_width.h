#pragma once

namespace rolvane::platform {

// The columns of the console or terminal that standard output shows in, 80 where its width
// cannot be had; 0 when standard output goes to a file or a pipe.
int StandardOutputColumns();

}  // namespace rolvane::platform
