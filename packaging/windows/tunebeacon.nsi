; The Windows setup program: Tunebeacon.exe and its lang\ folder, for the current user (the
; default) or for all users of the computer, with a Start menu entry and an entry in "Apps &
; features". The build defines VERSION (four numbers), PROGRAM_DIR (the built Tunebeacon.exe
; with lang\ beside it), ICON, OUTFILE and LANG_FILES_NSH (the Delete lines of the language
; files shipped); see cmake/TunebeaconWindowsInstaller.cmake.
;
; Command line: /S installs or uninstalls silently; /CurrentUser or /AllUsers chooses for whom;
; the uninstaller keeps the user's settings and sign-in unless asked, silently only with
; /RemoveSettings.

; A 64-bit setup for a 64-bit program: it also runs where Windows-on-Windows is missing (a
; 64-bit-only Wine), and $PROGRAMFILES64 is what it says.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT Tunebeacon
!define PUBLISHER Marlowick
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; What the program itself writes: its settings, and its start at logon (a value that holds
; the quoted path of the Tunebeacon.exe that wrote it).
!define SETTINGS_KEY "Software\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey FileDescription "${PRODUCT} Setup"
VIAddVersionKey LegalCopyright "${PUBLISHER}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; An earlier install's folder, read from the scope chosen, so that installing again upgrades
; it in place rather than leaving a second copy.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME InstallLocation
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tunebeacon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE English
LangString RemoveSettingsQuestion ${LANG_ENGLISH} \
  "Remove your ${PRODUCT} settings as well?$\r$\n$\r$\nKeep them if you mean to install ${PRODUCT} again."

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

; The uninstaller belongs to the scope its folder was installed in: the all-users entry names
; this folder only when it was installed for all users.
Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" InstallLocation
  ${If} $0 == $INSTDIR
    Call un.MultiUser.InstallMode.AllUsers
  ${Else}
    Call un.MultiUser.InstallMode.CurrentUser
  ${EndIf}
FunctionEnd

; The sign-in the program keeps for the user who runs the uninstaller: the client registration
; and, in the Credential Manager, the refresh token of each Client ID it was used with (a live
; sign-in that a new install would take up again).
!define SIGN_IN_TARGETS "${PRODUCT}/Spotify/*"
!define CRED_TYPE_GENERIC 1
Function un.RemoveSignIn
  ; For all users $APPDATA is the shared folder; the registration is in the user's own.
  SetShellVarContext current
  Delete "$APPDATA\${PRODUCT}\client.ini"
  RMDir "$APPDATA\${PRODUCT}"
  ${If} $MultiUser.InstallMode == AllUsers
    SetShellVarContext all
  ${EndIf}

  ; CredEnumerateW hands back an array of pointers to CREDENTIALW, whose TargetName follows
  ; two DWORDs.
  System::Call 'advapi32::CredEnumerateW(w "${SIGN_IN_TARGETS}", i 0, *i .r0, *p .r1) i .r2'
  ${If} $2 <> 0
    StrCpy $3 0
    ${DoWhile} $3 < $0
      IntOp $4 $3 * 8
      IntPtrOp $4 $1 + $4
      System::Call '*$4(p .r5)'
      System::Call '*$5(i, i, w .r6)'
      System::Call 'advapi32::CredDeleteW(w r6, i ${CRED_TYPE_GENERIC}, i 0)'
      IntOp $3 $3 + 1
    ${Loop}
    System::Call 'advapi32::CredFree(p r1)'
  ${EndIf}
FunctionEnd

; The uninstall entry in the registry root of the install mode.
!macro WriteUninstallEntry ROOT
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\Tunebeacon.exe,0"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" NoRepair 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" EstimatedSize $0
!macroend

Section "${PRODUCT}"
  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}\Tunebeacon.exe"
  SetOutPath "$INSTDIR\lang"
  File "${PROGRAM_DIR}\lang\*.ini"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Tunebeacon.exe"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${If} $MultiUser.InstallMode == AllUsers
    !insertmacro WriteUninstallEntry HKLM
  ${Else}
    !insertmacro WriteUninstallEntry HKCU
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Only what the setup put there: a language file of the user's own, or the texts the
  ; program dumped (currlang.ini), keep their folder.
  Delete "$INSTDIR\Tunebeacon.exe"
  !include "${LANG_FILES_NSH}"
  RMDir "$INSTDIR\lang"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The start at logon is the user's, whichever scope the program was installed in; it goes
  ; only when it starts this copy, not a portable one elsewhere.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\Tunebeacon.exe"'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}

  ; The settings are the user's: asked, with No as the answer that needs no thought, and kept
  ; in a silent run unless the command line asks for them.
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/RemoveSettings" $2
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveSettingsQuestion)" \
      /SD IDNO IDNO settings_done
  ${EndIf}
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  Call un.RemoveSignIn
  settings_done:

  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Last, so that an uninstall cut short can be run again from "Apps & features".
  ${If} $MultiUser.InstallMode == AllUsers
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Else}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
