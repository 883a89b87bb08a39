; Installer of QuembaBalanca for one Windows user: no administrator rights,
; so that the self-update, which starts it with "/silent", never asks for
; elevation.
;
;   makensis -DVERSION=1.2.3 -DSTAGE_DIR=<folder with the program and its DLLs>
;            [-DDEPLOY_FILE=<quembaBalanca.deploy>] -DOUT_FILE=<QuembaBalanca_Setup.exe>
;            installer/windows/QuembaBalanca.nsi
;
; Installs into %LOCALAPPDATA%\Programs\QuembaBalanca, adds a Start-menu entry
; and a start at log-on for this user, registers the "quembaBalanca:" address
; and an uninstaller. The deployment file and a starting settings file are
; written on the first install only: an update keeps the shop's own.
; "/silent" (or NSIS's own /S) runs it without any window.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is required (-DVERSION=major.minor.patch)"
!endif
!ifndef STAGE_DIR
  !error "STAGE_DIR is required"
!endif
!ifndef OUT_FILE
  !define OUT_FILE "QuembaBalanca_Setup.exe"
!endif

!define PRODUCT "QuembaBalanca"
!define EXE "QuembaBalanca.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "installer_steps.nsh"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "Quemba"
VIAddVersionKey /LANG=0 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Quemba"
!ifdef SIGNER_KEYS
  VIAddVersionKey /LANG=0 "SignerKeySha256" "${SIGNER_KEYS}"  ; the signer keys from this version on
!endif

!ifdef SIGN_COMMAND
  ; The uninstaller is signed like the installer.
  !uninstfinalize '${SIGN_COMMAND}'
!endif

; The pages, buttons and messages speak Brazilian Portuguese, like the
; program: the installer shows its progress, the uninstaller asks first.
!define MUI_ICON "../../src/program/win32/QuembaBalanca.ico"
!define MUI_UNICON "../../src/program/win32/QuembaBalanca.ico"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/silent" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; An update: the running copy goes first, its files are then free.
  !insertmacro EndRunningCopy
  !insertmacro ReplaceProgramFiles

  ; First install only: the shop's deployment and settings files stay as
  ; they are on every update.
  !ifdef DEPLOY_FILE
  ${IfNot} ${FileExists} "$INSTDIR\quembaBalanca.deploy"
    File "/oname=quembaBalanca.deploy" "${DEPLOY_FILE}"
  ${EndIf}
  !endif
  ${IfNot} ${FileExists} "$INSTDIR\quembaBalanca.conf"
    ; The configuration screen's own default time-out: with the settings
    ; file's default of 0 every reading would answer without asking the scale.
    WriteINIStr "$INSTDIR\quembaBalanca.conf" "Balanca" "TimeOutBalanca" "6"
  ${EndIf}

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
  ; quembaBalanca:<Base64> addresses open the program (its first argument).
  WriteRegStr HKCU "Software\Classes\quembaBalanca" "" "URL:quembaBalanca"
  WriteRegStr HKCU "Software\Classes\quembaBalanca" "URL Protocol" ""
  WriteRegStr HKCU "Software\Classes\quembaBalanca\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quemba"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; The program starts hidden in the notification area, as at log-on.
  Exec '"$INSTDIR\${EXE}"'
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro EndRunningCopy
  !insertmacro RemoveProgramFiles
  ; The deployment file holds the shop's secrets: it goes with the program.
  ; Settings and logs stay for a later install.
  Delete "$INSTDIR\quembaBalanca.deploy"
  ; The last downloaded installer, if the self-update could not remove it.
  Delete "$LOCALAPPDATA\QuembaBalanca\Update\QuembaBalanca_Setup.exe"
  RMDir "$LOCALAPPDATA\QuembaBalanca\Update"
  RMDir "$LOCALAPPDATA\QuembaBalanca"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegKey HKCU "Software\Classes\quembaBalanca"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
