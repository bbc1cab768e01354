// --conferir: the table's history read once, every item of the named files checked against
// it, the report lines written in the chosen form, the summary on the error stream.
#pragma once

#include <iosfwd>

#include "cli/cli.h"
#include "cli/options.h"

namespace rolvane::cli {

// Returns kSaidaSucesso when every item is ok, kSaidaDivergencias when any is not; throws
// what the reading, the walk or the writing raises.
int Conferir(const Opcoes& opcoes, std::ostream& out, std::ostream& err,
             const CliEnvironment& environment);

}  // namespace rolvane::cli
