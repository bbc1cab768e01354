#include <windows.h>

#include "platform/file_place.h"
#include "platform/handle_windows.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {
namespace {

// The volume and file index of what `path` names, folders included; none when it cannot be
// opened to be looked at.
std::optional<FilePlace> Place(const std::wstring& path) {
  const Handle file(::CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE)
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info))
    return std::nullopt;
  return FilePlace{info.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                   {}};
}

}  // namespace

std::optional<FilePlace> PlaceOfFile(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (auto place = Place(wide))
    return place;
  const DWORD error = ::GetLastError();
  if ((error != ERROR_FILE_NOT_FOUND) || path.empty())
    return std::nullopt;
  const size_t barra = path.find_last_of("/\\:");
  if (barra == path.size() - 1)
    return std::nullopt;
  std::string pasta = barra == std::string::npos ? "." : path.substr(0, barra + 1);
  // "C:" alone is that drive's current folder.
  if (pasta.back() == ':')
    pasta += '.';
  auto place = Place(WideFromUtf8(pasta));
  if (!place)
    return std::nullopt;
  // Names in a folder are told apart without case, as the system does.
  std::wstring nome = WideFromUtf8(barra == std::string::npos ? path : path.substr(barra + 1));
  ::CharUpperBuffW(nome.data(), static_cast<DWORD>(nome.size()));
  place->name = Utf8FromWide(nome);
  return place;
}

bool RemoveFile(const std::string& path) {
  return ::DeleteFileW(WideFromUtf8(path).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

}  // namespace rolvane::platform
