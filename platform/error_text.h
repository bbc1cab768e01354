// The reason of a failed system call in the users' language: Portuguese for the causes a file
// or a database meets (a missing folder, no permission, a full disk, a file in use), else the
// system's own words with the code, so that nothing is lost.
#pragma once

#include <string>

namespace rolvane::platform {

// `code` is errno on POSIX and GetLastError's value on Windows.
std::string ErrorText(unsigned long code);

}  // namespace rolvane::platform
