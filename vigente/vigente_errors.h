// The errors of the table in force, in the reader's one vocabulary.
#pragma once

#include "core/errors.h"

namespace rolvane {

// A page the table in force cannot be read from (no data row, mark-up the parser refuses),
// or, when strict, an NCM entry the expansion rules cannot read.
class ETabelaVigenteError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace rolvane
