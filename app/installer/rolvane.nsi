; The Windows installer: both programs and the LEIA-ME into Program Files for all users, or
; into the user's own programs folder when the user is no administrator; the Start-menu entry
; "Consultar Rolvane"; an uninstaller registered in "Aplicativos e recursos"; the folder in
; the user's PATH when asked for (unticked by default).
;
; scripts/build-windows.sh runs it:
;   makensis -DDEFINES=BUILD/installer.nsh -DPACKAGE_DIR=DIR -DOUTFILE=FILE rolvane.nsi
; where CMake writes BUILD/installer.nsh with the VERSION, the COPYRIGHT, the ICON and the
; FINISH_BITMAP. PACKAGE_DIR holds Rolvane.exe, rolvane-cli.exe and LEIA-ME.txt; with
; -DDEVELOPER_BUILD the pages say it is no release.
;
; Command line: /S silent; /AllUsers or /CurrentUser; /PATH ticks the PATH option;
; /D=FOLDER (last) installs there. The uninstaller takes /S too.

; A 64-bit setup program for 64-bit programs: it needs no 32-bit layer (WoW64) to run.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} must be defined (makensis -D${NAME}=...)"
  !endif
!macroend
!insertmacro REQUIRE DEFINES
!include "${DEFINES}"
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE COPYRIGHT
!insertmacro REQUIRE PACKAGE_DIR
!insertmacro REQUIRE ICON
!insertmacro REQUIRE FINISH_BITMAP
!insertmacro REQUIRE OUTFILE

!define PRODUCT "Rolvane"
!define SHORTCUT "Consultar Rolvane"
!define UNINSTALLER "Desinstalar.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!ifdef DEVELOPER_BUILD
  BrandingText "${PRODUCT} ${VERSION} (desenvolvimento, não publicar)"
!else
  BrandingText "${PRODUCT} ${VERSION}"
!endif

; The setup program's own version block.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalação do ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${COPYRIGHT}"

; Administrators install for everyone (after the elevation prompt), other users for
; themselves; an administrator may choose "somente para mim" on the first page.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_FUNCTION PreviousInstallFolder
!define MULTIUSER_INIT_TEXT_ADMINREQUIRED "A instalação do ${PRODUCT} precisa de direitos de administrador."
!define MULTIUSER_INIT_TEXT_POWERREQUIRED "A instalação do ${PRODUCT} precisa de direitos de administrador."
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "A sua conta não tem direitos para instalar o ${PRODUCT} para todos os usuários deste computador."
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include "user_path.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${FINISH_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenWindowProgram

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; /D= given on the command line, which the install mode must not override.
Var CommandLineFolder


; Called whenever the install mode is set: the folder of an earlier install in that mode,
; unless the command line named one.
Function PreviousInstallFolder
  ${If} $CommandLineFolder != ""
    StrCpy $INSTDIR $CommandLineFolder
    Return
  ${EndIf}
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; Through Explorer, so that the window runs with the user's own rights, not the installer's.
Function OpenWindowProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\Rolvane.exe"'
FunctionEnd

Section "${PRODUCT} (janela e linha de comando)" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${PACKAGE_DIR}\Rolvane.exe"
  File "${PACKAGE_DIR}\rolvane-cli.exe"
  File "${PACKAGE_DIR}\LEIA-ME.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\Rolvane.exe" "" \
    "$INSTDIR\Rolvane.exe" 0 SW_SHOWNORMAL "" "Consulta da tabela CEST do CONFAZ"

  ; "Aplicativos e recursos": the entry, for this user or for all.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Rolvane.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The user's PATH (HKCU), also when installing for everyone; short enough for the list.
Section /o "rolvane-cli.exe no PATH (só para este usuário)" SectionPath
  Call ReadUserPath
  ${If} $UserPathFits <> 1
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "O PATH do usuário é longo demais para ser alterado com segurança e ficou como estava. Para usar o rolvane-cli.exe de qualquer pasta, adicione $INSTDIR ao PATH à mão." \
      /SD IDOK
    Return
  ${EndIf}
  Call PathWithoutInstallFolder
  ${If} $UserPath == ""
    StrCpy $UserPath $INSTDIR
  ${Else}
    StrCpy $UserPath "$UserPath;$INSTDIR"
  ${EndIf}
  Call WriteUserPath
  ; The uninstaller takes it out again only when this install put it there.
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToUserPath" 1
SectionEnd

Function .onInit
  SetRegView 64
  StrCpy $CommandLineFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
  ; The install this uninstaller belongs to is the one whose folder it lives in, whatever
  ; the default mode for this user.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    Call un.MultiUser.InstallMode.CurrentUser
  ${ElseIf} $1 == $INSTDIR
    Call un.MultiUser.InstallMode.AllUsers
  ${EndIf}
FunctionEnd

; Removes what the installer put in place, file by file: a file the user left in the folder
; keeps it (and the folder) where it is.
Section "Uninstall"
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToUserPath"
  ${If} $0 = 1
    Call un.ReadUserPath
    ${If} $UserPathFits = 1
      Call un.PathWithoutInstallFolder
      ${If} $UserPathRemoved > 0
        Call un.WriteUserPath
      ${EndIf}
    ${EndIf}
  ${EndIf}

  Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
  Delete "$INSTDIR\Rolvane.exe"
  Delete "$INSTDIR\rolvane-cli.exe"
  Delete "$INSTDIR\LEIA-ME.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
