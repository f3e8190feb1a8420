; SPDX-License-Identifier: Apache-2.0
; The Windows installer of the virtual card and KVTDMX32.DLL, made by make_downloads.sh from the
; install tree (TREE, its file lists FILES and UNFILES). Per user, without administrator rights:
; the programs under %LOCALAPPDATA%\Programs, the DLL next to the old program, a logon entry
; and Start menu entries of this user. With administrator rights it also offers the DLL in
; SysWOW64 and a firewall rule. The uninstaller takes away what it made, and only that: what it
; made is recorded under HKCU\Software\Tolva6\KVTDMX32.
;
; Silent: setup.exe /S [/OLDPROGRAM=folder] [/NOLOGON] [/SYSTEMDLL] [/FIREWALL] [/D=folder]
Unicode true
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Tolva6 KVTDMX32"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolva6-KVTDMX32"
!define STATE_KEY "Software\Tolva6\KVTDMX32"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Tolva6 kvtcard 0x100"
!define FIREWALL_RULE "Tolva6 kvtcard"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
RequestExecutionLevel user
SetCompressor /SOLID lzma
ShowInstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${NUMERIC_VERSION}"
VIFileVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "KVT"
VIAddVersionKey /LANG=0 "LegalCopyright" "Apache License 2.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

Var OldProgramDir
Var IsAdmin
Var CardDir  ; the card of this Windows: $INSTDIR (64-bit) or $INSTDIR\x86
Var MenuFolder

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${TREE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
; The old program's folder, where KVTDMX32.DLL goes.
!define MUI_PAGE_HEADER_TEXT "$(OldHeader)"
!define MUI_PAGE_HEADER_SUBTEXT "$(OldSubheader)"
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(OldText)"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "$(OldFolder)"
!define MUI_DIRECTORYPAGE_VARIABLE $OldProgramDir
!define MUI_DIRECTORYPAGE_VERIFYONLEAVE
!define MUI_PAGE_CUSTOMFUNCTION_PRE OldProgramPagePre
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE OldProgramPageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$CardDir\kvtcardw.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNow)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first is taken when the system's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString SecCoreName ${LANG_ENGLISH} "Card and library"
LangString SecCoreName ${LANG_GERMAN} "Karte und Bibliothek"
LangString SecCoreText ${LANG_ENGLISH} "kvtcard.exe, kvtcardw.exe, KVTDMX32.DLL, its header and import libraries, the desk Tolva6p.exe, the texts."
LangString SecCoreText ${LANG_GERMAN} "kvtcard.exe, kvtcardw.exe, KVTDMX32.DLL, ihr Header und ihre Importbibliotheken, das Lichtpult Tolva6p.exe, die Texte."
LangString SecOldName ${LANG_ENGLISH} "KVTDMX32.DLL next to the old program"
LangString SecOldName ${LANG_GERMAN} "KVTDMX32.DLL neben das alte Programm"
LangString SecOldText ${LANG_ENGLISH} "Asks for the old program's folder and puts the DLL there; a DLL that is there already is kept as KVTDMX32.DLL.bak and comes back on uninstall."
LangString SecOldText ${LANG_GERMAN} "Fragt nach dem Ordner des alten Programms und legt die DLL hinein; eine DLL, die dort schon liegt, bleibt als KVTDMX32.DLL.bak und kommt beim Deinstallieren zurück."
LangString SecLogonName ${LANG_ENGLISH} "Plug the card in at logon"
LangString SecLogonName ${LANG_GERMAN} "Karte bei der Anmeldung einstecken"
LangString SecLogonText ${LANG_ENGLISH} "Starts kvtcardw.exe (no window, an icon in the notification area) when you log on."
LangString SecLogonText ${LANG_GERMAN} "Startet kvtcardw.exe (ohne Fenster, ein Symbol im Infobereich) bei Ihrer Anmeldung."
LangString SecMenuName ${LANG_ENGLISH} "Start menu entries"
LangString SecMenuName ${LANG_GERMAN} "Einträge im Startmenü"
LangString SecMenuText ${LANG_ENGLISH} "The card's page, the desk Tolva6p, start the card, stop the card, the readme, uninstall."
LangString SecMenuText ${LANG_GERMAN} "Die Seite der Karte, das Lichtpult Tolva6p, Karte starten, Karte beenden, Liesmich, Deinstallieren."
LangString SecSystemName ${LANG_ENGLISH} "KVTDMX32.DLL for every 32-bit program (SysWOW64)"
LangString SecSystemName ${LANG_GERMAN} "KVTDMX32.DLL für alle 32-Bit-Programme (SysWOW64)"
LangString SecSystemText ${LANG_ENGLISH} "Administrators only. Every 32-bit program of every user then finds the DLL; an earlier one is kept and put back on uninstall."
LangString SecSystemText ${LANG_GERMAN} "Nur für Administratoren. Dann findet jedes 32-Bit-Programm jedes Benutzers die DLL; eine frühere bleibt aufgehoben und kommt beim Deinstallieren zurück."
LangString SecFirewallName ${LANG_ENGLISH} "Firewall rule for the card (private networks)"
LangString SecFirewallName ${LANG_GERMAN} "Firewall-Regel für die Karte (private Netzwerke)"
LangString SecFirewallText ${LANG_ENGLISH} "Administrators only. Lets Art-Net's ArtPoll and its replies reach kvtcard on private networks."
LangString SecFirewallText ${LANG_GERMAN} "Nur für Administratoren. Lässt ArtPoll und die Antworten von Art-Net in privaten Netzwerken zu kvtcard."
LangString OldHeader ${LANG_ENGLISH} "The old program's folder"
LangString OldHeader ${LANG_GERMAN} "Der Ordner des alten Programms"
LangString OldSubheader ${LANG_ENGLISH} "Where does the program live that uses KVTDMX32.DLL?"
LangString OldSubheader ${LANG_GERMAN} "Wo liegt das Programm, das KVTDMX32.DLL benutzt?"
LangString OldText ${LANG_ENGLISH} "Windows looks for a DLL in the program's own folder first. Choose the folder of the old program's .exe: KVTDMX32.DLL goes there. A KVTDMX32.DLL already there is kept as KVTDMX32.DLL.bak and put back when you uninstall."
LangString OldText ${LANG_GERMAN} "Windows sucht eine DLL zuerst im Ordner des Programms. Wählen Sie den Ordner mit der .exe des alten Programms: dorthin kommt KVTDMX32.DLL. Eine KVTDMX32.DLL, die dort schon liegt, bleibt als KVTDMX32.DLL.bak und kommt beim Deinstallieren zurück."
LangString OldFolder ${LANG_ENGLISH} "Folder of the old program"
LangString OldFolder ${LANG_GERMAN} "Ordner des alten Programms"
LangString OldMissing ${LANG_ENGLISH} "There is no such folder. Choose the folder of the old program's .exe, or go back and untick $\"KVTDMX32.DLL next to the old program$\"."
LangString OldMissing ${LANG_GERMAN} "Diesen Ordner gibt es nicht. Wählen Sie den Ordner mit der .exe des alten Programms, oder gehen Sie zurück und nehmen Sie den Haken bei $\"KVTDMX32.DLL neben das alte Programm$\" weg."
LangString StartNow ${LANG_ENGLISH} "Plug the virtual card in now"
LangString StartNow ${LANG_GERMAN} "Die virtuelle Karte jetzt einstecken"
LangString LnkPage ${LANG_ENGLISH} "The virtual card's page"
LangString LnkPage ${LANG_GERMAN} "Seite der virtuellen Karte"
LangString LnkDesk ${LANG_ENGLISH} "Tolva6p desk"
LangString LnkDesk ${LANG_GERMAN} "Tolva6p Lichtpult"
LangString LnkStart ${LANG_ENGLISH} "Start the virtual card"
LangString LnkStart ${LANG_GERMAN} "Virtuelle Karte starten"
LangString LnkStop ${LANG_ENGLISH} "Stop the virtual card"
LangString LnkStop ${LANG_GERMAN} "Virtuelle Karte beenden"
LangString LnkDocs ${LANG_ENGLISH} "Readme"
LangString LnkDocs ${LANG_GERMAN} "Liesmich"
LangString LnkUninstall ${LANG_ENGLISH} "Uninstall"
LangString LnkUninstall ${LANG_GERMAN} "Deinstallieren"
LangString Docs ${LANG_ENGLISH} "README.txt"
LangString Docs ${LANG_GERMAN} "LIESMICH.txt"
LangString SystemDllStays ${LANG_ENGLISH} "KVTDMX32.DLL in the system folder needs administrator rights to be removed: run the uninstaller as administrator."
LangString SystemDllStays ${LANG_GERMAN} "KVTDMX32.DLL im Systemordner lässt sich nur mit Administratorrechten entfernen: starten Sie die Deinstallation als Administrator."

; Puts KVTDMX32.DLL into a folder, keeping one that is there as KVTDMX32.DLL.bak (unless a
; backup is there already: a reinstall must not put its own DLL in the backup's place), and
; records the folder under NAME and the backup under NAMEBackup.
!macro PlaceDll DIR NAME
    ${If} ${FileExists} "${DIR}\KVTDMX32.DLL"
    ${AndIfNot} ${FileExists} "${DIR}\KVTDMX32.DLL.bak"
        Rename "${DIR}\KVTDMX32.DLL" "${DIR}\KVTDMX32.DLL.bak"
        WriteRegDWORD HKCU "${STATE_KEY}" "${NAME}Backup" 1
    ${EndIf}
    SetOutPath "${DIR}"
    File "${TREE}\KVTDMX32.DLL"
    WriteRegStr HKCU "${STATE_KEY}" "${NAME}" "${DIR}"
!macroend

; The reverse of PlaceDll for the folder recorded under NAME.
!macro RemoveDll NAME
    ReadRegStr $0 HKCU "${STATE_KEY}" "${NAME}"
    ${If} $0 != ""
        Delete "$0\KVTDMX32.DLL"
        ReadRegDWORD $1 HKCU "${STATE_KEY}" "${NAME}Backup"
        ${If} $1 == 1
            Rename "$0\KVTDMX32.DLL.bak" "$0\KVTDMX32.DLL"
        ${EndIf}
    ${EndIf}
!macroend

Section "!$(SecCoreName)" SecCore
    SectionIn RO
    ${If} ${RunningX64}
        StrCpy $CardDir "$INSTDIR"
    ${Else}
        StrCpy $CardDir "$INSTDIR\x86"
    ${EndIf}
    ; A card of an earlier install lets go of its programs.
    ${If} ${FileExists} "$INSTDIR\x86\kvtcard.exe"
        nsExec::Exec '"$INSTDIR\x86\kvtcard.exe" stop --base 0x100'
        Pop $0
    ${EndIf}
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "KVT"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$CardDir\kvtcardw.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
    WriteRegStr HKCU "${STATE_KEY}" "InstallLocation" "$INSTDIR"
SectionEnd

Section "$(SecOldName)" SecOldProgram
    ${If} $OldProgramDir != ""
        !insertmacro PlaceDll "$OldProgramDir" "OldProgram"
    ${EndIf}
SectionEnd

Section "$(SecLogonName)" SecLogon
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$CardDir\kvtcardw.exe" --base 0x100'
    WriteRegDWORD HKCU "${STATE_KEY}" "Logon" 1
SectionEnd

Section "$(SecMenuName)" SecStartMenu
    StrCpy $MenuFolder "$SMPROGRAMS\${PRODUCT}"
    CreateDirectory "$MenuFolder"
    ; The desk starts in its own folder, where its DLL and firmware images lie.
    SetOutPath "$INSTDIR"
    CreateShortcut "$MenuFolder\$(LnkDesk).lnk" "$INSTDIR\Tolva6p.exe"
    CreateShortcut "$MenuFolder\$(LnkPage).lnk" "$CardDir\kvtcardw.exe" "open" "$CardDir\kvtcardw.exe" 0
    CreateShortcut "$MenuFolder\$(LnkStart).lnk" "$CardDir\kvtcardw.exe" "" "$CardDir\kvtcardw.exe" 0
    CreateShortcut "$MenuFolder\$(LnkStop).lnk" "$CardDir\kvtcardw.exe" "stop" "$CardDir\kvtcardw.exe" 0
    CreateShortcut "$MenuFolder\$(LnkDocs).lnk" "$INSTDIR\$(Docs)"
    CreateShortcut "$MenuFolder\$(LnkUninstall).lnk" "$INSTDIR\Uninstall.exe"
    WriteRegStr HKCU "${STATE_KEY}" "StartMenu" "$MenuFolder"
SectionEnd

Section /o "$(SecSystemName)" SecSystemDll
    ${If} ${RunningX64}
        !insertmacro PlaceDll "$WINDIR\SysWOW64" "SystemDir"
    ${Else}
        !insertmacro PlaceDll "$SYSDIR" "SystemDir"
    ${EndIf}
SectionEnd

Section /o "$(SecFirewallName)" SecFirewall
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$CardDir\kvtcard.exe" profile=private enable=yes'
    Pop $0
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$CardDir\kvtcardw.exe" profile=private enable=yes'
    Pop $0
    WriteRegDWORD HKCU "${STATE_KEY}" "Firewall" 1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecCore} "$(SecCoreText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecOldProgram} "$(SecOldText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} "$(SecLogonText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecStartMenu} "$(SecMenuText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecSystemDll} "$(SecSystemText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecFirewall} "$(SecFirewallText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $IsAdmin 1
    ${Else}
        StrCpy $IsAdmin 0
        ; Not offered: without the rights they would fail.
        SectionSetText ${SecSystemDll} ""
        SectionSetText ${SecFirewall} ""
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/OLDPROGRAM=" $R1
    ${IfNot} ${Errors}
        StrCpy $OldProgramDir $R1
        ; A folder that is not there would be made for the DLL, and left behind on uninstall:
        ; a mistyped folder fails the silent install instead (exit code 2), before it changes
        ; anything.
        ${IfNot} ${FileExists} "$OldProgramDir\*.*"
            ${If} ${Silent}
                SetErrorLevel 2
                Quit
            ${EndIf}
        ${EndIf}
    ${ElseIf} ${Silent}
        !insertmacro UnselectSection ${SecOldProgram}
    ${EndIf}
    ; Interactively no folder is proposed: a guess (Program Files itself, say) would put the DLL
    ; where no program looks for it, and the page insists on a folder that is there.
    ClearErrors
    ${GetOptions} $R0 "/NOLOGON" $R1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecLogon}
    ${EndIf}
    ${If} $IsAdmin == 1
        ClearErrors
        ${GetOptions} $R0 "/SYSTEMDLL" $R1
        ${IfNot} ${Errors}
            !insertmacro SelectSection ${SecSystemDll}
        ${EndIf}
        ClearErrors
        ${GetOptions} $R0 "/FIREWALL" $R1
        ${IfNot} ${Errors}
            !insertmacro SelectSection ${SecFirewall}
        ${EndIf}
    ${EndIf}
FunctionEnd

Function OldProgramPagePre
    ${IfNot} ${SectionIsSelected} ${SecOldProgram}
        Abort
    ${EndIf}
FunctionEnd

Function OldProgramPageLeave
    ${IfNot} ${FileExists} "$OldProgramDir\*.*"
        MessageBox MB_ICONEXCLAMATION|MB_OK "$(OldMissing)"
        Abort
    ${EndIf}
FunctionEnd

Section "Uninstall"
    ; The card lets go of its programs before they go.
    ${If} ${FileExists} "$INSTDIR\x86\kvtcard.exe"
        nsExec::Exec '"$INSTDIR\x86\kvtcard.exe" stop --base 0x100'
        Pop $0
    ${EndIf}
    !include "${UNFILES}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    !insertmacro RemoveDll "OldProgram"
    ReadRegStr $0 HKCU "${STATE_KEY}" "SystemDir"
    ${If} $0 != ""
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 == "Admin"
            !insertmacro RemoveDll "SystemDir"
        ${Else}
            MessageBox MB_ICONEXCLAMATION|MB_OK "$(SystemDllStays)" /SD IDOK
        ${EndIf}
    ${EndIf}
    ReadRegDWORD $0 HKCU "${STATE_KEY}" "Firewall"
    ${If} $0 == 1
        nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
        Pop $0
    ${EndIf}
    ReadRegDWORD $0 HKCU "${STATE_KEY}" "Logon"
    ${If} $0 == 1
        DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
    ReadRegStr $0 HKCU "${STATE_KEY}" "StartMenu"
    ${If} $0 != ""
        ; Both languages' names: the installer may have spoken the other one.
        Delete "$0\The virtual card's page.lnk"
        Delete "$0\Seite der virtuellen Karte.lnk"
        Delete "$0\Tolva6p desk.lnk"
        Delete "$0\Tolva6p Lichtpult.lnk"
        Delete "$0\Start the virtual card.lnk"
        Delete "$0\Virtuelle Karte starten.lnk"
        Delete "$0\Stop the virtual card.lnk"
        Delete "$0\Virtuelle Karte beenden.lnk"
        Delete "$0\Readme.lnk"
        Delete "$0\Liesmich.lnk"
        Delete "$0\Uninstall.lnk"
        Delete "$0\Deinstallieren.lnk"
        RMDir "$0"
    ${EndIf}
    DeleteRegKey HKCU "${STATE_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Tolva6"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; A per-user Uninstall key may have come with this entry: made by it, it goes with it.
    DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
