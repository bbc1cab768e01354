#include <windows.h>

#include <optional>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/scratch_file.h"
#include "platform/termination.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {

// A named file in the user's temporary folder, left closed for the library to open; removed
// with the object and on Ctrl+C or a closing console (termination.h).
struct ScratchFile::State {
  std::wstring widePath;
  std::string path;
  std::optional<RemoveOnTermination> removal;
};

ScratchFile::ScratchFile() : state_(std::make_unique<State>()) {
  State& s = *state_;
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH)
    throw FileError(FileStep::kCreate, "%TEMP%", ErrorText(::GetLastError()));
  // Creates the file, empty, under a name no other file has.
  if (::GetTempFileNameW(folder, L"rol", 0, name) == 0)
    throw FileError(FileStep::kCreate, Utf8FromWide(folder), ErrorText(::GetLastError()));
  s.widePath = name;
  s.path = Utf8FromWide(s.widePath);
  s.removal.emplace(s.path);
}

ScratchFile::~ScratchFile() {
  ::DeleteFileW(state_->widePath.c_str());
}

const std::string& ScratchFile::Path() const {
  return state_->path;
}

ByteBuffer ScratchFile::ReadAll(size_t maxBytes) const {
  return ReadWholeFile(state_->path, maxBytes);
}

}  // namespace rolvane::platform
