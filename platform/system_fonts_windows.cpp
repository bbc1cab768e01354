#include <windows.h>

#include <shlobj.h>

#include "platform/system_fonts.h"
#include "platform/utf16_windows.h"

namespace rolvane::platform {
namespace {

// The whole file of the font GDI picks for the family, if the face it picks is that family
// (GDI gives another one for a name it does not know).
std::string FromFontApi(std::string_view family) {
  const std::wstring name = WideFromUtf8(family);
  if (name.size() >= LF_FACESIZE)
    return {};
  LOGFONTW wanted{};
  wanted.lfHeight = -13;
  wanted.lfWeight = FW_NORMAL;
  wanted.lfCharSet = DEFAULT_CHARSET;
  wanted.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  name.copy(wanted.lfFaceName, name.size());
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (dc == nullptr)
    return {};
  HFONT font = ::CreateFontIndirectW(&wanted);
  std::string data;
  if (font != nullptr) {
    HGDIOBJ previous = ::SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    if (::GetTextFaceW(dc, LF_FACESIZE, face) > 0 && ::lstrcmpiW(face, name.c_str()) == 0) {
      // A font collection's file is asked for by the tag of its header, 'ttcf'.
      for (const DWORD table : {DWORD{0}, DWORD{0x66637474}}) {
        const DWORD size = ::GetFontData(dc, table, 0, nullptr, 0);
        if (size == GDI_ERROR || size == 0)
          continue;
        data.resize(size);
        if (::GetFontData(dc, table, 0, data.data(), size) == size)
          break;
        data.clear();
      }
    }
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
  }
  ::DeleteDC(dc);
  return data;
}

// %WINDIR%\Fonts, wherever the system keeps it.
std::string FromFontsFolder(std::string_view file) {
  PWSTR folder = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &folder)))
    return {};
  const std::string path = Utf8FromWide(folder) + "\\" + std::string(file);
  ::CoTaskMemFree(folder);
  return FontFileAt(path);
}

}  // namespace

std::string SystemFontFile(std::string_view family, std::string_view file) {
  std::string data = FromFontApi(family);
  return data.empty() ? FromFontsFolder(file) : data;
}

}  // namespace rolvane::platform
