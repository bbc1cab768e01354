// Turning one table row's HTML into its row text: fourteen exact replacements, applied one
// after the other, leave "|" for each "</td>", "®" for each `">` and "%" for each "<br>".
#pragma once

#include "text_ops.h"

namespace rolvane {

// The replacements as written: one ReplaceAll each, in order, each on the previous result.
Text CleanRowStepwise(TextView row);

// The same result in one pass over the row. Returns false, leaving `out` unspecified, for
// the rare row where a deletion could join its neighbours into a new match of a later
// replacement; CleanRow then takes the stepwise way.
bool CleanRowSinglePass(TextView row, Text& out);

Text CleanRow(TextView row);

}  // namespace rolvane
