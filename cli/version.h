// What --version prints: the program's version and commit, and the libraries it runs on.
#pragma once

#include <string>

namespace rolvane::cli {

// "rolvane-cli 1.0.0 (COMMIT)\n" with the commit when built from a git checkout, then one
// line per library: libcurl, its TLS library, libxml2, SQLite.
std::string VersionText();

}  // namespace rolvane::cli
