/*
 * Makes the file in the folder TMPDIR names, or /tmp, first without a name and, where that fails,
 * with one from mkstemp; the destructor and ReadAll then work from the recorded State.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/scratch_file.h"
#include "platform/termination.h"

namespace rolvane::platform {

struct ScratchFile::State {
  // Stays open for the object's whole life: an unnamed file is gone once it closes.
  int fd = -1;
  std::string path;
  bool named = false;
  std::optional<RemoveOnTermination> removal;
};

ScratchFile::ScratchFile() : state_(std::make_unique<State>()) {
  State& s = *state_;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
#ifdef O_TMPFILE
  // The unnamed file is reached only through /proc, so without it the named way is taken.
  if (::access("/proc/self/fd", X_OK) == 0) {
    s.fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (s.fd >= 0) {
      s.path = "/proc/self/fd/" + std::to_string(s.fd);
      return;
    }
  }
#endif
  std::string pattern = folder + "/rolvane-XXXXXX";
  s.fd = ::mkstemp(pattern.data());
  if (s.fd < 0)
    throw FileError(FileStep::kCreate, pattern, ErrorText(errno));
  ::fcntl(s.fd, F_SETFD, FD_CLOEXEC);
  s.path = std::move(pattern);
  s.named = true;
  // Comes after mkstemp has filled in the real name.
  s.removal.emplace(s.path);
}

ScratchFile::~ScratchFile() {
  State& s = *state_;
  if (s.named)
    ::unlink(s.path.c_str());
  if (s.fd >= 0)
    ::close(s.fd);
}

const std::string& ScratchFile::Path() const {
  return state_->path;
}

ByteBuffer ScratchFile::ReadAll(size_t maxBytes) const {
  return ReadWholeFile(state_->path, maxBytes);
}

}  // namespace rolvane::platform
