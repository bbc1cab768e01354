// Which file a path names, so that two spellings of one file (./a.csv, a hard link, a
// symbolic link) are told to be the same before either is written; and removing a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rolvane::platform {

// A file's place: the device (volume) and the file's number on it; for a name that does not
// exist yet, the folder it would be created in and the name in that folder.
struct FilePlace {
  uint64_t device = 0;
  uint64_t index = 0;
  std::string name;  // empty for an existing file
  bool operator==(const FilePlace&) const = default;
};

// The place of `path` (links followed; a link that leads nowhere is its own place). None
// when neither the file nor its folder can be looked at: then the path cannot be written
// either, and writing it says why.
std::optional<FilePlace> PlaceOfFile(const std::string& path);

// Removes the file at `path`; false, and nothing done, when it cannot be removed (a missing
// file counts as removed).
bool RemoveFile(const std::string& path);

}  // namespace rolvane::platform
