// The version block both programs carry (Explorer's "Details" tab). Define
// ROLVANE_FILE_DESCRIPTION and ROLVANE_FILE_NAME before including it.
#include <winver.h>

#include "rolvane_version.h"

VS_VERSION_INFO VERSIONINFO
FILEVERSION ROLVANE_VERSION_NUMBERS
PRODUCTVERSION ROLVANE_VERSION_NUMBERS
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_APP
FILESUBTYPE VFT2_UNKNOWN
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    // Portuguese (Brazil), Unicode
    BLOCK "041604B0"
    BEGIN
      VALUE "FileDescription", ROLVANE_FILE_DESCRIPTION
      VALUE "FileVersion", ROLVANE_VERSION_TEXT
      VALUE "InternalName", ROLVANE_FILE_NAME
      VALUE "OriginalFilename", ROLVANE_FILE_NAME ".exe"
      VALUE "ProductName", "Rolvane"
      VALUE "ProductVersion", ROLVANE_VERSION_TEXT
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0416, 1200
  END
END
