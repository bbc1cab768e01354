// The parts of the output file that do not differ between the systems.
#include "platform/replacement_file.h"

namespace rolvane::platform {

const std::string& ReplacementFile::Path() const {
  return Facts().resolved;
}

bool ReplacementFile::InPlace() const {
  return Facts().inPlace;
}

const std::optional<OwnershipNotKept>& ReplacementFile::NotKept() const {
  return Facts().notKept;
}

}  // namespace rolvane::platform
