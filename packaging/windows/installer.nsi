; The per-user setup of the Windows program, made by the package target
; (packaging/windows/MakeSetup.cmake) with makensis:
;
;   makensis -DVERSION=1.0.3.9 -DFILES=DIR -DOUTFILE=SETUP.exe installer.nsi
;
; FILES holds KVLPowerCtrl.exe, README.txt and LICENSE.txt (a relative path
; is taken from this script's folder, unless makensis is given -NOCD). The
; setup needs no administrator: it installs to
; %LOCALAPPDATA%\Programs\KVLPowerCtrl and writes only under
; HKEY_CURRENT_USER. The program's settings key (Software\KVLPowerCtrl) is
; never written; only the uninstaller deletes it, and only when the user
; says so.
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER (last):
;   /STARTWITHWINDOWS  selects "Start with Windows" (in silent mode too).
; Without it the choice is the one in force: an existing Run value keeps the
; item selected, so an upgrade keeps the program starting at logon.

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | FILES | OUTFILE
    !error "define VERSION, FILES and OUTFILE (makensis -DVERSION=... -DFILES=... -DOUTFILE=...)"
!endif

!define PRODUCT "Korvalune Power Control"
!define PUBLISHER "Korvalune"
!define EXE "KVLPowerCtrl.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KVLPowerCtrl"
; What the program itself writes for "Start with Windows" (src/settings/LogonStart):
; the value KVLPowerCtrl, a string holding the program's full path in quotes.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "KVLPowerCtrl"
!define SETTINGS_KEY "Software\KVLPowerCtrl"
; How the installer finds a running copy, as a second copy of the program does.
!define WINDOW_CLASS "TPowerCtrlForm"
!define WINDOW_TITLE "Korvalune Power Control"
; Tenths of a second to wait for a running copy to end after /quit (it saves
; its settings first).
!define QUIT_WAIT 150

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\KVLPowerCtrl"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT License"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends a running copy of the program (any copy in this session: the request
; goes to its window) with the program's own /quit, run from EXE_PATH, and
; waits until the window is gone and the installed program file is free.
; After the bounded wait it tells the user, who may retry or give up.
!macro END_RUNNING_COPY un
Function ${un}EndRunningCopy
    Exch $0  ; the program to run with /quit
    Push $1
    Push $2
    Push $3
again:
    FindWindow $1 "${WINDOW_CLASS}" "${WINDOW_TITLE}"
    ${If} $1 <> 0
        DetailPrint "Asking the running ${PRODUCT} to end"
        ExecWait '"$0" /quit'
    ${EndIf}
    StrCpy $2 0
    ${Do}
        ; The window goes first; the installed file is free once the
        ; process has ended (Windows refuses to open a running program's
        ; file for writing).
        FindWindow $1 "${WINDOW_CLASS}" "${WINDOW_TITLE}"
        ${If} $1 = 0
            ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
                ${Break}
            ${EndIf}
            ClearErrors
            FileOpen $3 "$INSTDIR\${EXE}" a
            ${IfNot} ${Errors}
                FileClose $3
                ${Break}
            ${EndIf}
        ${EndIf}
        IntOp $2 $2 + 1
        ${If} $2 > ${QUIT_WAIT}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "${PRODUCT} is still running.$\r$\n$\r$\nChoose Exit in its tray icon's menu, then Retry." \
                /SD IDCANCEL IDRETRY again
            DetailPrint "${PRODUCT} did not end"
            Pop $3
            Pop $2
            Pop $1
            Pop $0
            SetErrorLevel 2
            Abort "${PRODUCT} is still running"
        ${EndIf}
        Sleep 100
    ${Loop}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro END_RUNNING_COPY ""
!insertmacro END_RUNNING_COPY "un."

; The new program in the setup's own temporary folder, whose path it pushes;
; in a function, so that the components page counts it only once in the
; space required.
Function ExtractQuitter
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "${FILES}\${EXE}"
    Push "$PLUGINSDIR\${EXE}"
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    ; The installed copy knows its own protocol best; on a first install the
    ; new program asks (a portable copy may be running).
    ${If} ${FileExists} "$INSTDIR\${EXE}"
        Push "$INSTDIR\${EXE}"
    ${Else}
        Call ExtractQuitter
    ${EndIf}
    Call EndRunningCopy

    SetOutPath "$INSTDIR"
    SetOverwrite on
    File "${FILES}\${EXE}"
    File "${FILES}\README.txt"
    File "${FILES}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; The user's own Programs folder of the Start menu.
    SetShellVarContext current
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
        "" "" "Switches the power scheme by how busy the processor is"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In kilobytes.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Start with Windows" SecLogon
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
SectionEnd

; Not chosen: the program does not start at logon, whichever copy the value
; named.
Section "-No start with Windows"
    ${IfNot} ${SectionIsSelected} ${SecLogon}
        DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
SectionEnd

Function .onInit
    ClearErrors
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecLogon}
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/STARTWITHWINDOWS" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecLogon}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Push "$INSTDIR\${EXE}"
    Call un.EndRunningCopy

    ; The Run value goes unless it names another copy of the program that is
    ; still there (a portable one the user started with Windows).
    ClearErrors
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${IfNot} ${Errors}
        StrCpy $1 $0 1
        ${If} $1 == '"'
            StrCpy $0 $0 "" 1
            StrCpy $1 $0 1 -1
            ${If} $1 == '"'
                StrCpy $0 $0 -1
            ${EndIf}
        ${EndIf}
        ; StrCmp and == compare without regard to case, as the file system.
        ${If} $0 == "$INSTDIR\${EXE}"
        ${OrIfNot} ${FileExists} $0
            DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
        ${EndIf}
    ${EndIf}

    SetShellVarContext current
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"

    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
        "Remove your ${PRODUCT} settings as well?$\r$\n$\r$\n(HKEY_CURRENT_USER\${SETTINGS_KEY}; keep them to find them again when you install it later.)" \
        /SD IDNO IDNO keep_settings
    DeleteRegKey HKCU "${SETTINGS_KEY}"
keep_settings:

    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Last, so that a folder gone means the uninstaller is done.
    RMDir "$INSTDIR"
SectionEnd
