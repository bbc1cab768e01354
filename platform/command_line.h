#pragma once

#include <string>
#include <vector>

namespace rolvane::platform {

// The arguments after the program's name, in UTF-8. On Windows they are read as UTF-16 from
// the process's own command line, so a name like "Relatório.csv" arrives whatever the code
// page is.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard input, output and error carry bytes as they are: on Windows no CR is added
// before LF and none is taken away, so the output and the messages are the same bytes as
// elsewhere (a message quoting a server's CR LF keeps exactly those).
void UseBinaryStandardStreams();

}  // namespace rolvane::platform
