#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/error_text.h"
#include "platform/file_error.h"
#include "platform/file_read.h"
#include "platform/handle_windows.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {

ByteBuffer ReadWholeFile(const std::string& path, size_t maxBytes) {
  constexpr size_t kBloco = size_t{1} << 16;
  // Others may go on writing, renaming or deleting it meanwhile, as on POSIX systems.
  const Handle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder opens on POSIX systems and fails to be read; say the same here rather than
    // "access denied".
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw FileError(FileStep::kRead, path, ErrorText(kErrorDirectoryNotSupported));
    throw FileError(FileStep::kOpen, path, ErrorText(error));
  }
  // One buffer sized from the file, one byte over so that the end is seen without growing
  // it; a file that grows meanwhile still grows the buffer.
  size_t size = kBloco;
  LARGE_INTEGER length{};
  if (::GetFileType(file.Get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.Get(), &length) &&
      length.QuadPart >= 0 && static_cast<uint64_t>(length.QuadPart) <= maxBytes)
    size = std::max(size, static_cast<size_t>(length.QuadPart) + 1);
  ByteBuffer bytes;
  bytes.Reserve(size);
  for (;;) {
    bytes.Reserve(1);
    const DWORD room = static_cast<DWORD>(std::min<size_t>(bytes.Room(), DWORD{1} << 30));
    DWORD n = 0;
    if (!::ReadFile(file.Get(), bytes.End(), room, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      // The writing end of a pipe has closed: that is its end of file.
      if (error == ERROR_BROKEN_PIPE)
        break;
      throw FileError(FileStep::kRead, path, ErrorText(error));
    }
    if (n == 0)
      break;
    bytes.Added(n);
    if (bytes.Size() > maxBytes)
      throw FileError(FileStep::kTooLarge, path, "");
  }
  return bytes;
}

}  // namespace rolvane::platform

namespace rolvane::platform {

FileKind KindOfFile(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME)
      return FileKind::kMissing;
    throw FileError(FileStep::kOpen, path, SystemMessage(error));
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return FileKind::kOther;
  // NUL, CON and the like have attributes too; only a file on a disk is regular.
  const Handle file(::CreateFileW(wide.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE || ::GetFileType(file.Get()) != FILE_TYPE_DISK)
    return FileKind::kOther;
  return FileKind::kRegular;
}

}  // namespace rolvane::platform
