; The Windows installer of Quorvex, built by makensis (the quorvex-setup target of
; the Windows build). Defines given on the command line:
;   OUTFILE   the installer to write
;   PROGRAM   quorvex.exe
;   CLI       quorvex-cli.exe (left out when not defined)
;   HELP_DIR  the folder of the help manual (index.html, style.css)
;   ICON      the program's icon
;   VERSION_TEXT "1.04", VERSION "1.4.0.0"
; It installs the window, the command-line converter and the manual into Program
; Files, adds a Start-menu entry, and registers an uninstaller with Windows. Silent
; with /S.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex"

Name "Quorvex ${VERSION_TEXT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Quorvex"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Quorvex ${VERSION_TEXT}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Quorvex"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "FileDescription" "Quorvex ${VERSION_TEXT} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Quorvex developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 The Quorvex developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorvex.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quorvex"
  SetOutPath "$INSTDIR"
  File "${PROGRAM}"
!ifdef CLI
  File "${CLI}"
!endif
  SetOutPath "$INSTDIR\help"
  File "${HELP_DIR}/index.html"
  File "${HELP_DIR}/style.css"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Quorvex.lnk" "$INSTDIR\quorvex.exe" "" "$INSTDIR\quorvex.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvex"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Quorvex developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvex.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Quorvex.lnk"
  Delete "$INSTDIR\quorvex.exe"
  Delete "$INSTDIR\quorvex-cli.exe"
  Delete "$INSTDIR\help\index.html"
  Delete "$INSTDIR\help\style.css"
  RMDir "$INSTDIR\help"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
