; The Windows installer of Lanvex, for one user and without administrator rights: the programs in
; the user's own Programs folder, a Start-menu entry, a desktop shortcut when chosen, and an entry
; in the user's installed apps. Its uninstaller takes those away again and keeps the user's
; wallets and chains. A Lanvex that runs is asked to stop in order before any program is replaced.
;
; Made by cmake/windows_installer.cmake, which defines: LANVEX_VERSION (X.Y.Z), LANVEX_OUTPUT,
; LANVEX_LAUNCHER and LANVEX_PUBLISHER_TOOL (the programs), LANVEX_ICON, LANVEX_COPYRIGHT (the
; project's terms) and LANVEX_COPYRIGHT_LINE (its copyright line), LANVEX_LICENCES (the folder of
; the licence texts) and LANVEX_LICENCE_LIST (licences.nsh, which names them), and
; LANVEX_SIGN_UNINSTALLER (the command that signs the uninstaller, %1 its file).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; No time of the build machine's goes into the installer: the same programs give the same bytes.
SetDateSave off
; A program that cannot be replaced fails the installation (silent ones too), never leaving the
; old one in place unsaid.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include "${LANVEX_LICENCE_LIST}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lanvex"
; Where "Start Lanvex when I log in" keeps its value, named Lanvex.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The class of every launcher's hidden window, which takes WM_CLOSE as a request to stop in order.
!define STOP_WINDOW_CLASS "LanvexStopRequests"
; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION: wait for a process and read its program's path.
!define SYNCHRONIZE_AND_QUERY 0x00101000
; How long a running Lanvex may take to stop its chain's engines, in tenths of a second.
!define STOP_WAIT_TENTHS 600

Name "Lanvex"
OutFile "${LANVEX_OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\Lanvex"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Lanvex ${LANVEX_VERSION}"
!uninstfinalize '${LANVEX_SIGN_UNINSTALLER}' = 0

!define MUI_ICON "${LANVEX_ICON}"
!define MUI_UNICON "${LANVEX_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

; The project's terms are shown, not agreed to; those of the libraries inside lie beside the programs.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The licences of the libraries that Lanvex contains are in the licences folder of its installation."
!insertmacro MUI_PAGE_LICENSE "${LANVEX_COPYRIGHT}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\lanvex.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Lanvex"
!insertmacro MUI_PAGE_FINISH

!define DATA_KEPT "Your wallets and chain data in $APPDATA\Lanvex are kept. Remove that folder yourself only once your wallet's 25 words are safely written down."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${DATA_KEPT}"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${LANVEX_VERSION}.0"
VIFileVersion "${LANVEX_VERSION}.0"
VIAddVersionKey "ProductName" "Lanvex"
VIAddVersionKey "CompanyName" "Lanvex"
VIAddVersionKey "FileDescription" "Lanvex installer"
VIAddVersionKey "FileVersion" "${LANVEX_VERSION}"
VIAddVersionKey "ProductVersion" "${LANVEX_VERSION}"
VIAddVersionKey "LegalCopyright" "${LANVEX_COPYRIGHT_LINE}"

; StopRunningLaunchers and un.StopRunningLaunchers: every Lanvex running from this installation
; is asked to stop in order, as at log-off, and waited for until its process has ended, a minute
; for all of them together; one that does not end in that time ends the installation, which could
; not replace its programs. A Lanvex run from elsewhere (a chain's own download) holds none of
; these files and keeps running.
!macro STOP_RUNNING_LAUNCHERS un
; $3: a handle that waits for the process of window $0 when that process runs this installation's
; lanvex.exe, else 0.
Function ${un}OpenLauncherOfWindow
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2) i'
  System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE_AND_QUERY}, i 0, i r2) p .r3'
  ${If} $3 P<> 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r5, *i ${NSIS_MAX_STRLEN}) i .r4'
    ${If} $4 = 0
    ${OrIf} $5 != "$INSTDIR\lanvex.exe"
      System::Call 'kernel32::CloseHandle(p r3)'
      StrCpy $3 0
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ${un}StopRunningLaunchers
  StrCpy $0 0
  ${Do}
    FindWindow $0 "${STOP_WINDOW_CLASS}" "" 0 $0
    ${IfThen} $0 P= 0 ${|} ${Break} ${|}
    Call ${un}OpenLauncherOfWindow
    ${If} $3 P<> 0
      System::Call 'kernel32::CloseHandle(p r3)'
      DetailPrint "Asking Lanvex to stop"
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
  ${Loop}
  ; The window goes a moment before its process, which holds the programs until its end; once one
  ; has ended, the windows are looked through from the first again.
  StrCpy $1 ${STOP_WAIT_TENTHS}
  StrCpy $0 0
  ${Do}
    FindWindow $0 "${STOP_WINDOW_CLASS}" "" 0 $0
    ${IfThen} $0 P= 0 ${|} ${Break} ${|}
    Call ${un}OpenLauncherOfWindow
    ${IfThen} $3 P= 0 ${|} ${Continue} ${|}
    ${Do}
      ${If} $1 <= 0
        System::Call 'kernel32::CloseHandle(p r3)'
        MessageBox MB_ICONSTOP "Lanvex did not stop within a minute. Quit it from its icon in the notification area, then try again." /SD IDOK
        Abort
      ${EndIf}
      IntOp $1 $1 - 1
      System::Call 'kernel32::WaitForSingleObject(p r3, i 100) i .r4'
    ${LoopUntil} $4 = 0
    System::Call 'kernel32::CloseHandle(p r3)'
    StrCpy $0 0
  ${Loop}
FunctionEnd
!macroend
!insertmacro STOP_RUNNING_LAUNCHERS ""
!insertmacro STOP_RUNNING_LAUNCHERS "un."

!macro INSTALL_LICENCE name
  File "${LANVEX_LICENCES}/${name}"
!macroend
!macro REMOVE_LICENCE name
  Delete "$INSTDIR\licences\${name}"
!macroend

Section "Lanvex" SectionPrograms
  SectionIn RO
  Call StopRunningLaunchers
  SetOutPath "$INSTDIR"
  File "${LANVEX_LAUNCHER}"
  File "${LANVEX_PUBLISHER_TOOL}"
  ; Over an earlier installation, its licence texts go first: one this version no longer ships
  ; would outlive the uninstaller, which removes only the texts it knows.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Delete "$INSTDIR\licences\*.txt"
  ${EndIf}
  SetOutPath "$INSTDIR\licences"
  !insertmacro LANVEX_FOR_EACH_LICENCE INSTALL_LICENCE
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Lanvex.lnk" "$INSTDIR\lanvex.exe"
  ; The desktop shortcut is there afterwards only when chosen this time.
  Delete "$DESKTOP\Lanvex.lnk"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lanvex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${LANVEX_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Lanvex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lanvex.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Desktop shortcut" SectionDesktop
  CreateShortcut "$DESKTOP\Lanvex.lnk" "$INSTDIR\lanvex.exe"
SectionEnd

; Installing over an earlier installation keeps its choice of a desktop shortcut.
Function .onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "$DESKTOP\Lanvex.lnk"
    !insertmacro UnselectSection ${SectionDesktop}
  ${EndIf}
FunctionEnd

; Only what the installer put there goes: the folder itself only once it is empty, and nothing in
; the user's data. The shortcuts, the start at login and the entry go when the entry names this
; installation (or no longer exists).
Section "Uninstall"
  Call un.StopRunningLaunchers
  Delete "$INSTDIR\lanvex.exe"
  Delete "$INSTDIR\lanvex-publish.exe"
  !insertmacro LANVEX_FOR_EACH_LICENCE REMOVE_LICENCE
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    Delete "$SMPROGRAMS\Lanvex.lnk"
    Delete "$DESKTOP\Lanvex.lnk"
    ; The launcher writes its own path, quoted, ahead of its arguments.
    ReadRegStr $1 HKCU "${RUN_KEY}" "Lanvex"
    StrCpy $2 '"$INSTDIR\lanvex.exe"'
    StrLen $3 $2
    StrCpy $1 $1 $3
    ${If} $1 == $2
      DeleteRegValue HKCU "${RUN_KEY}" "Lanvex"
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  DetailPrint "${DATA_KEPT}"
SectionEnd
