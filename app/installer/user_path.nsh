; Adding the install folder to the user's PATH and taking it out again, without ever losing
; the rest. NSIS strings hold NSIS_MAX_STRLEN characters: a PATH that would not fit is left
; as it is (and the user told), never cut short and written back.

!include LogicLib.nsh
!include WinMessages.nsh

Var UserPath        ; HKCU\Environment's Path
Var UserPathType    ; its registry type: 0 missing, 1 REG_SZ, 2 REG_EXPAND_SZ, else other
Var UserPathFits    ; 1 when it can be read and written back with the folder added
Var UserPathRemoved ; how many entries PathWithoutInstallFolder took out

!macro USER_PATH_FUNCTIONS PREFIX

; Reads the Path value, after asking the registry for its size.
Function ${PREFIX}ReadUserPath
  StrCpy $UserPath ""
  StrCpy $UserPathType 0
  StrCpy $UserPathFits 0
  StrCpy $1 0
  StrCpy $2 0
  ; HKEY_CURRENT_USER (a sign-extended handle: 0x80000001 as a 32-bit int), KEY_QUERY_VALUE
  System::Call 'advapi32::RegOpenKeyExW(p -2147483647, w "Environment", i 0, i 0x1, *p .r3) i .r0'
  ${If} $0 = 0
    System::Call 'advapi32::RegQueryValueExW(p r3, w "Path", p 0, *i .r1, p 0, *i .r2) i .r0'
    System::Call 'advapi32::RegCloseKey(p r3)'
    ${If} $0 <> 0
      StrCpy $1 0
      StrCpy $2 0
    ${EndIf}
  ${EndIf}
  StrCpy $UserPathType $1
  ; Bytes, two to a character; the folder and a separator must fit beside it.
  IntOp $2 $2 / 2
  StrLen $0 $INSTDIR
  IntOp $2 $2 + $0
  IntOp $2 $2 + 2
  ${If} $UserPathType = 0
    StrCpy $UserPathFits 1
  ${ElseIf} $UserPathType = 1
  ${OrIf} $UserPathType = 2
    ${If} $2 < ${NSIS_MAX_STRLEN}
      ReadRegStr $UserPath HKCU "Environment" "Path"
      StrCpy $UserPathFits 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Takes every entry equal to $INSTDIR (letter case and a final backslash aside) out of
; $UserPath, and counts them in $UserPathRemoved.
Function ${PREFIX}PathWithoutInstallFolder
  StrCpy $0 ""   ; the result
  StrCpy $1 ""   ; the entry being read
  StrCpy $3 0    ; index
  StrCpy $UserPathRemoved 0
  ${Do}
    StrCpy $2 $UserPath 1 $3
    ${If} $2 == ";"
    ${OrIf} $2 == ""
      ${If} $1 == $INSTDIR
      ${OrIf} $1 == "$INSTDIR\"
        IntOp $UserPathRemoved $UserPathRemoved + 1
      ${ElseIf} $1 != ""
        ${If} $0 == ""
          StrCpy $0 $1
        ${Else}
          StrCpy $0 "$0;$1"
        ${EndIf}
      ${EndIf}
      StrCpy $1 ""
      ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    ${Else}
      StrCpy $1 "$1$2"
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $UserPath $0
FunctionEnd

; Writes $UserPath back with its former type (a new one as REG_EXPAND_SZ, as Windows makes
; it), or deletes an empty one, and tells the running programs (Explorer above all).
Function ${PREFIX}WriteUserPath
  ${If} $UserPath == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${ElseIf} $UserPathType = 1
    WriteRegStr HKCU "Environment" "Path" $UserPath
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" $UserPath
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

!macroend

!insertmacro USER_PATH_FUNCTIONS ""
!insertmacro USER_PATH_FUNCTIONS "un."
