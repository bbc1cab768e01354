// The default reading's NCM expansion (chapters, ranges, lists split at spaces), applied to
// one NCM text at a time.
#pragma once

#include "core/items.h"
#include "core/text_ops.h"

namespace rolvane {

class TExpansaoNCM {
 public:
  // The NCM texts the rules make of `ncm`, in the order the passes leave them. Raises what
  // the rules raise: EConvertError for a range they cannot read, EFaixaNCMError for one too
  // wide to expand.
  TextList Expandir(TextView ncm);

 private:
  TRolvaneItems itens_;
};

}  // namespace rolvane
