// A scratch file for a library that writes only to a path it opens itself (the workbook
// writer). It lives as long as the object does. Where the system allows (Linux, O_TMPFILE)
// it has no name in any folder and is reached through /proc/self/fd, so not even SIGKILL
// leaves it behind; elsewhere it is a private file in the system's temporary folder,
// removed with the object and on SIGINT, SIGTERM and SIGHUP (termination.h).
#pragma once

#include <memory>
#include <string>

#include "platform/file_read.h"

namespace rolvane::platform {

class ScratchFile {
 public:
  // Throws FileError(kCreate).
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // The path to hand to the library (UTF-8); it opens and truncates it to write.
  const std::string& Path() const;
  // Everything the library wrote. Throws FileError (kRead, kTooLarge).
  ByteBuffer ReadAll(size_t maxBytes) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rolvane::platform
