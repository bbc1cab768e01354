/*
 * Converts in two system calls, one to measure and one to fill a string of exactly that size, and
 * turns an error code into its message text.
 */
#include <windows.h>

#include "platform/utf16_windows.h"

namespace rolvane::platform {

std::wstring WideFromUtf8(std::string_view text) {
  // Both system calls fail on a length of 0, so empty text returns early.
  if (text.empty())
    return {};
  // The length is passed explicitly, so no terminating null is needed or counted.
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty())
    return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string SystemMessage(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr)
    return "erro " + std::to_string(error);
  std::wstring_view text(buffer, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.remove_suffix(1);
  // The trimmed view still points into the system's buffer, so the copy is made before LocalFree.
  std::string message = Utf8FromWide(text);
  ::LocalFree(buffer);
  return message;
}

}  // namespace rolvane::platform
