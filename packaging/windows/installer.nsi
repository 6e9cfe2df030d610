; The per-user installer of the Windows program: no administrator, the program in
; %LOCALAPPDATA%\Programs\Torvanel, a Start-menu shortcut, an uninstall entry of the user's.
; Built by packaging/windows/CMakeLists.txt, which defines VERSION, PROGRAM, LOADER, ICON,
; IDENTIFIER, DOWNLOAD_URL and OUTFILE.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!define PRODUCT "Torvanel"
!define PUBLISHER "Torvanel"
!define EXE_NAME "torvanel-desktop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; Where the WebView2 runtime's updater registers it: machine-wide (a 32-bit updater) and
; for this user alone.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the installed copy is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "torvanel"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The pages follow the user's language: French or English, and English for any other, as the
; program's own texts do.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"

LangString RuntimeMissing ${LANG_FRENCH} "Torvanel a besoin du runtime Microsoft Edge WebView2, qui n'est pas installé pour cet utilisateur.$\r$\n$\r$\nTéléchargez-le depuis ${DOWNLOAD_URL}"
LangString NotReplaced ${LANG_FRENCH} "Torvanel n'a pas pu être remplacé : fermez Torvanel et relancez l'installation."
LangString NotReplaced ${LANG_ENGLISH} "Torvanel could not be replaced: close Torvanel and run the installer again."
LangString NotRemoved ${LANG_FRENCH} "Torvanel n'a pas pu être supprimé : fermez Torvanel et relancez la désinstallation."
LangString NotRemoved ${LANG_ENGLISH} "Torvanel could not be removed: close Torvanel and run the uninstaller again."
LangString RuntimeMissing ${LANG_ENGLISH} "Torvanel needs the Microsoft Edge WebView2 Runtime, which is not installed for this user.$\r$\n$\r$\nDownload it from ${DOWNLOAD_URL}"

Section
  SetOutPath "$INSTDIR"
  ; A file that cannot be replaced (a copy still running) must not pass for an upgrade: silent
  ; installs would otherwise skip it and end with 0, leaving the old program.
  ClearErrors
  File "/oname=${EXE_NAME}" "${PROGRAM}"
  IfErrors 0 +3
    SetErrorLevel 2
    Abort "$(NotReplaced)"
  File "${LOADER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call TellWhenTheRuntimeIsMissing
SectionEnd

; The program's own dialog says the same at each start; here the user hears it once, at once.
Function TellWhenTheRuntimeIsMissing
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}" "pv"
  StrCmp $0 "" +2
  StrCmp $0 "0.0.0.0" 0 present
  ReadRegStr $0 HKCU "Software\${RUNTIME_CLIENT}" "pv"
  StrCmp $0 "" missing
  StrCmp $0 "0.0.0.0" missing present
missing:
  MessageBox MB_OK|MB_ICONEXCLAMATION "$(RuntimeMissing)" /SD IDOK
present:
FunctionEnd

; Only what the installer put there: the profile in %LOCALAPPDATA%\${IDENTIFIER} and anything
; the user added to the folder stay.
Section "Uninstall"
  ; A copy still running cannot be deleted: stop before anything is gone, the entry kept.
  Delete "$INSTDIR\${EXE_NAME}"
  IfFileExists "$INSTDIR\${EXE_NAME}" 0 +4
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotRemoved)" /SD IDOK
    SetErrorLevel 2
    Abort
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; Last, so that an uninstall cut short can be run again from the list.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
