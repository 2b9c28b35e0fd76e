; chibisaver's Windows installer. installer/CMakeLists.txt runs makensis on it with these defines:
;   VERSION       the project version (such as "0.2.0"), VERSION_QUAD the same in four parts ("0.2.0.0")
;   SCR           the built chibisaver.scr
;   ASSETS        the folder that holds SSaver\tgd\8bit\mofcb.tgd, mofcb_m.tgd and SSaver\wave\psx_mofu.wav
;   ICON          the saver's icon
;   INITIAL_SETTINGS  the settings file a user has before she saves her own (the first scene)
;   LICENSE       (optional) the licence text, shown as a page and installed as LICENSE.txt
;   WELCOME_BITMAP (optional) the picture of the welcome and finish pages, 164 x 314
;   OUTFILE       where to write the installer
;
; What it writes:
;   $SYSDIR\chibisaver.scr (a 32-bit installer: SysWOW64 on 64-bit Windows), where the system's
;   screen-saver list finds it; the sheets, the tune and the uninstaller under the folder the user
;   chooses; that folder as [Config] .\InstallDirectory of KUMORINE2.INI in the Windows directory,
;   where the saver looks for it; the first scene's settings as chibisaver.INI in the Windows
;   directory, when there is no such file yet; the entry of the system's list of installed
;   programs; and, when asked, the user's current screen saver.
;
; Switches besides NSIS's own /S and /D=: /SETSAVER makes a silent installation the current screen
; saver too (an interactive one offers it on the components page); the uninstaller's
; /REMOVESETTINGS removes the user's settings file as well (offered on its components page).

Unicode true
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "chibisaver"
!define PUBLISHER "the chibisaver developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\chibisaver"
!define DESKTOP_KEY "Control Panel\Desktop"
; The installer file that the saver reads its install directory from, in the Windows directory.
!define INSTALLER_FILE "KUMORINE2.INI"
!define INSTALLER_KEY ".\InstallDirectory"
; The saver keeps its settings in a file named after the executable, in the Windows directory.
!define SETTINGS_FILE "chibisaver.INI"
; The saver holds at most this many bytes of its install directory, in the system's code page.
!define MAX_DIR_BYTES 200

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; 64-bit Windows keeps 32-bit programs in "Program Files (x86)", but the saver's own default is
; C:\Program Files\kumorine2, which the file system does not redirect.
InstallDir "$PROGRAMFILES64\kumorine2"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!ifdef WELCOME_BITMAP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!ifdef LICENSE
  !insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!endif
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for systems whose language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString NameSaver ${LANG_ENGLISH} "chibisaver (the screen saver and her pictures)"
LangString NameSaver ${LANG_JAPANESE} "chibisaver (スクリーン セーバーと絵)"
LangString NameCurrent ${LANG_ENGLISH} "Use it as my screen saver"
LangString NameCurrent ${LANG_JAPANESE} "スクリーン セーバーに設定する"
LangString NameSettings ${LANG_ENGLISH} "Also remove my settings (${SETTINGS_FILE})"
LangString NameSettings ${LANG_JAPANESE} "設定 (${SETTINGS_FILE}) も削除する"
LangString StuckInstallerFile ${LANG_ENGLISH} "The screen saver's installer file $WINDIR\${INSTALLER_FILE} cannot be changed (it may be read-only), so the screen saver would not find its pictures. Nothing was installed.$\r$\n$\r$\nMake the file writable, or remove it, and run the installer again."
LangString StuckInstallerFile ${LANG_JAPANESE} "インストーラーのファイル $WINDIR\${INSTALLER_FILE} を書き換えられないため (読み取り専用かもしれません)、スクリーン セーバーが絵を見つけられません。何もインストールしていません。$\r$\n$\r$\nファイルを書き込めるようにするか削除してから、もう一度インストーラーを実行してください。"
LangString BadFolder ${LANG_ENGLISH} "The screen saver cannot find its pictures in this folder.$\r$\n$\r$\nPlease choose a folder whose name uses only characters of the system's language and takes at most ${MAX_DIR_BYTES} bytes."
LangString BadFolder ${LANG_JAPANESE} "このフォルダーではスクリーン セーバーが絵を見つけられません。$\r$\n$\r$\nシステムの言語の文字だけを使い、${MAX_DIR_BYTES} バイト以内の名前のフォルダーを選んでください。"

Var scrPath   ; the installed saver as the 64-bit system sees it too
Var oldSettings   ; the settings file that earlier versions named after the short path

; Sets $0 to 1 when $INSTDIR can be told to the saver: it reads the installer file through the
; system's code page, so every character must have a form there, and its buffer holds 200 bytes.
Function FolderFits
  ; WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, ...): the length with the terminator, and
  ; whether a character had no form in the code page.
  StrCpy $1 0
  System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w "$INSTDIR", i -1, p 0, i 0, p 0, *i r1r1) i .r2'
  IntOp $3 ${MAX_DIR_BYTES} + 1
  StrCpy $0 0
  ${If} $1 = 0
  ${AndIf} $2 > 1
  ${AndIf} $2 <= $3
    StrCpy $0 1
  ${EndIf}
FunctionEnd

Function CheckFolderPage
  Call FolderFits
  ${If} $0 <> 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(BadFolder)"
    Abort
  ${EndIf}
FunctionEnd

; Removes from folder ${dir} what the installer put there, and the folders it leaves empty (only
; those: the user may keep other files there).
!macro RemoveInstalledFiles dir
  Delete "${dir}\SSaver\tgd\8bit\mofcb.tgd"
  Delete "${dir}\SSaver\tgd\8bit\mofcb_m.tgd"
  Delete "${dir}\SSaver\wave\psx_mofu.wav"
!ifdef LICENSE
  Delete "${dir}\LICENSE.txt"
!endif
  Delete "${dir}\uninstall.exe"
  RMDir "${dir}\SSaver\tgd\8bit"
  RMDir "${dir}\SSaver\tgd"
  RMDir "${dir}\SSaver\wave"
  RMDir "${dir}\SSaver"
  RMDir "${dir}"
!macroend

Section "$(NameSaver)" SecSaver
  SectionIn RO
  ; The installer file first, before anything is put in place: a write that does not take would
  ; leave the saver looking in the former folder while the installer said all went well. The file
  ; is not ours alone (the product it is named after reads it too), so a read-only mark on it is
  ; someone's choice and stays: the installation stops, says why, and has changed nothing.
  ; (Testing the error flag clears it.)
  StrCpy $1 ""
  ClearErrors
  FileOpen $0 "$WINDIR\${INSTALLER_FILE}" a
  ${IfNot} ${Errors}
    FileClose $0
    ; WritePrivateProfileString writes a new file in the system's code page, which is what the
    ; saver's ANSI read expects.
    WriteINIStr "$WINDIR\${INSTALLER_FILE}" "Config" "${INSTALLER_KEY}" "$INSTDIR"
    FlushINI "$WINDIR\${INSTALLER_FILE}"
    ReadINIStr $1 "$WINDIR\${INSTALLER_FILE}" "Config" "${INSTALLER_KEY}"
  ${EndIf}
  ${If} $1 != "$INSTDIR"
    MessageBox MB_OK|MB_ICONSTOP "$(StuckInstallerFile)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  ; Installed again elsewhere: the files of the former folder go, since the uninstaller will
  ; know only the new one.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != "$INSTDIR"
    !insertmacro RemoveInstalledFiles "$0"
  ${EndIf}
  ; The system's own folder: a 32-bit installer writes to the 32-bit one.
  SetOutPath "$SYSDIR"
  File "/oname=chibisaver.scr" "${SCR}"
  SetOutPath "$INSTDIR\SSaver\tgd\8bit"
  File "${ASSETS}\SSaver\tgd\8bit\mofcb.tgd"
  File "${ASSETS}\SSaver\tgd\8bit\mofcb_m.tgd"
  SetOutPath "$INSTDIR\SSaver\wave"
  File "${ASSETS}\SSaver\wave\psx_mofu.wav"
  ; A first installation shows the scene of the guide's picture rather than the settings' bare
  ; defaults (one small girl over black). A settings file already there is the user's and stays
  ; as it is.
  ${IfNot} ${FileExists} "$WINDIR\${SETTINGS_FILE}"
    SetOutPath "$WINDIR"
    File "/oname=${SETTINGS_FILE}" "${INITIAL_SETTINGS}"
  ${EndIf}
  SetOutPath "$INSTDIR"
!ifdef LICENSE
  File "/oname=LICENSE.txt" "${LICENSE}"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$SYSDIR" "/M=chibisaver.scr /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; The path under which the system (64-bit on 64-bit Windows) finds the installed saver.
!macro ScreenSaverPath out
  ${If} ${RunningX64}
    StrCpy ${out} "$WINDIR\SysWOW64\chibisaver.scr"
  ${Else}
    StrCpy ${out} "$SYSDIR\chibisaver.scr"
  ${EndIf}
!macroend

Section "$(NameCurrent)" SecCurrent
  ; As the screen-saver settings do: the saver's short path, and the saver switched on.
  !insertmacro ScreenSaverPath $scrPath
  GetFullPathName /SHORT $0 "$scrPath"
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$0"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  ; SPI_SETSCREENSAVEACTIVE, with SPIF_UPDATEINIFILE | SPIF_SENDCHANGE: the running session
  ; learns of it at once.
  System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)'
SectionEnd

Function .onInit
  ${GetParameters} $R0
  ${If} ${Silent}
    ; A silent installation changes no user's screen saver unless it is told to.
    ClearErrors
    ${GetOptions} $R0 "/SETSAVER" $R1
    ${If} ${Errors}
      SectionSetFlags ${SecCurrent} 0
    ${EndIf}
    Call FolderFits
    ${If} $0 <> 1
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; --- The uninstaller ---

; Removes key $R1 from [Config] of the profile file whose ANSI name is at address $R0, when it
; names this installation's folder; then the section when it is empty, and the file when it holds
; no section. The saver reads and writes these files through the ANSI profile calls, and names
; its product file in code-page-932 bytes whatever the system's code page: the same calls on the
; same bytes reach the same file.
Function un.ForgetInstallDirectory
  System::Call 'kernel32::GetPrivateProfileStringA(m "Config", m R1, m "", m .r0, i ${NSIS_MAX_STRLEN}, p R0) i .r1'
  ${If} $0 != "$INSTDIR"
  ${AndIf} $0 != "$INSTDIR\"
    Return
  ${EndIf}
  System::Call 'kernel32::WritePrivateProfileStringA(m "Config", m R1, p 0, p R0)'
  System::Call 'kernel32::GetPrivateProfileSectionA(m "Config", m .r0, i 4, p R0) i .r1'
  ${If} $1 = 0
    System::Call 'kernel32::WritePrivateProfileStringA(m "Config", p 0, p 0, p R0)'
  ${EndIf}
  System::Call 'kernel32::GetPrivateProfileSectionNamesA(m .r0, i 4, p R0) i .r1'
  ${If} $1 = 0
    ; WritePrivateProfileString flushes at once on Windows; Wine keeps a cache until asked.
    System::Call 'kernel32::WritePrivateProfileStringA(p 0, p 0, p 0, p R0)'
    System::Alloc 600
    Pop $2
    System::Call 'kernel32::GetWindowsDirectoryA(p r2, i 260)'
    System::Call 'kernel32::lstrcatA(p r2, m "\")'
    System::Call 'kernel32::lstrcatA(p r2, p R0)'
    System::Call 'kernel32::DeleteFileA(p r2)'
    System::Free $2
  ${EndIf}
FunctionEnd

Section "-un.saver"
  ; The current screen saver stays only when it is not this one.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 != ""
    GetFullPathName /SHORT $1 "$0"
    !insertmacro ScreenSaverPath $scrPath
    GetFullPathName /SHORT $2 "$scrPath"
    ${If} $1 == $2
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}

  ; Earlier versions named their settings after the path that started them, and the system
  ; starts the saver through its short path (CHIB~HJS.SCR gave CHIB~HJS.INI). That name, while
  ; the saver is still there to be asked.
  GetFullPathName /SHORT $0 "$SYSDIR\chibisaver.scr"
  ${GetBaseName} $0 $oldSettings
  Delete /REBOOTOK "$SYSDIR\chibisaver.scr"
  !insertmacro RemoveInstalledFiles "$INSTDIR"

  ; The installer file, and the product file in which the saver keeps a copy of the folder.
  System::Call '*(&m32 "${INSTALLER_FILE}") p .R0'
  StrCpy $R1 "${INSTALLER_KEY}"
  Call un.ForgetInstallDirectory
  System::Free $R0
  ; "ぽかぽか星時計 月森ちびキャラ.INI" in code page 932.
  System::Call '*(&i1 130, &i1 219, &i1 130, &i1 169, &i1 130, &i1 219, &i1 130, &i1 169, \
    &i1 144, &i1 175, &i1 142, &i1 158, &i1 140, &i1 118, &i1 32, &i1 140, &i1 142, &i1 144, \
    &i1 88, &i1 130, &i1 191, &i1 130, &i1 209, &i1 131, &i1 76, &i1 131, &i1 131, &i1 131, \
    &i1 137, &i1 46, &i1 73, &i1 78, &i1 73, &i1 0) p .R0'
  StrCpy $R1 "InstallDirectory"
  Call un.ForgetInstallDirectory
  System::Free $R0

  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd

Section /o "un.$(NameSettings)" SecSettings
  Delete "$WINDIR\${SETTINGS_FILE}"
  ${If} $oldSettings != ""
  ${AndIf} "$oldSettings.INI" != "${SETTINGS_FILE}"
    Delete "$WINDIR\$oldSettings.INI"
  ${EndIf}
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
