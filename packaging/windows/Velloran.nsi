; The Windows installer of Velloran, built with NSIS (makensis runs on Linux too):
;
;   makensis -DVERSION=4.1.1 -DSTAGE=<folder> -DOUTFILE=<setup.exe> Velloran.nsi
;
; STAGE holds Velloran.vst3 (the bundle), Velloran.dll, LICENSE.txt (CRLF), velloran.ico and
; installer-side.bmp (164 x 314, beside the first and last pages).
; tools/make-release.sh passes the project's version and the staged files.
;
; The VST3 bundle goes where every VST3 host looks, the 64-bit Common Files VST3 folder; the VST2
; module goes into the folder the directory page (or /D=) names. The uninstaller and the licence
; live in Program Files\Velloran and are registered under Add/Remove Programs. Silent: /S, with
; /D=<VST2 folder> as the last argument.

; A 64-bit installer for 64-bit plug-ins: it sees the 64-bit Program Files and registry as they are.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!ifndef VERSION | STAGE | OUTFILE
  !error "give -DVERSION=, -DSTAGE= and -DOUTFILE="
!endif

!define PRODUCT "Velloran"
!define PUBLISHER "Tollvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${PUBLISHER}\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define PROGRAM_FOLDER "$PROGRAMFILES64\${PRODUCT}"
!define DEFAULT_VST2_FOLDER "$PROGRAMFILES64\VSTPlugins"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "${DEFAULT_VST2_FOLDER}"
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${PRODUCT} ${VERSION} - ${PUBLISHER}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}, GPL-3.0-or-later"

!define MUI_ICON "${STAGE}/velloran.ico"
!define MUI_UNICON "${STAGE}/velloran.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${STAGE}/installer-side.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${STAGE}/installer-side.bmp"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

Var Vst3FolderCreated
Var Vst2FolderCreated

!define MUI_WELCOMEPAGE_TEXT "This will install ${PRODUCT} ${VERSION}, the audio effect that turns one voice into a crowd, as a VST3 and a VST2 plug-in for 64-bit hosts.$\r$\n$\r$\nClose your audio programs before you continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderPageWithoutVst2
!define MUI_PAGE_HEADER_TEXT "VST2 Plug-in Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where the VST2 plug-in of ${PRODUCT} goes."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Choose the folder your host scans for VST2 plug-ins. The VST3 plug-in always goes into the Common Files VST3 folder, where every VST3 host looks."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST2 plug-in folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} is installed. Let your host rescan its plug-ins; ${PRODUCT} is listed under ${PUBLISHER}."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Files go into Program Files for every user of the machine, which only an administrator may do.
!macro RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_ICONSTOP "${PRODUCT} is installed for every user of this computer, which needs administrator rights." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} is a 64-bit plug-in and needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    !insertmacro RequireAdministrator
    SetRegView 64
    SetShellVarContext all

    ; An update goes into the folder the earlier installation used, unless /D= names another.
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "VST2Folder"
    ${If} $0 != ""
    ${AndIf} $INSTDIR == "${DEFAULT_VST2_FOLDER}"
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

; Whatever an earlier installation put in place goes first, so that an update or a repeated
; installation leaves one copy and no file the new version no longer has.
Section "-Remove the earlier installation"
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "VST2Folder"
    ReadRegDWORD $Vst2FolderCreated HKLM "${SETTINGS_KEY}" "VST2FolderCreated"
    ReadRegDWORD $Vst3FolderCreated HKLM "${SETTINGS_KEY}" "VST3FolderCreated"
    ${If} $0 != ""
        Delete "$0\${PRODUCT}.dll"
        ${If} $0 != $INSTDIR
        ${AndIf} $Vst2FolderCreated == 1
            RMDir "$0"
        ${EndIf}
    ${EndIf}
    ${If} $0 != $INSTDIR
        StrCpy $Vst2FolderCreated 0
    ${EndIf}
    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
SectionEnd

Section "VST3 plug-in" SectionVst3
    ${IfNot} ${FileExists} "${VST3_FOLDER}\*.*"
        StrCpy $Vst3FolderCreated 1
    ${EndIf}
    SetOutPath "${VST3_FOLDER}"
    File /r "${STAGE}/${PRODUCT}.vst3"
SectionEnd

Section "VST2 plug-in" SectionVst2
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $Vst2FolderCreated 1
    ${EndIf}
    SetOutPath "$INSTDIR"
    File "${STAGE}/${PRODUCT}.dll"
SectionEnd

; The folder page only asks for the VST2 plug-in's folder, so it is left out without it.
Function SkipFolderPageWithoutVst2
    ${IfNot} ${SectionIsSelected} ${SectionVst2}
        Abort
    ${EndIf}
FunctionEnd

Section "-Register the uninstaller"
    SetOutPath "${PROGRAM_FOLDER}"
    File "${STAGE}/LICENSE.txt"
    File "/oname=${PRODUCT}.ico" "${STAGE}/velloran.ico"
    WriteUninstaller "${PROGRAM_FOLDER}\Uninstall.exe"

    ${If} ${SectionIsSelected} ${SectionVst2}
        WriteRegStr HKLM "${SETTINGS_KEY}" "VST2Folder" "$INSTDIR"
        WriteRegDWORD HKLM "${SETTINGS_KEY}" "VST2FolderCreated" $Vst2FolderCreated
    ${Else}
        DeleteRegValue HKLM "${SETTINGS_KEY}" "VST2Folder"
        DeleteRegValue HKLM "${SETTINGS_KEY}" "VST2FolderCreated"
    ${EndIf}
    ${If} $Vst3FolderCreated == 1
        WriteRegDWORD HKLM "${SETTINGS_KEY}" "VST3FolderCreated" 1
    ${EndIf}
    WriteRegStr HKLM "${SETTINGS_KEY}" "Version" "${VERSION}"

    ; Sizes in KiB, of what this installation holds.
    ${GetSize} "${PROGRAM_FOLDER}" "/S=0K" $0 $1 $2
    StrCpy $3 $0
    ${If} ${SectionIsSelected} ${SectionVst3}
        ${GetSize} "${VST3_FOLDER}\${PRODUCT}.vst3" "/S=0K" $0 $1 $2
        IntOp $3 $3 + $0
    ${EndIf}
    ${If} ${SectionIsSelected} ${SectionVst2}
        ${GetSize} "$INSTDIR" "/M=${PRODUCT}.dll /S=0K /G=0" $0 $1 $2
        IntOp $3 $3 + $0
    ${EndIf}

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${PROGRAM_FOLDER}\${PRODUCT}.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${PROGRAM_FOLDER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${PROGRAM_FOLDER}\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${PROGRAM_FOLDER}\Uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://tollvane.com"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst3} "The VST3 plug-in, for every current host (Common Files\VST3)."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst2} "The VST2 plug-in, for hosts that still load VST2 modules, in the folder you choose next."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
    !insertmacro RequireAdministrator
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; Removes what the installer put in place, and the plug-in folders only if the installer made
; them and they are empty now.
Section "Uninstall"
    ReadRegStr $0 HKLM "${SETTINGS_KEY}" "VST2Folder"
    ReadRegDWORD $1 HKLM "${SETTINGS_KEY}" "VST2FolderCreated"
    ${If} $0 != ""
        Delete "$0\${PRODUCT}.dll"
        ${If} $1 == 1
            RMDir "$0"
        ${EndIf}
    ${EndIf}

    RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
    ReadRegDWORD $1 HKLM "${SETTINGS_KEY}" "VST3FolderCreated"
    ${If} $1 == 1
        RMDir "${VST3_FOLDER}"
    ${EndIf}

    Delete "${PROGRAM_FOLDER}\LICENSE.txt"
    Delete "${PROGRAM_FOLDER}\${PRODUCT}.ico"
    Delete "${PROGRAM_FOLDER}\Uninstall.exe"
    RMDir "${PROGRAM_FOLDER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKLM "Software\${PUBLISHER}"
SectionEnd
