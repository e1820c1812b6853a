; The Windows installer of Punchvane's export service (makensis, NSIS 3; built by
; packaging/windows/CMakeLists.txt into build-windows/punchvane-setup.exe).
;
;   makensis -DVERSION=1.2 -DSERVICE_EXE=path/to/punchvaned.exe -DOUTFILE=punchvane-setup.exe
;            [-DREADME_TXT=README.txt] [-DWINDOW_EXE=path/to/punchvane.exe]
;            [-DSOURCE_DIR=repository] punchvane.nsi
;
; SERVICE_EXE is installed as punchvaned.exe; it takes --install-service and --remove-service
; (punchvaned --help). README_TXT (the administrator's guide, docs/windows-admin.md, with CR LF)
; goes along as README.txt, SOURCE_DIR's LICENSE as LICENSE.txt where present. WINDOW_EXE, when
; defined, is installed as punchvane.exe with the start menu entry "Punchvane".
;
; Installs into $PROGRAMFILES64\Punchvane, creates the program directory %ProgramData%\Punchvane
; (settings and exported files; only Administrators and SYSTEM, the service's account, may use
; it) unless it exists, and registers the service punchvaned with punchvaned.exe's
; --install-service: manual start, not started.
; Installing over an installed version stops a running service for the copy, keeps the program
; directory and the service's start type, and starts the service again. The uninstaller stops and
; removes the service and keeps the program directory. /S installs and uninstalls silently.

Target amd64-unicode
Unicode true
ManifestSupportedOS all

!ifndef VERSION
  !error "VERSION is not defined (makensis -DVERSION=...)"
!endif
!ifndef SERVICE_EXE
  !error "SERVICE_EXE is not defined (makensis -DSERVICE_EXE=path/to/the/service.exe)"
!endif
!define SERVICE_EXE_NAME "punchvaned.exe"
!define WINDOW_EXE_NAME "punchvane.exe"
!ifndef OUTFILE
  !define OUTFILE "punchvane-setup.exe"
!endif

!define PRODUCT "Punchvane"
!define SERVICE_NAME "punchvaned"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Punchvane"
; Administrators and SYSTEM, by their well-known SIDs (their names are translated on
; non-English Windows).
!define PROGRAM_DIR_ACL "*S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F"

!include "LogicLib.nsh"
!include "x64.nsh"
!include "StrFunc.nsh"
${StrStr}

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var serviceWasRunning

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Whether the service is running (sc prints the state's name in English on every Windows).
Function ServiceIsRunning
  nsExec::ExecToStack 'sc query ${SERVICE_NAME}'
  Pop $0
  Pop $1
  ${If} $0 == 0
    ${StrStr} $2 $1 "RUNNING"
    ${If} $2 != ""
      Push 1
      Return
    ${EndIf}
  ${EndIf}
  Push 0
FunctionEnd

; Waits until the service has stopped, up to a minute: net stop may return while the service
; still finishes the step it is in, and its exe cannot be replaced before it has ended.
Function WaitForServiceStop
  StrCpy $3 0
  ${Do}
    nsExec::ExecToStack 'sc query ${SERVICE_NAME}'
    Pop $0
    Pop $1
    ${StrStr} $2 $1 "STOPPED"
    ${If} $0 != 0
    ${OrIf} $2 != ""
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 >= 120
      DetailPrint "The service ${SERVICE_NAME} has not stopped yet"
      ${Break}
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

Section "Install"
  Call ServiceIsRunning
  Pop $serviceWasRunning
  ${If} $serviceWasRunning == 1
    DetailPrint "Stopping the service ${SERVICE_NAME} for the update"
    nsExec::ExecToLog 'net stop ${SERVICE_NAME}'
    Pop $0
    Call WaitForServiceStop
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${SERVICE_EXE_NAME}" "${SERVICE_EXE}"
!ifdef README_TXT
  File "/oname=README.txt" "${README_TXT}"
!endif
!ifdef SOURCE_DIR
!if /FileExists "${SOURCE_DIR}/LICENSE"
  File "/oname=LICENSE.txt" "${SOURCE_DIR}/LICENSE"
!endif
!endif
!ifdef WINDOW_EXE
  File "/oname=${WINDOW_EXE_NAME}" "${WINDOW_EXE}"
  ; The window works in the program directory of the service of the default name.
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${WINDOW_EXE_NAME}" '--dir "$APPDATA\${PRODUCT}"'
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program directory holds the settings, the database password among them: a new one is
  ; closed to everyone but Administrators and SYSTEM; an existing one keeps its files and rights.
  ${IfNot} ${FileExists} "$APPDATA\${PRODUCT}\*.*"
    CreateDirectory "$APPDATA\${PRODUCT}"
    nsExec::ExecToLog 'icacls "$APPDATA\${PRODUCT}" /inheritance:r /grant:r ${PROGRAM_DIR_ACL}'
    Pop $0
    ${If} $0 != 0
      DetailPrint "icacls could not restrict $APPDATA\${PRODUCT} ($0)"
    ${EndIf}
  ${EndIf}

  nsExec::ExecToLog '"$INSTDIR\${SERVICE_EXE_NAME}" --install-service --name ${SERVICE_NAME} --dir "$APPDATA\${PRODUCT}"'
  Pop $0
  ${If} $0 != 0
    SetErrorLevel 1
    MessageBox MB_ICONSTOP|MB_OK "The service ${SERVICE_NAME} could not be registered ($0)." /SD IDOK
    Abort "The service ${SERVICE_NAME} could not be registered ($0)."
  ${EndIf}

  ${If} $serviceWasRunning == 1
    DetailPrint "Starting the service ${SERVICE_NAME} again"
    nsExec::ExecToLog 'net start ${SERVICE_NAME}'
    Pop $0
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Stops the service (waiting up to a minute) and deletes it and its event source.
  nsExec::ExecToLog '"$INSTDIR\${SERVICE_EXE_NAME}" --remove-service --name ${SERVICE_NAME}'
  Pop $0
  ${If} $0 != 0
    DetailPrint "The service ${SERVICE_NAME} was not removed ($0)"
  ${EndIf}
  Delete "$INSTDIR\${SERVICE_EXE_NAME}"
!ifdef WINDOW_EXE
  Delete "$INSTDIR\${WINDOW_EXE_NAME}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
!endif
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The program directory, $APPDATA\${PRODUCT}, stays: it holds the settings and the exports.
SectionEnd
