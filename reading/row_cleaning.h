// Turning one table row's HTML into its row text: fourteen exact replacements, applied one
// after the other, leave "|" for each "</td>", "®" for each `">` and "%" for each "<br>".
#pragma once

#include "core/text_ops.h"

namespace rolvane {

// The same result as reference::CleanRow in one pass over the row. Returns false, leaving
// `out` unspecified, for the rare row where a deletion could join its neighbours into a new
// match of a later replacement; CleanRow then falls back on reference::CleanRow.
bool CleanRowSinglePass(TextView row, Text& out);

Text CleanRow(TextView row);

namespace reference {

// The replacements as written: one ReplaceAll each, in order, each on the previous result.
// Kept here rather than with the tests' plain forms because CleanRow falls back on it.
Text CleanRow(TextView row);

}  // namespace reference

}  // namespace rolvane
