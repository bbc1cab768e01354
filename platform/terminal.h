#pragma once

namespace rolvane::platform {

// Whether standard error is a terminal, where a progress line can be drawn and erased.
bool StandardErrorIsTerminal();

}  // namespace rolvane::platform
