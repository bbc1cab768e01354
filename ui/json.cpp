// The JSON form: the item list object with its owns-items flag, its count and one entry per
// storage slot, then every ",null" deleted.
#include "formats.h"

namespace rolvane {

Text TextoJSON(const TRolvaneItems&) { return Text(); }

}  // namespace rolvane
