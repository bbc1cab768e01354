/*
 * Builds the version text from the program's name, its version, the commit when one was defined at
 * build time, and one line for each library that reports a version.
 */
#include "cli/version.h"

#include <sqlite3.h>

#include "cli/cli_error.h"
#include "cli/commit_id.h"
#include "net/library_versions.h"
#include "vigente/libxml2_version.h"

namespace rolvane::cli {

std::string VersionText() {
  std::string text = std::string(kPrograma) + " " + ROLVANE_VERSION;
#ifdef ROLVANE_COMMIT
  text += " (" ROLVANE_COMMIT ")";
#endif
  text += "\n";
  for (const std::string& library : {LibcurlVersion(), TlsLibraryVersion(), LibXml2Version(),
                                     std::string("SQLite ") + sqlite3_libversion()}) {
    // A library whose version text is empty gets no line, rather than a blank one.
    if (!library.empty())
      text += library + "\n";
  }
  return text;
}

}  // namespace rolvane::cli
