#pragma once

namespace rolvane::platform {

// The columns of the console or terminal that standard output shows in; 0 when it goes to
// a file or a pipe, or the width cannot be had.
int StandardOutputColumns();

}  // namespace rolvane::platform
